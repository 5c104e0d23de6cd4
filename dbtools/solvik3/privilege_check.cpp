#include "dbtools/solvik3/privilege_check.h"

#include "platform/registry.h"
#include "platform/system_info.h"

namespace solvik3 {

bool PrivilegeCheck() {
  const auto flag = platform::ReadDword(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\OV\\KALIVO\\Solvik3", "Wartung");
  return flag.has_value() && *flag != 0;
}

std::string ProgramFolder() {
  std::string folder = platform::ProgramFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ProgramName() { return platform::ExecutableName(); }

}  // namespace solvik3
