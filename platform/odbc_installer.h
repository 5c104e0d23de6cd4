#pragma once
// The ODBC installer: drivers and data sources in the driver manager's ini files, with the
// classic installer calls, their request numbers and their error codes. On Linux this is
// unixODBC's odbcinst: the files are odbcinst.ini and odbc.ini in $ODBCSYSINI (else /etc) and
// $ODBCINI for the user's data sources. unixODBC reads ODBCSYSINI once per process, so a
// process (or test) sets it before its first call.
//
// Drivers registered through this facility name a setup library of our own as their "Setup"
// (SetupLibrary()); it exports ConfigDSN and ConfigDriver and writes data sources with the
// installer's profile functions, so that ConfigDataSource and ConfigDriver work for drivers
// that bring no setup library of their own.
//
// Errors: a failing call leaves its errors for InstallerError, numbered from 1, until the next
// call of this facility. Not thread-safe; one caller thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Requests, numbered as the installer numbers them.
inline constexpr std::uint16_t kOdbcInstallInquiry = 1;
inline constexpr std::uint16_t kOdbcInstallComplete = 2;
inline constexpr std::uint16_t kOdbcInstallDriver = 1;
inline constexpr std::uint16_t kOdbcRemoveDriver = 2;
inline constexpr std::uint16_t kOdbcConfigDriver = 3;
inline constexpr std::uint16_t kOdbcAddDsn = 1;
inline constexpr std::uint16_t kOdbcConfigDsn = 2;
inline constexpr std::uint16_t kOdbcRemoveDsn = 3;
inline constexpr std::uint16_t kOdbcAddSysDsn = 4;
inline constexpr std::uint16_t kOdbcConfigSysDsn = 5;
inline constexpr std::uint16_t kOdbcRemoveSysDsn = 6;

// Installer error codes.
inline constexpr std::uint32_t kOdbcErrorGeneralErr = 1;
inline constexpr std::uint32_t kOdbcErrorInvalidBuffLen = 2;
inline constexpr std::uint32_t kOdbcErrorInvalidName = 7;
inline constexpr std::uint32_t kOdbcErrorInvalidKeywordValue = 8;
inline constexpr std::uint32_t kOdbcErrorInvalidDsn = 9;
inline constexpr std::uint32_t kOdbcErrorRequestFailed = 11;
inline constexpr std::uint32_t kOdbcErrorLoadLibFailed = 13;
inline constexpr std::uint32_t kOdbcErrorInvalidRequestType = 5;

struct OdbcInstallerError {
  std::uint32_t code = 0;  // 0: no error at this index
  std::string message;
};

class OdbcInstaller {
 public:
  virtual ~OdbcInstaller() = default;

  // Registers a driver. `driver` is the description, a NUL, then "key=value" entries each
  // ended by a NUL, and a final NUL. `pathIn` is the folder the caller wants the driver in (the
  // Linux implementation keeps the driver manager's own folder: unixODBC reads a path-in as the
  // folder of odbcinst.ini). On success `pathOut` is the folder of the driver registry and
  // `usageCount` the driver's new usage count.
  virtual bool InstallDriverEx(std::string_view driver, const std::string& pathIn,
                               std::string& pathOut, std::uint16_t request,
                               std::uint32_t& usageCount) = 0;
  // Calls the ConfigDriver of the driver's setup library. `message` receives its text.
  virtual bool ConfigDriver(std::uint16_t request, const std::string& driver,
                            const std::string& args, std::string& message) = 0;
  // Adds, changes or removes a data source through the driver's setup library. `attributes`
  // are "key=value" entries each ended by a NUL, with a final NUL.
  virtual bool ConfigDataSource(std::uint16_t request, const std::string& driver,
                                std::string_view attributes) = 0;
  // Installs the driver manager; `path` receives the folder it lives in.
  virtual bool InstallDriverManager(std::string& path) = 0;
  // Removes a data source of the current configuration mode (user and system alike here).
  virtual bool RemoveDsnFromIni(const std::string& dsn) = 0;
  // The error number `index` (from 1) of the last failing call; code 0 when there is none.
  virtual OdbcInstallerError InstallerError(int index) = 0;

  // The setup library that drivers registered by us name as "Setup".
  virtual std::string SetupLibrary() = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static OdbcInstaller& Default();
};

// Forwards every call to a target; tests override one call to inject a fault.
class OdbcInstallerWrapper : public OdbcInstaller {
 public:
  explicit OdbcInstallerWrapper(OdbcInstaller& target) : target_(target) {}
  bool InstallDriverEx(std::string_view driver, const std::string& pathIn, std::string& pathOut,
                       std::uint16_t request, std::uint32_t& usageCount) override {
    return target_.InstallDriverEx(driver, pathIn, pathOut, request, usageCount);
  }
  bool ConfigDriver(std::uint16_t request, const std::string& driver, const std::string& args,
                    std::string& message) override {
    return target_.ConfigDriver(request, driver, args, message);
  }
  bool ConfigDataSource(std::uint16_t request, const std::string& driver,
                        std::string_view attributes) override {
    return target_.ConfigDataSource(request, driver, attributes);
  }
  bool InstallDriverManager(std::string& path) override {
    return target_.InstallDriverManager(path);
  }
  bool RemoveDsnFromIni(const std::string& dsn) override { return target_.RemoveDsnFromIni(dsn); }
  OdbcInstallerError InstallerError(int index) override { return target_.InstallerError(index); }
  std::string SetupLibrary() override { return target_.SetupLibrary(); }

 protected:
  OdbcInstaller& target() const { return target_; }

 private:
  OdbcInstaller& target_;
};

}  // namespace platform
