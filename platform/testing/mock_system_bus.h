#pragma once
// A private system bus for tests: a dbus-daemon of its own, with DBUS_SYSTEM_BUS_ADDRESS pointing
// there while the object lives, and python3-dbusmock templates started on it on demand. The
// daemon and the mocks are ended when the object goes; what they write goes to one log file,
// shown in error() when one does not come up.
// Needs dbus-daemon and Debian's /usr/bin/python3 with the dbusmock module.

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace platform::testing {

class MockSystemBus {
 public:
  MockSystemBus() {
    std::ofstream((dir_.Path() / "bus.conf").string())
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
        << (dir_.Path() / "bus").string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    address_ = "unix:path=" + (dir_.Path() / "bus").string();
    daemon_.Start(
        {"dbus-daemon", "--nofork", "--config-file=" + (dir_.Path() / "bus.conf").string()},
        {{}, Log()});
    env_.Set("DBUS_SYSTEM_BUS_ADDRESS", address_);
    if (!WaitFor([&] { return std::filesystem::exists(dir_.Path() / "bus"); }))
      error_ = "dbus-daemon did not start: " + dir_.Read("bus.log");
  }
  ~MockSystemBus() {
    for (auto it = mocks_.rbegin(); it != mocks_.rend(); ++it) it->Stop();
    daemon_.Stop();
  }
  MockSystemBus(const MockSystemBus&) = delete;
  MockSystemBus& operator=(const MockSystemBus&) = delete;

  // Empty when the bus and the mocks run; else why not.
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }

  // Starts python3-dbusmock's template `templateName` on the bus and waits until it owns
  // `busName`. With a `logFile`, the mock logs each call there as "<time> <method> <arguments>".
  // False (and error() tells why) when the bus or the mock did not come up.
  bool StartTemplate(const std::string& templateName, const std::string& busName,
                     const std::string& logFile = {}) {
    if (!error_.empty()) return false;
    std::vector<std::string> argv = {"/usr/bin/python3", "-m",         "dbusmock",
                                     "--template",       templateName, "--system"};
    if (!logFile.empty()) argv.insert(argv.end(), {"-l", logFile});
    mocks_.emplace_back().Start(argv, {{}, Log()});
    if (!WaitFor([&] { return HasOwner(busName.c_str()); })) {
      error_ =
          "python3-dbusmock's " + templateName + " template did not start: " + dir_.Read("bus.log");
      return false;
    }
    return true;
  }

  // The systemd template with LoadUnit (unknown units answer NoSuchUnit, as systemd does) and
  // AddTestUnit(name, ActiveState), which also takes template instances ("svc@a.service").
  bool StartSystemd() {
    if (!StartTemplate("systemd", "org.freedesktop.systemd1")) return false;
    AddMethod("org.freedesktop.systemd1.Manager", "LoadUnit", "s", "o",
              "if args[0] not in self.units: raise dbus.exceptions.DBusException("
              "'Unit ' + args[0] + ' not found.', name='org.freedesktop.systemd1.NoSuchUnit')\n"
              "ret = self.units[args[0]]");
    AddMethod(
        "org.freedesktop.DBus.Mock", "AddTestUnit", "ss", "",
        "path = '/org/freedesktop/systemd1/unit/' + ''.join(c if c.isalnum() else '_' for c in "
        "args[0])\n"
        "self.units[args[0]] = path\n"
        "self.AddObject(path, 'org.freedesktop.systemd1.Unit', {'Id': args[0], 'Names': [args[0]],"
        " 'LoadState': 'loaded', 'ActiveState': args[1]}, [])");
    return error_.empty();
  }

  // Only after StartSystemd.
  void AddUnit(const std::string& unit, const std::string& activeState) {
    Call("/org/freedesktop/systemd1", "org.freedesktop.DBus.Mock", "AddTestUnit", "ss",
         unit.c_str(), activeState.c_str());
  }

  // The unit's ActiveState as the systemd mock holds it; "" for an unknown unit.
  std::string ActiveState(const std::string& unit) {
    Bus bus(address_);
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string state;
    if (bus.bus &&
        sd_bus_call_method(bus.bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "LoadUnit", &err, &reply, "s",
                           unit.c_str()) >= 0) {
      const char* path = nullptr;
      char* text = nullptr;
      if (sd_bus_message_read(reply, "o", &path) >= 0 &&
          sd_bus_get_property_string(bus.bus, "org.freedesktop.systemd1", path,
                                     "org.freedesktop.systemd1.Unit", "ActiveState", &err,
                                     &text) >= 0) {
        state = text;
        std::free(text);
      }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    return state;
  }

 private:
  struct Bus {
    explicit Bus(const std::string& address) {
      if (sd_bus_new(&bus) < 0) return;
      if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
          sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        bus = nullptr;
      }
    }
    ~Bus() {
      if (bus) sd_bus_flush_close_unref(bus);
    }
    sd_bus* bus = nullptr;
  };

  std::string Log() const { return (dir_.Path() / "bus.log").string(); }

  template <typename Pred>
  static bool WaitFor(Pred ready) {
    // Generous: a loaded machine may take seconds to start python.
    for (int i = 0; i < 600; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool HasOwner(const char* name) {
    Bus bus(address_);
    if (!bus.bus) return false;
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &err, &reply, "s", name) >= 0)
      sd_bus_message_read(reply, "b", &has);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    return has != 0;
  }

  void AddMethod(const char* iface, const char* name, const char* in, const char* out,
                 const char* code) {
    Call("/org/freedesktop/systemd1", "org.freedesktop.DBus.Mock", "AddMethod", "sssss", iface,
         name, in, out, code);
  }

  template <typename... Args>
  void Call(const char* path, const char* iface, const char* method, const char* types,
            Args... args) {
    Bus bus(address_);
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (!bus.bus || sd_bus_call_method(bus.bus, "org.freedesktop.systemd1", path, iface, method,
                                       &err, &reply, types, args...) < 0)
      error_ = std::string("mock call ") + method + " failed: " + (err.message ? err.message : "");
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
  }

  TempFolder dir_{"kalivo-bus"};  // outlives the daemon: members go after the body above
  std::string address_;
  std::string error_;
  BackgroundProgram daemon_;
  std::vector<BackgroundProgram> mocks_;
  ScopedEnv env_;
};

}  // namespace platform::testing
