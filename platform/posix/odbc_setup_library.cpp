// The ODBC setup library that drivers registered by our installers name as "Setup": the
// driver manager calls its ConfigDSN to add, change or remove a data source and its
// ConfigDriver when a driver is configured. Data sources are written with the installer's
// profile functions into the odbc.ini of the current configuration mode.

#include <odbcinst.h>
#include <sql.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"

// unixODBC's folder of the system ini files ($ODBCSYSINI, else its configured folder); exported
// by libodbcinst but declared only in an internal header.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// "key=value" entries each ended by a NUL, the list ended by an empty entry.
Attributes ParseAttributes(const char* list) {
  Attributes result;
  if (list == nullptr) return result;
  for (const char* p = list; *p != '\0'; p += std::string_view(p).size() + 1) {
    std::string_view entry(p);
    size_t eq = entry.find('=');
    result.emplace_back(std::string(entry.substr(0, eq)), eq == std::string_view::npos
                                                              ? std::string()
                                                              : std::string(entry.substr(eq + 1)));
  }
  return result;
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

std::string FindAttribute(const Attributes& attributes, std::string_view key) {
  for (const auto& [k, v] : attributes)
    if (SameKey(k, key)) return v;
  return {};
}

// unixODBC writes a system data source only into an odbc.ini that exists.
void EnsureSystemOdbcIni() {
  UWORD mode = ODBC_BOTH_DSN;
  SQLGetConfigMode(&mode);
  if (mode != ODBC_SYSTEM_DSN) return;
  std::array<char, 4096> folder{};
  // Once cached, the folder comes back only as the result, the buffer stays untouched.
  const char* systemFolder = odbcinst_system_file_path(folder.data());
  if (systemFolder == nullptr || *systemFolder == '\0') return;
  std::filesystem::path file = std::filesystem::path(systemFolder) / "odbc.ini";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) std::ofstream(file, std::ios::app);
}

BOOL WriteDataSource(const char* driver, const Attributes& attributes, bool replace) {
  std::string dsn = FindAttribute(attributes, "DSN");
  if (dsn.empty() || !SQLValidDSN(dsn.c_str())) {
    SQLPostInstallerError(ODBC_ERROR_INVALID_DSN, "Ungültiger Name der Datenquelle");
    return kFalse;
  }
  EnsureSystemOdbcIni();
  if (replace && !SQLWriteDSNToIni(dsn.c_str(), driver)) {
    SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED,
                          "Die Datenquelle kann nicht geschrieben werden");
    return kFalse;
  }
  for (const auto& [key, value] : attributes) {
    if (SameKey(key, "DSN")) continue;
    if (!SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "ODBC.INI")) {
      SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED,
                            "Die Datenquelle kann nicht geschrieben werden");
      return kFalse;
    }
  }
  return kTrue;
}

}  // namespace

extern "C" {

KALIVO_EXPORT BOOL ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
  Attributes list = ParseAttributes(attributes);
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN: return WriteDataSource(driver, list, true);
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN: return WriteDataSource(driver, list, false);
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN: {
      std::string dsn = FindAttribute(list, "DSN");
      if (dsn.empty() || !SQLRemoveDSNFromIni(dsn.c_str())) {
        SQLPostInstallerError(ODBC_ERROR_INVALID_DSN, "Die Datenquelle kann nicht entfernt werden");
        return kFalse;
      }
      return kTrue;
    }
  }
  SQLPostInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE, "Ungültige Anforderung");
  return kFalse;
}
// Our drivers keep everything in odbcinst.ini, which the driver installation already wrote;
// installing and removing need nothing more.
KALIVO_EXPORT BOOL ConfigDriver(HWND, WORD request, LPCSTR, LPCSTR, LPSTR message, WORD messageMax,
                                WORD* messageOut) {
  if (message != nullptr && messageMax > 0) message[0] = '\0';
  if (messageOut != nullptr) *messageOut = 0;
  if (request == ODBC_INSTALL_DRIVER || request == ODBC_REMOVE_DRIVER ||
      request == ODBC_CONFIG_DRIVER)
    return kTrue;
  SQLPostInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE, "Ungültige Anforderung");
  return kFalse;
}

}  // extern "C"
