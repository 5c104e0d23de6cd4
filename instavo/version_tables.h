#pragma once
// The installation records of the system database (data source "DXSYS"): which version of the
// server part, of each workstation program and of each optional module is installed on which
// machine, and simple name/value settings. Each call opens its own connection; writes run in
// one transaction. Database errors are shown in a message box (caption "Vondra.dll").

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_info.h"

namespace instavo {

// The fixed-layout records the exports exchange with the caller: texts NUL-terminated,
// numbers little-endian, no padding.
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

// What the write functions record about the writer, gathered once when the library loads.
struct Identity {
  std::string computerName;  // at most 15 characters
  std::string userName;
  std::string osText;  // "%d.%d, Build: %d"
};
Identity MakeIdentity(const std::string& computerName, const std::string& userName,
                      const platform::KernelVersion& kernel);

class VersionTables {
 public:
  // `connect` is the ODBC connection string of the system database ("DSN=DXSYS").
  VersionTables(std::string connect, const Identity& identity, platform::Dialogs& dialogs,
                const platform::Clock& clock)
      : connect_(std::move(connect)), identity_(identity), dialogs_(dialogs), clock_(clock) {}

  int SetServerVersion(ServerRecord& record);
  int GetServerVersion(ServerRecord& record);
  int SetViewerVersion(std::int32_t mode, WorkstationRecord& record);  // always 1
  int GetViewerVersion(WorkstationRecord& record);
  int SetOptionVersion(std::int32_t mode, OptionRecord& record);  // always 1
  int GetOptionVersion(OptionRecord& record);
  int IstOptionInstalliert(std::int32_t option);
  // The value is cut to `size` - 1 bytes and NUL-terminated.
  int GetConfig(const char* property, char* buffer, std::size_t size);
  int SetConfig(const char* property, const char* value);

 private:
  std::string connect_;
  const Identity& identity_;
  platform::Dialogs& dialogs_;
  const platform::Clock& clock_;
};

}  // namespace instavo
