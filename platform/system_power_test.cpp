#include "platform/system_power.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/private_system_bus.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// True once a name has an owner on the private bus (waits up to a minute: a loaded machine
// starts python slowly).
bool WaitForName(const char* name) {
  for (int i = 0; i < 600; ++i) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) >= 0) {
      sd_bus_message* reply = nullptr;
      int owned = 0;
      if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                             name) >= 0 &&
          sd_bus_message_read(reply, "b", &owned) >= 0 && owned) {
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        return true;
      }
      sd_bus_message_unref(reply);
      sd_bus_flush_close_unref(bus);
    }
    ::usleep(100000);
  }
  return false;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SystemPowerTest, AsksLogindToRebootWithoutInteraction) {
  testing::PrivateSystemBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  std::string error;
  // Nobody owns the login manager's name yet.
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 2);
  EXPECT_NE(error.find("Neustart"), std::string::npos) << error;

  const fs::path log =
      fs::temp_directory_path() / ("kalivo-logind-" + std::to_string(::getpid()) + ".log");
  ASSERT_TRUE(bus.StartMock("logind", log.string()));
  ASSERT_TRUE(WaitForName("org.freedesktop.login1"));
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 0) << error;
  // dbusmock logs each call as "<time> <method> <arguments>".
  EXPECT_NE(ReadFile(log).find("Reboot False"), std::string::npos) << ReadFile(log);
  fs::remove(log);
}

}  // namespace
}  // namespace platform
