// The systemd services against python3-dbusmock's systemd template on a private bus.

#include <gtest/gtest.h>

#include <memory>

#include "platform/services.h"
#include "platform/testing/mock_system_bus.h"

namespace platform {
namespace {

// The cases cover the suffix rule (".timer" is kept and only a bare name gets ".service") and the
// instance escaping. Arguments are joined by a blank, which becomes \x20. '/' becomes '-', so a
// literal '-' must become \x2d. A leading '.' becomes \x2e.
TEST(ServiceUnitNameTest, AddsSuffixAndEscapesInstances) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string unit;
  } cases[] = {
      {"cups", {}, "cups.service"},
      {"cups.service", {}, "cups.service"},
      {"backup.timer", {}, "backup.timer"},
      {"getty", {"tty1"}, "getty@tty1.service"},
      {"kalivo.service", {"a", "b c"}, "kalivo@a\\x20b\\x20c.service"},
      {"mnt", {"/srv/da-ta"}, "mnt@-srv-da\\x2dta.service"},
      {"x", {".hidden"}, "x@\\x2ehidden.service"},
  };
  // Streams the name so that a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(ServiceUnitName(c.name, c.args), c.unit) << c.name;
}

// One mock bus serves the whole suite. Units added by one test stay for the later ones, which is
// why each test uses its own unit-name prefix.
class ServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = std::make_unique<testing::MockSystemBus>();
    bus_->StartSystemd();
  }
  static void TearDownTestSuite() { bus_.reset(); }
  // A non-empty error() means the mock bus did not come up, so every test stops at once instead of
  // failing on bus calls.
  void SetUp() override { ASSERT_EQ(bus_->error(), ""); }

  static inline std::unique_ptr<testing::MockSystemBus> bus_;
  // Default() is one instance for the whole process, shared by every test.
  Services& services_ = Services::Default();
};

TEST_F(ServicesTest, QueryMapsStatesToTheClassicNumbers) {
  struct Case {
    const char* unit;
    const char* state;
    ServiceStatus expected;
  } cases[] = {
      {"q-run.service",
       "active",
       {SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, SERVICE_ACCEPT_STOP}},
      {"q-stop.service", "inactive", {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0}},
      {"q-fail.service", "failed", {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0}},
      {"q-up.service", "activating", {SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0}},
      {"q-down.service", "deactivating", {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOP_PENDING, 0}},
  };
  for (const Case& c : cases) {
    bus_->AddUnit(c.unit, c.state);
    ServiceStatus status;
    ASSERT_EQ(services_.Query(c.unit, status), 0) << c.unit;
    EXPECT_EQ(status.serviceType, c.expected.serviceType) << c.unit;
    EXPECT_EQ(status.currentState, c.expected.currentState) << c.unit;
    EXPECT_EQ(status.controlsAccepted, c.expected.controlsAccepted) << c.unit;
  }
  ServiceStatus status;
  // Resolves to q-run.service, which the loop above added.
  EXPECT_EQ(services_.Query("q-run", status), 0) << "name without suffix";
  EXPECT_EQ(services_.Query("nosuch", status), kErrorServiceDoesNotExist);
}

TEST_F(ServicesTest, StartAndStopCheckTheStateFirst) {
  bus_->AddUnit("s-svc.service", "inactive");
  // The state is checked before any request, so stopping an inactive unit gives 1062. The steps
  // then start it, refuse a second start, and stop it by its full unit name.
  EXPECT_EQ(services_.Stop("s-svc"), kErrorServiceNotActive);
  EXPECT_EQ(services_.Start("s-svc", {}), 0);
  EXPECT_EQ(bus_->ActiveState("s-svc.service"), "active");
  EXPECT_EQ(services_.Start("s-svc", {}), kErrorServiceAlreadyRunning);
  EXPECT_EQ(services_.Stop("s-svc.service"), 0);
  EXPECT_EQ(bus_->ActiveState("s-svc.service"), "inactive");
  EXPECT_EQ(services_.Start("nosuch", {}), kErrorServiceDoesNotExist);
  EXPECT_EQ(services_.Stop("nosuch"), kErrorServiceDoesNotExist);
}

TEST_F(ServicesTest, StartArgumentsSelectATemplateInstance) {
  bus_->AddUnit("t-svc@a.service", "inactive");
  EXPECT_EQ(services_.Start("t-svc", {"a"}), 0);
  EXPECT_EQ(bus_->ActiveState("t-svc@a.service"), "active");
  EXPECT_EQ(services_.Start("t-svc", {"b"}), kErrorServiceDoesNotExist);
}

// Uses no fixture, so no mock bus runs. The header says each call opens its own connection, so the
// address set here takes effect even though Default() may already exist.
TEST(ServicesWithoutBusTest, AnUnreachableManagerIsReported) {
  testing::ScopedEnv env;
  env.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kalivo-bus");
  ServiceStatus status;
  EXPECT_EQ(Services::Default().Query("cups", status), kErrorServiceManagerUnreachable);
}

}  // namespace
}  // namespace platform
