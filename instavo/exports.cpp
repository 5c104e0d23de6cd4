// The exports of libInstavo.so (declared in instavo.h): plain C names for installer scripts.
// Each export forwards to the logic (odbc_sources, system_queries, version_tables,
// spreadsheet_addin) inside Guarded, so that no exception reaches the installer. This is the top
// of the library: it picks the Linux implementations of the platform facilities, shared by all
// calls of the process.

#include "instavo/instavo.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "instavo/export_guard.h"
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

using instavo::DataSourceKind;

namespace {

// The message boxes of this process: platform::Dialogs::Default().
platform::Dialogs& ProcessDialogs() { return platform::Dialogs::Default(); }

// Box text for the three data-source installs. Guarded puts the exception's text in place of "%s",
// so a filesystem_error "kein Zugriff" appears on the line after the colon. The other exports pass
// nullptr instead and report failures only through their result.
constexpr const char* kOdbcFailure = "Die ODBC-Datenquelle konnte nicht eingerichtet werden:\n%s";
// ERROR_GEN_FAILURE: the service call failed in a way no other system error code names.
constexpr std::int32_t kServiceFailure = 31;

// Gathered once, when the library is loaded, and fixed while it stays loaded.
const instavo::Identity kIdentity = instavo::MakeIdentity(
    platform::ComputerName(), platform::UserName(), platform::HostInfo::Default().Kernel());

// The installation records of the system database "DXSYS".
instavo::VersionTables& Tables() {
  // Both statics are built on the first call of Tables(), not at load. The clock is constructed
  // before the tables, so at exit it is destroyed after them and stays valid for as long as the
  // tables hold it.
  static const std::unique_ptr<platform::Clock> clock = platform::MakeSystemClock();
  // kIdentity is a namespace-scope constant, initialized while the library loads, so it is ready
  // before this first call. Every record export shares this one object for the life of the
  // process.
  static instavo::VersionTables tables("DSN=DXSYS", kIdentity, ProcessDialogs(), *clock);
  return tables;
}

// The configuration column holds at most 255 characters; the caller's buffer of a value has
// room for them and the NUL.
constexpr std::size_t kConfigValueBuffer = 256;

}  // namespace

extern "C" {

// ODBC data sources and the driver manager.

KALIVO_EXPORT std::int32_t InstallODBCSQLServer32(const char* driverDir, const char*,
                                                  const char* server, const char* dsn,
                                                  const char* description, const char*) {
  // A throw yields 0 after the kOdbcFailure box. A call that does not throw passes
  // InstallDataSource's result through unchanged. The lambda captures the arguments by reference
  // and runs inside Guarded before the export returns.
  return instavo::Guarded(0, kOdbcFailure, ProcessDialogs, [&]() -> std::int32_t {
    // The second and sixth parameters are unnamed and are not forwarded. The server name is passed
    // as the data source's location.
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                      DataSourceKind::SqlServer, driverDir, server, dsn,
                                      description);
  });
}

// Works like the SQL Server install, except that the location forwarded is the database file and
// the kind is Access.
KALIVO_EXPORT std::int32_t InstallODBCAccess(const char* driverDir, const char*,
                                             const char* databaseFile, const char* dsn,
                                             const char* description, const char*) {
  return instavo::Guarded(0, kOdbcFailure, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                      DataSourceKind::Access, driverDir, databaseFile, dsn,
                                      description);
  });
}

// Oracle kind, again with the server name as the location; the same two unnamed parameters are
// dropped.
KALIVO_EXPORT std::int32_t InstallODBCOracle(const char* driverDir, const char*, const char* server,
                                             const char* dsn, const char* description,
                                             const char*) {
  return instavo::Guarded(0, kOdbcFailure, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), ProcessDialogs(),
                                      DataSourceKind::Oracle, driverDir, server, dsn, description);
  });
}

// No box here: a throw gives 0 silently. The size is 16-bit, so a caller can describe at most
// 65535 bytes of buffer.
KALIVO_EXPORT std::int32_t InstallODBCDriver(char* buffer, std::uint16_t size) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDriverManager(platform::OdbcInstaller::Default(), buffer, size);
  });
}

// A throw gives 0 with no box. The name pointer is forwarded exactly as given.
KALIVO_EXPORT std::int32_t RemoveDatasource(const char* dsn) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::RemoveDataSource(platform::OdbcInstaller::Default(), dsn);
  });
}

// Services and questions about the machine.

KALIVO_EXPORT std::int32_t Query_Service(const char* name, std::uint32_t* type,
                                         std::uint32_t* state, std::uint32_t* controls) {
  // The service exports answer a throw with kServiceFailure (31) instead of 0.
  return instavo::Guarded(kServiceFailure, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    // The cast keeps the bits, so an unsigned result above INT32_MAX comes out negative; for
    // example, 0x80000000 becomes -2147483648.
    return static_cast<std::int32_t>(
        instavo::QueryService(platform::Services::Default(), name, type, state, controls));
  });
}

// The three start arguments are forwarded unchanged, including null ones.
KALIVO_EXPORT std::int32_t Start_Service(const char* name, const char* arg1, const char* arg2,
                                         const char* arg3) {
  return instavo::Guarded(kServiceFailure, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return static_cast<std::int32_t>(
        instavo::StartService(platform::Services::Default(), name, arg1, arg2, arg3));
  });
}

KALIVO_EXPORT std::int32_t Stop_Service(const char* name) {
  return instavo::Guarded(kServiceFailure, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return static_cast<std::int32_t>(instavo::StopService(platform::Services::Default(), name));
  });
}

// Consults both the services and the host information. A throw gives 0.
KALIVO_EXPORT std::int32_t CheckTS() {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::CheckTerminalServer(platform::Services::Default(),
                                        platform::HostInfo::Default());
  });
}

// 0 comes back both when no network is present and when the query throws, so the caller cannot
// tell these apart.
KALIVO_EXPORT std::int32_t ExistsNetwork() {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return platform::HostInfo::Default().NetworkPresent() ? 1 : 0;
  });
}

// The buffer holds at least 512 bytes (the caller's contract).
KALIVO_EXPORT std::int32_t GetLoggedInUser(char* buffer) {
  // The user name is read anew on each call, unlike the one in kIdentity, which was fixed when the
  // library loaded. It is copied with a fixed capacity of 512.
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return instavo::CopyUserName(platform::UserName(), buffer, 512);
  });
}

// A throw gives DRIVE_UNKNOWN.
KALIVO_EXPORT std::int32_t GetDeviceType(const char* path) {
  return instavo::Guarded(platform::DRIVE_UNKNOWN, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    // A null path is answered without consulting the host information.
    if (path == nullptr) return platform::DRIVE_NO_ROOT_DIR;
    return platform::HostInfo::Default().DriveTypeOf(path);
  });
}

// The buffer must have room for the text grown by the difference between replacement and
// match (the caller's contract: the size is not passed).
KALIVO_EXPORT std::int32_t ReplaceString(char* buffer, const char* find, const char* replacement) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    // Passing the largest size_t means that no size check inside ReplaceInBuffer ever stops the
    // copy.
    return instavo::ReplaceInBuffer(buffer, std::numeric_limits<std::size_t>::max(), find,
                                    replacement);
  });
}

// The installation records of "DXSYS".

KALIVO_EXPORT std::int32_t SetServerVersion(instavo::ServerRecord* record) {
  // A null record gives 0 without calling Tables(), so that call does not build the VersionTables.
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetServerVersion(*record) : 0;
  });
}

KALIVO_EXPORT std::int32_t GetServerVersion(instavo::ServerRecord* record) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetServerVersion(*record) : 0;
  });
}

// The setters that take a mode answer a null record with 1, while the getters answer it with 0.
KALIVO_EXPORT std::int32_t SetViewerVersion(std::int32_t mode, instavo::WorkstationRecord* record) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetViewerVersion(mode, *record) : 1;
  });
}

KALIVO_EXPORT std::int32_t GetViewerVersion(instavo::WorkstationRecord* record) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetViewerVersion(*record) : 0;
  });
}

KALIVO_EXPORT std::int32_t SetOptionVersion(std::int32_t mode, instavo::OptionRecord* record) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().SetOptionVersion(mode, *record) : 1;
  });
}

KALIVO_EXPORT std::int32_t GetOptionVersion(instavo::OptionRecord* record) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return record != nullptr ? Tables().GetOptionVersion(*record) : 0;
  });
}

// No null check is needed: the option is passed by value, and the result of IstOptionInstalliert
// comes back as it is.
KALIVO_EXPORT std::int32_t IstOptionInstalliert(std::int32_t option) {
  return instavo::Guarded(0, nullptr, ProcessDialogs,
                          [&]() -> std::int32_t { return Tables().IstOptionInstalliert(option); });
}

// The buffer is assumed to hold kConfigValueBuffer (256) bytes; the caller passes no size.
KALIVO_EXPORT std::int32_t GetConfig(const char* property, char* buffer) {
  return instavo::Guarded(0, nullptr, ProcessDialogs, [&]() -> std::int32_t {
    return Tables().GetConfig(property, buffer, kConfigValueBuffer);
  });
}

KALIVO_EXPORT std::int32_t SetConfig(const char* property, const char* value) {
  return instavo::Guarded(0, nullptr, ProcessDialogs,
                          [&]() -> std::int32_t { return Tables().SetConfig(property, value); });
}

// The spreadsheet add-in.

KALIVO_EXPORT std::int32_t ExcelInstall8(const char* text, std::int32_t install) {
  // SpreadsheetStartFailure picks the box for this version. A throw from the install shows that
  // box and gives 0.
  return instavo::Guarded(0, instavo::SpreadsheetStartFailure(instavo::SpreadsheetVersion::Excel8),
                          ProcessDialogs, [&]() -> std::int32_t {
                            // Any nonzero install counts as installing, so 2 behaves like 1; only
                            // 0 passes false and removes the add-in.
                            return instavo::InstallSpreadsheetAddIn(
                                platform::Spreadsheet::Default(), ProcessDialogs(),
                                instavo::SpreadsheetVersion::Excel8, text, install != 0);
                          });
}

// Same as ExcelInstall8, with the Excel5 version and the Excel5 box.
KALIVO_EXPORT std::int32_t ExcelInstall5(const char* text, std::int32_t install) {
  return instavo::Guarded(0, instavo::SpreadsheetStartFailure(instavo::SpreadsheetVersion::Excel5),
                          ProcessDialogs, [&]() -> std::int32_t {
                            return instavo::InstallSpreadsheetAddIn(
                                platform::Spreadsheet::Default(), ProcessDialogs(),
                                instavo::SpreadsheetVersion::Excel5, text, install != 0);
                          });
}

}  // extern "C"
