#pragma once
// The service manager: query, start and stop a service by name, with the classic status
// numbers and error codes. On Linux the services are systemd units reached over the system
// D-Bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket); a name without a unit suffix
// means "<name>.service". Start arguments become a template instance ("name@arg.service").
// Nothing waits for a state change: Start and Stop return once the request is queued.
//
// Results: 0 (ERROR_SUCCESS) or a Windows error code:
//   5    access denied              1056 already running (Start)
//   1058 disabled (masked unit)     1060 no such service
//   1062 not started (Stop)         1722 service manager unreachable
//   31   any other refusal of the service manager
// Every call opens and closes its own bus connection; one caller thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorGenFailure = 31;
inline constexpr long kErrorServiceAlreadyRunning = 1056;
inline constexpr long kErrorServiceDisabled = 1058;
inline constexpr long kErrorServiceDoesNotExist = 1060;
inline constexpr long kErrorServiceNotActive = 1062;
inline constexpr long kErrorServiceManagerUnreachable = 1722;

// Status numbers, as the service control manager numbers them.
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
inline constexpr std::uint32_t SERVICE_ACCEPT_STOP = 1;

struct ServiceStatus {
  std::uint32_t serviceType = 0;
  std::uint32_t currentState = 0;
  std::uint32_t controlsAccepted = 0;
};

class Services {
 public:
  virtual ~Services() = default;
  virtual long Query(std::string_view name, ServiceStatus& status) = 0;
  // `args` are passed as given (the caller decides which ones count).
  virtual long Start(std::string_view name, const std::vector<std::string>& args) = 0;
  virtual long Stop(std::string_view name) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static Services& Default();
};

// Forwards every call to a target; tests override one call to inject a fault.
class ServicesWrapper : public Services {
 public:
  explicit ServicesWrapper(Services& target) : target_(target) {}
  long Query(std::string_view name, ServiceStatus& status) override {
    return target_.Query(name, status);
  }
  long Start(std::string_view name, const std::vector<std::string>& args) override {
    return target_.Start(name, args);
  }
  long Stop(std::string_view name) override { return target_.Stop(name); }

 protected:
  Services& target() const { return target_; }

 private:
  Services& target_;
};

// The systemd unit a service name and its start arguments stand for: ".service" added when the
// name has no unit suffix; arguments joined by blanks and escaped as systemd escapes instance
// names, placed as "name@instance.service".
std::string ServiceUnitName(std::string_view name, const std::vector<std::string>& args = {});

}  // namespace platform
