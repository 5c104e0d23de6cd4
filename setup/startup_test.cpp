/*
 * Tests CLumoApp::InitInstance with a process table held in a map and with recording dialogs.
 * Start runs it once with a chosen administrator answer and returns the outcome, whether the
 * start-page callback ran, and the boxes shown. A case counts as a second instance only when
 * another id has exactly the name "setup".
 */
#include "setup/startup.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/testing/fake_dialogs.h"

namespace setup {
namespace {

class FakeProcesses : public platform::ProcessTable {
 public:
  std::vector<int> ProcessIds() override {
    std::vector<int> ids;
    for (const auto& [id, name] : names) ids.push_back(id);
    return ids;
  }
  std::optional<std::string> ExecutableBaseName(int id) override {
    auto it = names.find(id);
    if (it == names.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
  int CurrentProcessId() override { return 42; }
  // An empty name stands for a process that cannot be examined.
  std::map<int, std::string> names{{0, "setup"}, {1, "systemd"}, {42, "setup"}};
};

struct StartResult {
  AppOutcome outcome;
  bool startPageShown;
  std::vector<platform::DialogCall> dialogs;
};

StartResult Start(FakeProcesses& processes, bool administrator) {
  platform::FakeDialogs dialogs;
  bool shown = false;
  AppServices services{processes, dialogs, [=] { return administrator; },
                        [&] {
                          shown = true;
                          return true;
                        }};
  AppOutcome outcome = CLumoApp::InitInstance(services);
  return {outcome, shown, dialogs.calls()};
}

TEST(LumoAppTest, SecondInstanceEndsSilently) {
  struct Case {
    const char* name;
    std::map<int, std::string> others;
    bool second;
  };
  const Case cases[] = {
      {"only itself and id 0", {}, false},
      {"same name, other id", {{777, "setup"}}, true},
      {"letter case differs", {{777, "Setup"}, {778, "SETUP"}}, false},
      {"other programs", {{777, "setup.sh"}, {778, "bash"}}, false},
      {"process that cannot be examined", {{777, ""}}, false},
  };
  for (const Case& c : cases) {
    FakeProcesses processes;
    // insert keeps existing entries, so each case only adds ids 777 and 778 beside the default
    // three.
    processes.names.insert(c.others.begin(), c.others.end());
    StartResult run = Start(processes, true);
    EXPECT_EQ(run.outcome == AppOutcome::SecondInstance, c.second) << c.name;
    EXPECT_EQ(run.startPageShown, !c.second) << c.name;
    // A second instance ends without any box, and so does a normal run, since the stub shows none.
    EXPECT_TRUE(run.dialogs.empty()) << c.name;
  }
}

TEST(LumoAppTest, NonAdministratorGetsTheBilingualMessageAndNoStartPage) {
  FakeProcesses processes;
  StartResult run = Start(processes, false);
  EXPECT_EQ(run.outcome, AppOutcome::NotAdministrator);
  EXPECT_EQ(ExitStatusFor(run.outcome), 1);
  EXPECT_FALSE(run.startPageShown);
  ASSERT_EQ(run.dialogs.size(), 1u);
  EXPECT_EQ(run.dialogs[0].caption, "Note - Hinweis");
  EXPECT_EQ(run.dialogs[0].style, platform::mbCritical);
  EXPECT_EQ(run.dialogs[0].text,
            "In order to execute this application, you need to belong to the administrator user "
            "group.Zur Ausführung dieser Anwendung müssen Sie zur Gruppe der Administratoren "
            "gehören.\r\n");
}

}  // namespace
}  // namespace setup
