/*
 * Writes timestamped trace entries with levels to one file, appending to it. Initialise reads the
 * level from KALIVO_TRACE and opens the file in the given folder. When that fails it uses the
 * per-user state folder instead. Open renames a file that has grown too large before it opens for
 * appending. Write checks IsActive and the level, builds one entry and appends it, and catches
 * every exception.
 */
#include "dbtools/common/tracer.h"

#include "dbtools/common/string_tools.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/system_info.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace {

// This is 1 MiB. A file above this size is renamed to ".old" before it is opened.
constexpr std::uintmax_t kRotateBytes = 1024 * 1024;

// Entries use LF only, so CR LF in a text becomes LF before lines are indented or copied.
std::string LfOnly(const std::string& text) { return runtime::NormalizeLineBreaks(text, "\n"); }

}  // namespace

Tracer::Tracer(std::shared_ptr<const platform::Clock> clock)
    : Tracer(std::move(clock), platform::FileSystem::Default(), platform::SystemInfo::Default()) {}

Tracer::Tracer(std::shared_ptr<const platform::Clock> clock, platform::FileSystem& files,
               platform::SystemInfo& system)
    : clock_(std::move(clock)), files_(files), system_(system) {
  // A null clock is replaced by the system clock, so Write can always call Now.
  if (!clock_) clock_ = std::shared_ptr<const platform::Clock>(platform::MakeSystemClock());
}

Tracer::~Tracer() = default;

int Tracer::LevelFromEnvironment() { return LevelFromEnvironment(platform::SystemInfo::Default()); }

int Tracer::LevelFromEnvironment(platform::SystemInfo& system) {
  const std::string text = system.EnvironmentVariable("KALIVO_TRACE").value_or("");
  if (text.empty()) return 5;
  // Only these three spellings mean off. A negative number also turns tracing off. Values above 9
  // become 9, and fractions are cut, so "3.7" gives level 3.
  if (text == "off" || text == "OFF" || text == "Off") return -1;
  double d = 0;
  if (!runtime::ParseNumber(text, d)) return 5;
  if (d < 0) return -1;
  return d > 9 ? 9 : static_cast<int>(d);
}

bool Tracer::Open(const std::string& path) {
  std::uint64_t size = 0;
  if (files_.FileSize(path, size) == platform::ERROR_SUCCESS && size > kRotateBytes)
    files_.RenameFile(path, path + ".old");
  // The old handle is dropped first, so a failed open leaves file_ null and the tracer inactive.
  file_.reset();
  if (files_.OpenForWriting(path, platform::WriteMode::Append, file_) != platform::ERROR_SUCCESS)
    return false;
  path_ = path;
  return true;
}

bool Tracer::Initialise(const std::string& category, const std::string& folder,
                        const std::string& name) {
  file_.reset();
  path_.clear();
  category_ = category;
  level_ = LevelFromEnvironment(system_);
  // When tracing is off or there is no name, no file is opened and IsActive stays false.
  if (level_ < 0 || name.empty()) return false;
  if (!folder.empty() && Open(StringTools::AddBackslash(folder) + name + ".trc")) return true;
  const std::string fallback = platform::UserStateFolder(system_);
  if (fallback.empty()) return false;
  // The result of CreateFolders is not checked. If the folders cannot be made, Open returns false.
  files_.CreateFolders(fallback);
  return Open(StringTools::AddBackslash(fallback) + name + ".trc");
}

bool Tracer::IsActive() const { return level_ >= 0 && file_ != nullptr; }

void Tracer::Write(const std::string& text, int level, const std::string& method, int options) {
  if (!IsActive() || level > level_) return;
  try {
    const double now = clock_->Now();
    std::string entry = runtime::FormatDate(now, "yyyy-mm-dd hh:nn:ss") + " [" +
                        std::to_string(level) + "] " + category_ + " " + method;
    const std::string body = LfOnly(text);
    if (options & kBlock) {
      entry += "\n" + body;
      if (body.empty() || body.back() != '\n') entry += '\n';
    } else {
      entry += ": ";
      for (char c : body) {
        entry += c;
        // Each following line is indented, so "a\nb" becomes ": a\n    b\n".
        if (c == '\n') entry += "    ";
      }
      entry += '\n';
    }
    file_->Append(entry);  // a full disk loses trace entries, never the program's work
  } catch (...) {          // tracing must never disturb the traced program
  }
}
