#pragma once
// The exports of libInstavo.so for installer scripts, with plain C names: ODBC data sources,
// services and questions about the machine, the installation records of the system database
// "DXSYS" and the spreadsheet add-in. Text is the locale's encoding (UTF-8); results are
// 32-bit. Message boxes carry the caption "Vondra.dll" (Qt with a display, else the console).

#include <cstddef>
#include <cstdint>

namespace instavo {

// The fixed-layout records of the version exports: texts NUL-terminated, numbers
// little-endian, no padding.
#pragma pack(push, 1)
struct ServerRecord {
  char machineName[100];
  std::int16_t major;
  std::int16_t minor;
  std::int16_t revision;
  char osText[40];
  char reserved[300];
  char userName[100];
};

struct WorkstationRecord {
  char machineName[100];
  std::int16_t major;
  std::int16_t minor;
  std::int16_t revision;
  char osText[40];
  char reserved[100];
  char userName[100];
};

struct OptionRecord {
  char machineName[100];
  std::int32_t option;
  char optionName[100];
  std::int16_t major;
  std::int16_t minor;
  std::int16_t revision;
  char userName[100];
};
#pragma pack(pop)

static_assert(sizeof(ServerRecord) == 546);
static_assert(offsetof(ServerRecord, major) == 100 && offsetof(ServerRecord, osText) == 106 &&
              offsetof(ServerRecord, reserved) == 146 && offsetof(ServerRecord, userName) == 446);
static_assert(sizeof(WorkstationRecord) == 346);
static_assert(offsetof(WorkstationRecord, osText) == 106 &&
              offsetof(WorkstationRecord, reserved) == 146 &&
              offsetof(WorkstationRecord, userName) == 246);
static_assert(sizeof(OptionRecord) == 310);
static_assert(offsetof(OptionRecord, option) == 100 && offsetof(OptionRecord, optionName) == 104 &&
              offsetof(OptionRecord, major) == 204 && offsetof(OptionRecord, revision) == 208 &&
              offsetof(OptionRecord, userName) == 210);

}  // namespace instavo

extern "C" {

// ODBC data sources (see instavo::InstallDataSource): the driver from `driverDir` and the
// system data source `dsn` for the server (null: "(local)") or, for Access, the database file.
// 1 done; 0 after a message box. The unnamed arguments are not read.
std::int32_t InstallODBCSQLServer32(const char* driverDir, const char*, const char* server,
                                    const char* dsn, const char* description, const char*);
std::int32_t InstallODBCAccess(const char* driverDir, const char*, const char* databaseFile,
                               const char* dsn, const char* description, const char*);
std::int32_t InstallODBCOracle(const char* driverDir, const char*, const char* server,
                               const char* dsn, const char* description, const char*);
// The driver manager; its folder into `buffer` of `size` bytes. 1 done, else 0.
std::int32_t InstallODBCDriver(char* buffer, std::uint16_t size);
// 1 removed, else 0.
std::int32_t RemoveDatasource(const char* dsn);

// Services: 0 or the service manager's error code; non-null out-pointers of Query_Service
// receive the status fields; the start arguments count up to the first null or empty one.
std::int32_t Query_Service(const char* name, std::uint32_t* type, std::uint32_t* state,
                           std::uint32_t* controls);
std::int32_t Start_Service(const char* name, const char* arg1, const char* arg2, const char* arg3);
std::int32_t Stop_Service(const char* name);

// 0 no terminal server, 1 this machine serves remote sessions, 2 and the caller's is remote.
std::int32_t CheckTS();
// 1 when a network is there, else 0.
std::int32_t ExistsNetwork();
// The user name into `buffer`, which holds at least 512 bytes; 1, or 0 when it does not fit.
std::int32_t GetLoggedInUser(char* buffer);
// The drive type of `path` (the Windows DRIVE_* numbers); DRIVE_NO_ROOT_DIR for null.
std::int32_t GetDeviceType(const char* path);
// Replaces the first occurrence of `find` in `buffer` (ignoring case) in place: 1 replaced,
// 0 not found. The buffer must have room for the grown text: its size is not passed.
std::int32_t ReplaceString(char* buffer, const char* find, const char* replacement);

// The installation records of "DXSYS" (see instavo::VersionTables). A null record gives 1 from
// SetViewerVersion and SetOptionVersion (which always answer 1), 0 from the others.
std::int32_t SetServerVersion(instavo::ServerRecord* record);
std::int32_t GetServerVersion(instavo::ServerRecord* record);
std::int32_t SetViewerVersion(std::int32_t mode, instavo::WorkstationRecord* record);
std::int32_t GetViewerVersion(instavo::WorkstationRecord* record);
std::int32_t SetOptionVersion(std::int32_t mode, instavo::OptionRecord* record);
std::int32_t GetOptionVersion(instavo::OptionRecord* record);
std::int32_t IstOptionInstalliert(std::int32_t option);
// The value of `property` into `buffer`, which holds at least 256 bytes (values are at most
// 255 characters).
std::int32_t GetConfig(const char* property, char* buffer);
std::int32_t SetConfig(const char* property, const char* value);

// The spreadsheet add-in (see instavo::InstallSpreadsheetAddIn): `install` non-zero installs
// the add-in file `text`, zero removes the add-in titled `text`. 1 done, 0 not.
std::int32_t ExcelInstall8(const char* text, std::int32_t install);
std::int32_t ExcelInstall5(const char* text, std::int32_t install);
}
