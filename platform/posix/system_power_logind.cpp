/*
 * Reboots the machine by calling logind over the system D-Bus, through the one LogindSystemPower
 * that SystemPower::Default() hands out.
 */
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/system_power.h"

namespace platform {

namespace {

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

class LogindSystemPower : public SystemPower {
 public:
  // Returns 0 on success and 2 when the bus or the logind service is unreachable. It returns 5
  // when access rules or polkit refuse the call, and 1 for any other failure. *error is filled
  // when given.
  long Reboot(std::string* error) override {
    sd_bus* raw = nullptr;
    int rc = sd_bus_open_system(&raw);
    std::unique_ptr<sd_bus, BusUnref> bus(raw);
    if (rc < 0) {
      if (error) *error = std::string("Der Systembus ist nicht erreichbar: ") + std::strerror(-rc);
      return 2;
    }
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    // The single boolean argument is false, logind's interactive flag, so no authentication prompt
    // is started.
    rc = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "Reboot", &busError, nullptr, "b", 0);
    long result = 0;
    if (rc < 0) {
      bool denied =
          sd_bus_error_has_name(&busError, SD_BUS_ERROR_ACCESS_DENIED) ||
          sd_bus_error_has_name(&busError, "org.freedesktop.PolicyKit1.Error.NotAuthorized") ||
          rc == -EACCES || rc == -EPERM;
      bool noService = sd_bus_error_has_name(&busError, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
                       sd_bus_error_has_name(&busError, SD_BUS_ERROR_NAME_HAS_NO_OWNER);
      result = denied ? 5 : noService ? 2 : 1;
      if (error) {
        *error = "Der Neustart wurde abgelehnt: ";
        *error += busError.message != nullptr ? busError.message : std::strerror(-rc);
      }
    }
    // Runs on every path, including success, where the error is still SD_BUS_ERROR_NULL.
    sd_bus_error_free(&busError);
    return result;
  }
};

}  // namespace

SystemPower& SystemPower::Default() {
  static LogindSystemPower power;
  return power;
}

}  // namespace platform
