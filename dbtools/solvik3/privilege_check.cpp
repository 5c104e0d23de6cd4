/*
 * Reads the machine-wide maintenance flag from the registry, and reports the running program's
 * folder (always ending in a slash) and its executable name from the system info.
 */
#include "dbtools/solvik3/privilege_check.h"

#include "platform/registry.h"
#include "platform/system_info.h"

namespace solvik3 {

bool PrivilegeCheck(const platform::Registry& registry) {
  const auto flag =
      registry.ReadDword(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\OV\\KALIVO\\Solvik3", "Wartung");
  return flag.has_value() && *flag != 0;
}

std::string ProgramFolder(platform::SystemInfo& system) {
  std::string folder = system.ProgramFolder();
  // An empty folder becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ProgramName(platform::SystemInfo& system) { return system.ExecutableName(); }

}  // namespace solvik3
