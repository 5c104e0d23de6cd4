/*
 * Tests that SystemPower::Default() asks the login manager for a non-interactive restart. Against
 * a private bus where nobody owns the login manager's name, it expects code 2 and a reason
 * mentioning "Neustart". With dbusmock's logind template running, it expects 0 and a logged
 * "Reboot False" call.
 */
#include "platform/system_power.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/testing/mock_system_bus.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SystemPowerTest, AsksLogindToRebootWithoutInteraction) {
  testing::MockSystemBus bus;
  ASSERT_EQ(bus.error(), "");
  std::string error;
  // Nobody owns the login manager's name yet.
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 2);
  EXPECT_NE(error.find("Neustart"), std::string::npos) << error;

  // The process id in the name keeps test programs that run at once from sharing one log.
  const fs::path log =
      fs::temp_directory_path() / ("kalivo-logind-" + std::to_string(::getpid()) + ".log");
  ASSERT_TRUE(bus.StartTemplate("logind", "org.freedesktop.login1", log.string())) << bus.error();
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 0) << error;
  // dbusmock logs each call as "<time> <method> <arguments>".
  EXPECT_NE(ReadFile(log).find("Reboot False"), std::string::npos) << ReadFile(log);
  fs::remove(log);
}

}  // namespace
}  // namespace platform
