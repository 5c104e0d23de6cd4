// The library's exports: plain C names for installer scripts. This is the top of the library:
// it picks the Linux implementations of the platform facilities, shared by all calls of the
// process.

#include <cstdint>
#include <limits>
#include <memory>

#include "instavo/exports_support.h"
#include "instavo/odbc_sources.h"
#include "instavo/system_queries.h"
#include "platform/host_info.h"
#include "platform/odbc_installer.h"
#include "platform/services.h"
#include "platform/system_info.h"

using instavo::DataSourceKind;

namespace {

constexpr const char* kOdbcFailure = "Die ODBC-Datenquelle konnte nicht eingerichtet werden:\n%s";
// ERROR_GEN_FAILURE: the service call failed in a way no other system error code names.
constexpr std::int32_t kServiceFailure = 31;

}  // namespace

extern "C" {

KALIVO_EXPORT std::int32_t InstallODBCSQLServer32(const char* driverDir, const char*,
                                                   const char* server, const char* dsn,
                                                   const char* description, const char*) {
  return instavo::Guarded(0, kOdbcFailure, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), instavo::ProcessDialogs(),
                                      DataSourceKind::SqlServer, driverDir, server, dsn,
                                      description);
  });
}

KALIVO_EXPORT std::int32_t InstallODBCAccess(const char* driverDir, const char*,
                                              const char* databaseFile, const char* dsn,
                                              const char* description, const char*) {
  return instavo::Guarded(0, kOdbcFailure, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), instavo::ProcessDialogs(),
                                      DataSourceKind::Access, driverDir, databaseFile, dsn,
                                      description);
  });
}

KALIVO_EXPORT std::int32_t InstallODBCOracle(const char* driverDir, const char*,
                                              const char* server, const char* dsn,
                                              const char* description, const char*) {
  return instavo::Guarded(0, kOdbcFailure, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDataSource(platform::OdbcInstaller::Default(), instavo::ProcessDialogs(),
                                      DataSourceKind::Oracle, driverDir, server, dsn, description);
  });
}

KALIVO_EXPORT std::int32_t InstallODBCDriver(char* buffer, std::uint16_t size) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::InstallDriverManager(platform::OdbcInstaller::Default(), buffer, size);
  });
}

KALIVO_EXPORT std::int32_t RemoveDatasource(const char* dsn) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::RemoveDataSource(platform::OdbcInstaller::Default(), dsn);
  });
}

KALIVO_EXPORT std::int32_t Query_Service(const char* name, std::uint32_t* type,
                                          std::uint32_t* state, std::uint32_t* controls) {
  return instavo::Guarded(kServiceFailure, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return static_cast<std::int32_t>(
        instavo::QueryService(platform::Services::Default(), name, type, state, controls));
  });
}

KALIVO_EXPORT std::int32_t Start_Service(const char* name, const char* arg1, const char* arg2,
                                          const char* arg3) {
  return instavo::Guarded(kServiceFailure, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return static_cast<std::int32_t>(
        instavo::StartService(platform::Services::Default(), name, arg1, arg2, arg3));
  });
}

KALIVO_EXPORT std::int32_t Stop_Service(const char* name) {
  return instavo::Guarded(kServiceFailure, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return static_cast<std::int32_t>(instavo::StopService(platform::Services::Default(), name));
  });
}

KALIVO_EXPORT std::int32_t CheckTS() {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::CheckTerminalServer(platform::Services::Default(),
                                        platform::HostInfo::Default());
  });
}

KALIVO_EXPORT std::int32_t ExistsNetwork() {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return platform::HostInfo::Default().NetworkPresent() ? 1 : 0;
  });
}

// The buffer holds at least 512 bytes (the caller's contract).
KALIVO_EXPORT std::int32_t GetLoggedInUser(char* buffer) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::CopyUserName(platform::UserName(), buffer, 512);
  });
}

KALIVO_EXPORT std::int32_t GetDeviceType(const char* path) {
  return instavo::Guarded(platform::DRIVE_UNKNOWN, nullptr, instavo::ProcessDialogs,
                          [&]() -> std::int32_t {
                            if (path == nullptr) return platform::DRIVE_NO_ROOT_DIR;
                            return platform::HostInfo::Default().DriveTypeOf(path);
                          });
}

// The buffer must have room for the text grown by the difference between replacement and
// match (the caller's contract: the size is not passed).
KALIVO_EXPORT std::int32_t ReplaceString(char* buffer, const char* find, const char* replacement) {
  return instavo::Guarded(0, nullptr, instavo::ProcessDialogs, [&]() -> std::int32_t {
    return instavo::ReplaceInBuffer(buffer, std::numeric_limits<std::size_t>::max(), find,
                                    replacement);
  });
}

}  // extern "C"
