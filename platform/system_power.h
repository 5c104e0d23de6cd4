#pragma once
// Restarting the machine, the counterpart of the system shutdown request with restart.
//
// Thread rules: each call opens its own bus connection; any thread.

#include <string>

namespace platform {

class SystemPower {
 public:
  virtual ~SystemPower() = default;
  // Asks for a restart without asking the user (not interactive). 0 when the request was
  // accepted; otherwise a system error code (5 access denied, 1 any other refusal, 2 no
  // login manager reachable) with a German reason in *error. Returning means nothing about
  // whether the machine goes down: applications may still hold it up.
  virtual long Reboot(std::string* error = nullptr) = 0;

  // The Linux implementation: org.freedesktop.login1.Manager.Reboot(false) on the system bus
  // (DBUS_SYSTEM_BUS_ADDRESS when set).
  static SystemPower& Default();
};

class SystemPowerWrapper : public SystemPower {
 public:
  explicit SystemPowerWrapper(SystemPower& target) : target_(target) {}
  long Reboot(std::string* error = nullptr) override { return target_.Reboot(error); }

 protected:
  SystemPower& target() const { return target_; }

 private:
  SystemPower& target_;
};

}  // namespace platform
