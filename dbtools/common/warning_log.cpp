// Internal-assertion warnings: a line in "<executable>.log" in the program's folder and a
// warning box, as the per-user setting under kWarningSettingKey says.

#include <optional>
#include <string>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/errmgr_internal.h"
#include "dbtools/common/string_tools.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "runtime/text.h"

namespace errmgr {
namespace {

using internal::kCrLf;
using internal::Need;
using internal::Tolerant;
using internal::ValueOr;

// [REGKEY] is replaced with the full registry path before the box is shown.
constexpr const char* kWarningHint =
    "Bitte melden Sie diese Warnung Ihrer Hotline, Sie helfen uns dabei, Produktfehler schneller "
    "zu beheben. Diese Warnhinweise können Sie jederzeit unterdrücken, indem Sie in der Registry "
    "den Schlüsselwert '[REGKEY]' = '0' eintragen.";

// Until the setting is read, warnings are logged and no box is shown.
struct WarningSettings {
  bool read = false;  // the settings are read once per run, at the first warning
  bool logged = true;
  bool shown = false;
};

WarningSettings& W() {
  static WarningSettings settings;
  return settings;
}

// Falls back to "" when the executable name cannot be read.
std::string ExeName() {
  return ValueOr([&] { return Need(GetHost().system).ExecutableName(); }, "");
}

// The per-user warning setting; a value of another type than text or number counts as missing.
std::optional<std::string> WarningSetting(const std::string& exeName) {
  // The value named "message" is read under kWarningSettingKey\<executable> in HKEY_CURRENT_USER;
  // a DWORD is turned into decimal text.
  auto value = Need(GetHost().registry)
                   .ReadValue(platform::HKEY_CURRENT_USER,
                              std::string(kWarningSettingKey) + "\\" + exeName, "message");
  if (!value) return std::nullopt;
  if (auto text = value->AsString()) return text;
  if (auto number = value->AsDword()) return std::to_string(*number);
  return std::nullopt;
}

// The classic Val: the leading number of a text, 0 when there is none.
double LeadingNumber(const std::string& text) {
  // Returns the longest leading part of the trimmed text that ParseNumber accepts, trying one
  // character shorter each time.
  std::string t = runtime::Trim(text, runtime::kBlank);
  for (std::size_t n = t.size(); n > 0; --n) {
    double d = 0;
    if (runtime::ParseNumber(t.substr(0, n), d)) return d;
  }
  return 0;
}

void ReadWarningSettings() {
  auto& w = W();
  if (w.read) return;
  // The flag is set before reading, so a failed read is not retried. In that case the box stays
  // off and logging stays on.
  w.read = true;
  w.logged = true;
  w.shown = false;
  Tolerant([&] {
    const std::optional<std::string> value = WarningSetting(ExeName());
    // A missing setting counts as "-1", which is non-zero, so the box is shown; only a value whose
    // leading number is 0 turns it off.
    w.shown = LeadingNumber(value.value_or("-1")) != 0;
  });
}

}  // namespace

void internal::ResetWarnings() { W() = WarningSettings{}; }

void Assert(bool condition, const std::string& text) {
  if (condition) return;
  WriteWarning(std::string("Eine interne Zusicherung wurde verletzt: ") + kCrLf + text);
}

void WriteWarning(const std::string& text) {
  ReadWarningSettings();
  auto& w = W();
  auto& h = GetHost();
  if (w.logged) {
    Tolerant([&] {
      // The line is appended to <executable>.log in the program's own folder: the current date and
      // time, a space, the text and CRLF.
      const std::string path =
          StringTools::AddBackslash(platform::OwnFilesFolder(Need(h.system), Need(h.files))) +
          ExeName() + ".log";
      platform::WriteWholeFile(
          Need(h.files), path,
          runtime::Variant::Date(Need(h.clock).Now()).ToString() + ' ' + text + kCrLf,
          platform::WriteMode::Append);
    });
  }
  if (w.shown) {
    Tolerant([&] {
      const std::string key =
          std::string("HKCU\\") + kWarningSettingKey + "\\" + ExeName() + "\\message";
      platform::Dialogs::Default().MsgBox(
          text + kCrLf + kCrLf + internal::ReplaceAll(kWarningHint, "[REGKEY]", key),
          platform::mbExclamation);
    });
  }
}

// If the setting has not been read yet, it is marked as read with the box off, so later warnings
// neither read the registry nor show a box. Logging is turned off in either case.
void DisableWarningLog() {
  auto& w = W();
  if (!w.read) {
    w.read = true;
    w.shown = false;
  }
  w.logged = false;
}

}  // namespace errmgr
