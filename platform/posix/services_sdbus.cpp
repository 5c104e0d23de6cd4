// The service manager on systemd over sd-bus.

#include <systemd/sd-bus.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/services.h"

namespace platform {

namespace {

constexpr const char* kDestination = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnit = "org.freedesktop.systemd1.Unit";

constexpr std::array<std::string_view, 11> kUnitSuffixes{
    ".service", ".socket", ".target", ".timer", ".mount", ".automount",
    ".path",    ".device", ".scope",  ".slice", ".swap"};

// Requires the name to be longer than the suffix, so ".timer" alone counts as having no suffix,
// while "cron.timer" has one.
bool HasUnitSuffix(std::string_view name) {
  for (std::string_view suffix : kUnitSuffixes)
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
      return true;
  return false;
}

bool IsPlainInstanceChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_' || c == '.';
}

// Turns the joined instance text into unit-name form. '/' becomes '-', and letters, digits, ':',
// '_' and '.' are kept. A leading '.' and every other byte become "\xNN". For example, "/var/log"
// becomes "-var-log" and "a b" becomes "a\x20b".
std::string EscapeInstance(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/') {
      out += '-';
    } else if (IsPlainInstanceChar(c) && !(i == 0 && c == '.')) {
      out += c;
    } else {
      // Five bytes hold the four characters of "\xNN" plus the terminator. The cast to unsigned
      // char keeps bytes of 0x80 and above at two hex digits.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

struct BusDeleter {
  // Flushes queued outgoing messages before closing and dropping the connection.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

// Owns one sd_bus_error and frees it when the scope ends. Copying is deleted so the error's
// buffers are never freed twice.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
};

struct MessageDeleter {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

// Checks the known systemd and D-Bus error names first. Anything else falls back to an errno, so
// only EACCES or EPERM get their own code.
long MapBusError(const sd_bus_error& error, int r) {
  if (sd_bus_error_has_name(&error, "org.freedesktop.systemd1.NoSuchUnit"))
    return kErrorServiceDoesNotExist;
  if (sd_bus_error_has_name(&error, "org.freedesktop.systemd1.UnitMasked"))
    return kErrorServiceDisabled;
  if (sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.ServiceUnknown") ||
      sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.NameHasNoOwner") ||
      sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.NoReply"))
    return kErrorServiceManagerUnreachable;
  // With no error name set, the negative sd-bus return value is itself the errno. For example, r =
  // -EPERM gives EPERM and then kErrorAccessDenied.
  int err = error.name != nullptr ? sd_bus_error_get_errno(&error) : -r;
  if (err == EACCES || err == EPERM) return kErrorAccessDenied;
  return kErrorGenFailure;
}

void FreeText(char* text) { std::free(text); }

// One loaded unit: its object path and the states systemd reports for it.
struct UnitState {
  std::string path;
  std::string loadState;
  std::string activeState;
  // Stays true if the CanStop property cannot be read.
  bool canStop = true;
};

class SystemdServices : public Services {
 public:
  long Query(std::string_view name, ServiceStatus& status) override {
    BusPtr bus;
    UnitState unit;
    if (long rc = Load(ServiceUnitName(name), bus, unit)) return rc;
    status.serviceType = SERVICE_WIN32_OWN_PROCESS;
    status.currentState = WindowsState(unit.activeState);
    // Stop is advertised only while the unit is running and systemd reports it can be stopped. A
    // unit that is starting or stopping accepts no controls.
    status.controlsAccepted =
        (status.currentState == SERVICE_RUNNING && unit.canStop) ? SERVICE_ACCEPT_STOP : 0;
    return 0;
  }

  long Start(std::string_view name, const std::vector<std::string>& args) override {
    std::string unitName = ServiceUnitName(name, args);
    BusPtr bus;
    UnitState unit;
    if (long rc = Load(unitName, bus, unit)) return rc;
    // A masked unit is refused here before its state is looked at.
    if (unit.loadState == "masked") return kErrorServiceDisabled;
    uint32_t state = WindowsState(unit.activeState);
    if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING)
      return kErrorServiceAlreadyRunning;
    return Request(*bus, "StartUnit", unitName);
  }

  long Stop(std::string_view name) override {
    std::string unitName = ServiceUnitName(name);
    BusPtr bus;
    UnitState unit;
    if (long rc = Load(unitName, bus, unit)) return rc;
    if (WindowsState(unit.activeState) == SERVICE_STOPPED) return kErrorServiceNotActive;
    return Request(*bus, "StopUnit", unitName);
  }

 private:
  static uint32_t WindowsState(const std::string& activeState) {
    if (activeState == "active" || activeState == "reloading") return SERVICE_RUNNING;
    if (activeState == "activating") return SERVICE_START_PENDING;
    if (activeState == "deactivating") return SERVICE_STOP_PENDING;
    // Any state not listed above, including unknown ones, reads as stopped.
    return SERVICE_STOPPED;  // inactive, failed, maintenance
  }

  // Opens the bus and loads the unit; 0 or the error code. An unknown unit loads as
  // "not-found" in systemd; older managers answer NoSuchUnit.
  static long Load(const std::string& unitName, BusPtr& bus, UnitState& unit) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return kErrorServiceManagerUnreachable;
    // The caller's BusPtr takes over the connection right away. It stays open after a successful
    // return, so Start and Stop reuse it for their request.
    bus.reset(raw);
    BusError error;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus.get(), kDestination, kManagerPath, kManager, "LoadUnit",
                               &error.error, &reply, "s", unitName.c_str());
    // The unique_ptr skips its deleter while reply is null, so a failed call leaves nothing to
    // release.
    MessagePtr replyPtr(reply);
    if (r < 0) return MapBusError(error.error, r);
    const char* path = nullptr;
    // The path string belongs to the reply message. It is copied into unit.path before replyPtr
    // drops the reply.
    if (sd_bus_message_read(reply, "o", &path) < 0 || path == nullptr) return kErrorGenFailure;
    unit.path = path;
    if (!ReadText(*bus, unit.path, "LoadState", unit.loadState) ||
        !ReadText(*bus, unit.path, "ActiveState", unit.activeState))
      return kErrorGenFailure;
    // Checked only after both properties are read, because LoadUnit succeeds for unknown units.
    if (unit.loadState == "not-found") return kErrorServiceDoesNotExist;
    BusError canStopError;
    int canStop = 1;
    // A failure to read CanStop is ignored, and the default is kept.
    if (sd_bus_get_property_trivial(bus.get(), kDestination, unit.path.c_str(), kUnit, "CanStop",
                                    &canStopError.error, 'b', &canStop) >= 0)
      unit.canStop = canStop != 0;
    return 0;
  }

  static bool ReadText(sd_bus& bus, const std::string& path, const char* property,
                       std::string& out) {
    BusError error;
    char* text = nullptr;
    if (sd_bus_get_property_string(&bus, kDestination, path.c_str(), kUnit, property, &error.error,
                                   &text) < 0)
      return false;
    // The property text is a malloc'd copy owned by the caller. It is copied into out and then
    // freed.
    out = text;
    FreeText(text);
    return true;
  }

  static long Request(sd_bus& bus, const char* method, const std::string& unitName) {
    BusError error;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(&bus, kDestination, kManagerPath, kManager, method, &error.error,
                               &reply, "ss", unitName.c_str(), "replace");
    MessagePtr replyPtr(reply);
    return r < 0 ? MapBusError(error.error, r) : 0;
  }
};

}  // namespace

// Adds ".service" unless the name already ends in a known unit suffix. Arguments are joined with
// single spaces and escaped as the instance. For example, "foo.socket" with {"a","b"} gives
// "foo@a\x20b.socket".
std::string ServiceUnitName(std::string_view name, const std::vector<std::string>& args) {
  std::string base(name);
  std::string suffix = ".service";
  if (HasUnitSuffix(base)) {
    // The suffix ends the string, so the last '.' is the one that starts it.
    size_t dot = base.rfind('.');
    suffix = base.substr(dot);
    base.resize(dot);
  }
  if (args.empty()) return base + suffix;
  std::string instance;
  for (const std::string& arg : args) instance += (instance.empty() ? "" : " ") + arg;
  return base + "@" + EscapeInstance(instance) + suffix;
}

Services& Services::Default() {
  // Built on the first call, and every later call returns the same instance.
  static SystemdServices services;
  return services;
}

}  // namespace platform
