#pragma once
// RegistryTools: reads a registry value given as one full path whose last component is the
// value name, for example "HKLM\Software\Pelisto\ServerName". Roots: HKLM, HKCU, HKCR and their
// long names. Text values come as they are, REG_DWORD and REG_QWORD values as their decimal
// text; a missing key or value, another type, an unknown root or an unreadable hive give "".

#include <string>

class RegistryTools {
 public:
  std::string GetValue(const std::string& fullValuePath) const;
};
