#include "platform/system_power.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/mock_system_bus.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

TEST(SystemPowerTest, AsksLogindToRebootWithoutInteraction) {
  testing::TempFolder folder{"kalivo-logind"};  // outlives the bus that writes the log
  testing::MockSystemBus bus;
  ASSERT_EQ(bus.error(), "");
  std::string error;
  // Nobody owns the login manager's name yet.
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 2);
  EXPECT_NE(error.find("Neustart"), std::string::npos) << error;

  ASSERT_TRUE(bus.StartTemplate("logind", "org.freedesktop.login1", folder.File("logind.log")))
      << bus.error();
  EXPECT_EQ(SystemPower::Default().Reboot(&error), 0) << error;
  // dbusmock logs each call as "<time> <method> <arguments>".
  const std::string log = folder.Read("logind.log");
  EXPECT_NE(log.find("Reboot False"), std::string::npos) << log;
}

}  // namespace
}  // namespace platform
