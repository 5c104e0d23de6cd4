#pragma once
// The installation records of the system database (data source "DXSYS"): which version of the
// server part, of each workstation program and of each optional module is installed on which
// machine, and simple name/value settings. Each call opens its own connection; writes run in
// one transaction. Database errors are shown in a message box (caption "Vondra.dll").

#include <cstddef>
#include <cstdint>
#include <string>

#include "instavo/instavo.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_info.h"

namespace instavo {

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
