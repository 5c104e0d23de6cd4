// The exports of libInstavo.so. This is the top of the library: it picks the Linux
// implementations of the platform facilities, shared by all calls of the process, and forwards
// each call to the logic.

#include "instavo/instavo.h"

#include <limits>
#include <memory>

#include "instavo/odbc_sources.h"
#include "instavo/spreadsheet_addin.h"
#include "instavo/system_queries.h"
#include "instavo/version_tables.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/export.h"
#include "platform/host_info.h"
#include "platform/odbc_installer.h"
#include "platform/services.h"
#include "platform/spreadsheet.h"
#include "platform/system_info.h"

namespace {

using instavo::DataSourceKind;

// The message boxes of this process (Qt or console, as platform::MakeDialogs chooses), created
// on first use.
platform::Dialogs& ProcessDialogs() {
  static std::unique_ptr<platform::Dialogs> dialogs = platform::MakeDialogs();
  return *dialogs;
}

// Gathered once, when the library is loaded, and fixed while it stays loaded.
const instavo::Identity kIdentity = instavo::MakeIdentity(
    platform::ComputerName(), platform::UserName(), platform::HostInfo::Default().Kernel());

instavo::VersionTables& Tables() {
  static const std::unique_ptr<platform::Clock> clock = platform::MakeSystemClock();
  static instavo::VersionTables tables("DSN=DXSYS", kIdentity, ProcessDialogs(), *clock);
  return tables;
}

// The configuration column holds at most 255 characters; the caller's buffer of a value has
// room for them and the NUL.
constexpr std::size_t kConfigValueBuffer = 256;

}  // namespace

extern "C" {

KALIVO_EXPORT std::int32_t InstallODBCSQLServer32(const char* driverDir, const char*,
                                                  const char* server, const char* dsn,
                                                  const char* description, const char*) {
  return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                    DataSourceKind::SqlServer, driverDir, server, dsn, description);
}

KALIVO_EXPORT std::int32_t InstallODBCAccess(const char* driverDir, const char*,
                                             const char* databaseFile, const char* dsn,
                                             const char* description, const char*) {
  return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                    DataSourceKind::Access, driverDir, databaseFile, dsn,
                                    description);
}

KALIVO_EXPORT std::int32_t InstallODBCOracle(const char* driverDir, const char*, const char* server,
                                             const char* dsn, const char* description,
                                             const char*) {
  return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                    DataSourceKind::Oracle, driverDir, server, dsn, description);
}

KALIVO_EXPORT std::int32_t InstallODBCDriver(char* buffer, std::uint16_t size) {
  return instavo::InstallDriverManager(platform::OdbcInstaller::Default(), buffer, size);
}

KALIVO_EXPORT std::int32_t RemoveDatasource(const char* dsn) {
  return instavo::RemoveDataSource(platform::OdbcInstaller::Default(), dsn);
}

KALIVO_EXPORT std::int32_t Query_Service(const char* name, std::uint32_t* type,
                                         std::uint32_t* state, std::uint32_t* controls) {
  return static_cast<std::int32_t>(
      instavo::QueryService(platform::Services::Default(), name, type, state, controls));
}

KALIVO_EXPORT std::int32_t Start_Service(const char* name, const char* arg1, const char* arg2,
                                         const char* arg3) {
  return static_cast<std::int32_t>(
      instavo::StartService(platform::Services::Default(), name, arg1, arg2, arg3));
}

KALIVO_EXPORT std::int32_t Stop_Service(const char* name) {
  return static_cast<std::int32_t>(instavo::StopService(platform::Services::Default(), name));
}

KALIVO_EXPORT std::int32_t CheckTS() {
  return instavo::CheckTerminalServer(platform::Services::Default(), platform::HostInfo::Default());
}

KALIVO_EXPORT std::int32_t ExistsNetwork() {
  return platform::HostInfo::Default().NetworkPresent() ? 1 : 0;
}

KALIVO_EXPORT std::int32_t GetLoggedInUser(char* buffer) {
  return instavo::CopyUserName(platform::UserName(), buffer, 512);
}

KALIVO_EXPORT std::int32_t GetDeviceType(const char* path) {
  if (path == nullptr) return platform::DRIVE_NO_ROOT_DIR;
  return platform::HostInfo::Default().DriveTypeOf(path);
}

KALIVO_EXPORT std::int32_t ReplaceString(char* buffer, const char* find, const char* replacement) {
  return instavo::ReplaceInBuffer(buffer, std::numeric_limits<std::size_t>::max(), find,
                                  replacement);
}

KALIVO_EXPORT std::int32_t SetServerVersion(instavo::ServerRecord* record) {
  return record != nullptr ? Tables().SetServerVersion(*record) : 0;
}

KALIVO_EXPORT std::int32_t GetServerVersion(instavo::ServerRecord* record) {
  return record != nullptr ? Tables().GetServerVersion(*record) : 0;
}

KALIVO_EXPORT std::int32_t SetViewerVersion(std::int32_t mode, instavo::WorkstationRecord* record) {
  return record != nullptr ? Tables().SetViewerVersion(mode, *record) : 1;
}

KALIVO_EXPORT std::int32_t GetViewerVersion(instavo::WorkstationRecord* record) {
  return record != nullptr ? Tables().GetViewerVersion(*record) : 0;
}

KALIVO_EXPORT std::int32_t SetOptionVersion(std::int32_t mode, instavo::OptionRecord* record) {
  return record != nullptr ? Tables().SetOptionVersion(mode, *record) : 1;
}

KALIVO_EXPORT std::int32_t GetOptionVersion(instavo::OptionRecord* record) {
  return record != nullptr ? Tables().GetOptionVersion(*record) : 0;
}

KALIVO_EXPORT std::int32_t IstOptionInstalliert(std::int32_t option) {
  return Tables().IstOptionInstalliert(option);
}

KALIVO_EXPORT std::int32_t GetConfig(const char* property, char* buffer) {
  return Tables().GetConfig(property, buffer, kConfigValueBuffer);
}

KALIVO_EXPORT std::int32_t SetConfig(const char* property, const char* value) {
  return Tables().SetConfig(property, value);
}

KALIVO_EXPORT std::int32_t ExcelInstall8(const char* text, std::int32_t install) {
  return instavo::InstallSpreadsheetAddIn(platform::Spreadsheet::Default(), ProcessDialogs(),
                                          instavo::SpreadsheetVersion::Excel8, text, install != 0);
}

KALIVO_EXPORT std::int32_t ExcelInstall5(const char* text, std::int32_t install) {
  return instavo::InstallSpreadsheetAddIn(platform::Spreadsheet::Default(), ProcessDialogs(),
                                          instavo::SpreadsheetVersion::Excel5, text, install != 0);
}

}  // extern "C"
