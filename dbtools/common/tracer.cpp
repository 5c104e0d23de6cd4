#include "dbtools/common/tracer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "dbtools/common/string_tools.h"
#include "platform/clock.h"
#include "runtime/variant.h"

namespace {

constexpr std::uintmax_t kRotateBytes = 1024 * 1024;

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state) return std::string(state) + "/kalivo";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/kalivo";
  return {};
}

std::string LfOnly(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

Tracer::Tracer(std::shared_ptr<const platform::Clock> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = std::shared_ptr<const platform::Clock>(platform::MakeSystemClock());
}

Tracer::~Tracer() = default;

int Tracer::LevelFromEnvironment() {
  const char* value = std::getenv("KALIVO_TRACE");
  if (!value || !*value) return 5;
  std::string text = value;
  if (text == "off" || text == "OFF" || text == "Off") return -1;
  double d = 0;
  if (!runtime::ParseNumber(text, d)) return 5;
  if (d < 0) return -1;
  return d > 9 ? 9 : static_cast<int>(d);
}

bool Tracer::Open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > kRotateBytes && !ec)
    std::filesystem::rename(path, path + ".old", ec);
  file_.clear();
  file_.open(path, std::ios::binary | std::ios::app);
  if (!file_.is_open()) return false;
  path_ = path;
  return true;
}

bool Tracer::Initialise(const std::string& category, const std::string& folder,
                        const std::string& name) {
  if (file_.is_open()) file_.close();
  path_.clear();
  category_ = category;
  level_ = LevelFromEnvironment();
  if (level_ < 0 || name.empty()) return false;
  if (!folder.empty() && Open(StringTools::AddBackslash(folder) + name + ".trc")) return true;
  const std::string fallback = StateFolder();
  if (fallback.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(fallback, ec);
  return Open(StringTools::AddBackslash(fallback) + name + ".trc");
}

bool Tracer::IsActive() const { return level_ >= 0 && file_.is_open(); }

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
        if (c == '\n') entry += "    ";
      }
      entry += '\n';
    }
    file_ << entry;
    file_.flush();
    if (!file_) file_.clear();  // a full disk loses trace entries, never the program's work
  } catch (...) {  // tracing must never disturb the traced program
  }
}
