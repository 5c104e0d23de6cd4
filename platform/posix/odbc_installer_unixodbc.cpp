// The ODBC installer on unixODBC's odbcinst.

#include <dlfcn.h>
#include <odbcinst.h>
#include <sql.h>

#include <array>
#include <filesystem>
#include <memory>

#include "platform/odbc_installer.h"

namespace platform {

namespace {

constexpr BOOL kFalse = 0;

constexpr const char* kSetupLibraryName = "libkalivo_odbcsetup.so";
constexpr int kMessageSize = 2048;

using ConfigDriverFn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR, LPSTR, WORD, WORD*);

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

class UnixOdbcInstaller : public OdbcInstaller {
 public:
  bool InstallDriverEx(std::string_view driver, const std::string& /*pathIn*/, std::string& pathOut,
                       std::uint16_t request, std::uint32_t& usageCount) override {
    std::string spec(driver);
    std::array<char, 1024> out{};
    WORD outLength = 0;
    DWORD usage = 0;
    // unixODBC takes a path-in as the folder of odbcinst.ini; NULL keeps the configured one.
    BOOL ok = SQLInstallDriverEx(spec.c_str(), nullptr, out.data(), out.size() - 1, &outLength,
                                 request, &usage);
    if (!ok) return false;
    pathOut = out.data();
    usageCount = usage;
    return true;
  }

  // unixODBC 2.3.11's SQLConfigDriver mistakes every driver with a Setup entry for one without
  // (and aborts on an unknown driver), so the setup library is loaded here as the classic
  // installer does: look up its Setup entry, load it, call its ConfigDriver.
  bool ConfigDriver(std::uint16_t request, const std::string& driver, const std::string& args,
                    std::string& message) override {
    std::array<char, 1024> setup{};
    SQLGetPrivateProfileString(driver.c_str(), nullptr, "", setup.data(), setup.size(),
                               "ODBCINST.INI");
    if (setup[0] == '\0') {
      SQLPostInstallerError(ODBC_ERROR_INVALID_NAME, "Unbekannter ODBC-Treiber");
      return false;
    }
    setup.fill('\0');
    SQLGetPrivateProfileString(driver.c_str(), "Setup", "", setup.data(), setup.size(),
                               "ODBCINST.INI");
    if (setup[0] == '\0') {
      SQLPostInstallerError(ODBC_ERROR_LOAD_LIB_FAILED,
                            "Der ODBC-Treiber hat keine Setup-Bibliothek");
      return false;
    }
    std::unique_ptr<void, LibraryCloser> library(dlopen(setup.data(), RTLD_NOW | RTLD_LOCAL));
    auto fn =
        library ? reinterpret_cast<ConfigDriverFn>(dlsym(library.get(), "ConfigDriver")) : nullptr;
    if (fn == nullptr) {
      SQLPostInstallerError(ODBC_ERROR_LOAD_LIB_FAILED,
                            "Die Setup-Bibliothek des ODBC-Treibers kann nicht geladen werden");
      return false;
    }
    std::array<char, 1024> text{};
    WORD textLength = 0;
    BOOL ok = fn(nullptr, request, driver.c_str(), args.c_str(), text.data(), text.size() - 1,
                 &textLength);
    message = text.data();
    return ok != kFalse;
  }

  bool ConfigDataSource(std::uint16_t request, const std::string& driver,
                        std::string_view attributes) override {
    std::string list(attributes);
    if (list.size() < 2 || list.compare(list.size() - 2, 2, std::string_view("\0\0", 2)) != 0)
      list.append(2, '\0');
    return SQLConfigDataSource(nullptr, request, driver.c_str(), list.c_str()) != kFalse;
  }

  bool InstallDriverManager(std::string& path) override {
    std::array<char, 1024> out{};
    WORD outLength = 0;
    if (!SQLInstallDriverManager(out.data(), out.size() - 1, &outLength)) return false;
    path = out.data();
    return true;
  }

  // In the mode "both" the classic installer removes the user's data source of that name,
  // else the system one; unixODBC looks only at the user's. A name found nowhere counts as
  // removed.
  bool RemoveDsnFromIni(const std::string& dsn) override {
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    if (mode != ODBC_BOTH_DSN) return SQLRemoveDSNFromIni(dsn.c_str()) != kFalse;
    bool removed = true;
    for (UWORD where : {ODBC_USER_DSN, ODBC_SYSTEM_DSN}) {
      SQLSetConfigMode(where);
      std::array<char, 256> keys{};
      SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys.data(), keys.size(), "ODBC.INI");
      if (keys[0] != '\0') {
        removed = SQLRemoveDSNFromIni(dsn.c_str()) != kFalse;
        break;
      }
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return removed;
  }

  OdbcInstallerError InstallerError(int index) override {
    OdbcInstallerError error;
    std::array<char, kMessageSize> text{};
    DWORD code = 0;
    WORD length = 0;
    RETCODE rc =
        SQLInstallerError(static_cast<WORD>(index), &code, text.data(), text.size() - 1, &length);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
      error.code = code;
      error.message = text.data();
    }
    return error;
  }

  std::string SetupLibrary() override {
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return kSetupLibraryName;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::absolute(info.dli_fname, ec);
    return (self.parent_path() / kSetupLibraryName).string();
  }
};

}  // namespace

OdbcInstaller& OdbcInstaller::Default() {
  static UnixOdbcInstaller installer;
  return installer;
}

}  // namespace platform
