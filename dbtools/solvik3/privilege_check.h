#pragma once
// PrivilegeCheck: whether Solvik3 runs in the maintenance context of the maker's staff. It
// decides where the schema reference lies and whether the button "Solvik aufbauen" is shown.
// The context is privileged when the machine-wide registry value
//   HKEY_LOCAL_MACHINE\SOFTWARE\OV\KALIVO\Solvik3  "Wartung" (REG_DWORD) is not 0.
// Being root alone does not count: service partners often work as root on practice servers.

#include <string>

#include "platform/registry.h"
#include "platform/system_info.h"

namespace solvik3 {

bool PrivilegeCheck(const platform::Registry& registry = platform::Registry::Default());

// Folder of the running program, ending in "/".
std::string ProgramFolder(platform::SystemInfo& system = platform::SystemInfo::Default());
// Name of the running program without folder and extension ("Solvik3").
std::string ProgramName(platform::SystemInfo& system = platform::SystemInfo::Default());

}  // namespace solvik3
