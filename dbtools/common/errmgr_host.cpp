// The error manager's surroundings on the platform: system information for the report header,
// the per-user warning setting from the registry, the dialogs for warnings.

#include <memory>
#include <system_error>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace errmgr {
namespace {

#define KALIVO_STR2(x) #x
#define KALIVO_STR(x) KALIVO_STR2(x)

platform::Dialogs& ProcessDialogs() {
  static std::unique_ptr<platform::Dialogs> dialogs = platform::MakeDialogs();
  return *dialogs;
}

}  // namespace

Host MakeDefaultHost() {
  Host h;
  h.now = [] {
    static const std::unique_ptr<platform::Clock> clock = platform::MakeSystemClock();
    return clock->Now();
  };
  h.computerName = [] { return platform::ComputerName(); };
  h.osCode = [] { return static_cast<std::int32_t>(platform::OsCode()); };
  h.userName = [] { return platform::UserName(); };
  h.screenResolution = [] { return platform::ScreenResolutionText(); };
  h.windowsFolder = [] { return platform::WindowsFolder(); };
  h.tempFolder = [] { return platform::TempFolder(); };
  // The counterpart of drive "C:\" is the root file system.
  h.freeDiskMB = [] { return platform::FreeDiskMB("/"); };
  h.installedMemoryMB = [] { return platform::InstalledMemoryMB(); };
  h.freeMemoryMB = [] { return platform::FreeMemoryMB(); };
  h.programFolder = [] { return platform::ProgramFolder(); };
  h.executableName = [] { return platform::ExecutableName(); };
  h.programVersion = [] {
    return std::string(KALIVO_STR(KALIVO_VERSION_MAJOR) "." KALIVO_STR(KALIVO_VERSION_MINOR) "."
                           KALIVO_STR(KALIVO_VERSION_REVISION));
  };
  h.adoVersion = [] { return std::make_shared<db::Connection>()->Version(); };
  h.systemErrorText = [](std::int32_t code) { return std::system_category().message(code); };
  // A value of another type than text or number counts as missing.
  h.warningSetting = [](const std::string& exeName) -> std::optional<std::string> {
    auto value = platform::ReadValue(platform::HKEY_CURRENT_USER,
                                     "Software\\VB and VBA Program Settings\\BugAssert\\" + exeName,
                                     "message");
    if (!value) return std::nullopt;
    if (auto text = value->AsString()) return text;
    if (auto number = value->AsDword()) return std::to_string(*number);
    return std::nullopt;
  };
  h.dialogs = []() -> platform::Dialogs& { return ProcessDialogs(); };
  h.resetMousePointer = [] {};
  return h;
}

}  // namespace errmgr
