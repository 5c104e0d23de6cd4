// Assert, WriteWarning and the per-user warning setting.

#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include "dbtools/common/errmgr_test_fixture.h"

namespace {

using namespace errmgr::testing;

// Without any warning setting, a failed Assert appends one timestamped line to Solvik3.log and
// shows one exclamation box, which adds how to turn warnings off.
TEST_F(ErrMgrTest, WarningsLoggedAndShownWithoutSetting) {
  // A true condition writes and shows nothing, so the log holds exactly the one line checked
  // below.
  errmgr::Assert(true, "nie");
  errmgr::Assert(false, "False in 'clsTestStructure.oStruc_Warning'");
  EXPECT_EQ(ReadFile("Solvik3.log"),
            "15.03.2024 14:05:09 Eine interne Zusicherung wurde verletzt: \r\nFalse in "
            "'clsTestStructure.oStruc_Warning'\r\n");
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbExclamation);
  EXPECT_EQ(
      dialogs_.calls()[0].text,
      "Eine interne Zusicherung wurde verletzt: \r\nFalse in 'clsTestStructure.oStruc_Warning'"
      "\r\n\r\nBitte melden Sie diese Warnung Ihrer Hotline, Sie helfen uns dabei, "
      "Produktfehler schneller zu beheben. Diese Warnhinweise können Sie jederzeit "
      "unterdrücken, indem Sie in der Registry den Schlüsselwert 'HKCU\\Software\\VB and VBA "
      "Program Settings\\BugAssert\\Solvik3\\message' = '0' eintragen.");
}

// The setting is read at the first warning and kept: turning it to "1" afterwards still shows no
// box, while both warnings are logged.
TEST_F(ErrMgrTest, WarningSettingZeroOnlyLogs) {
  SetWarningSetting("0");
  errmgr::WriteWarning("eins");
  SetWarningSetting("1");  // read once per run
  errmgr::WriteWarning("zwei");
  EXPECT_EQ(ReadFile("Solvik3.log"), "15.03.2024 14:05:09 eins\r\n15.03.2024 14:05:09 zwei\r\n");
  EXPECT_TRUE(dialogs_.calls().empty());
}

TEST_F(ErrMgrTest, WarningSettingFromThePerUserRegistry) {
  struct Case {
    std::optional<std::string> value;
    bool shown;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"0", false}, {"1", true}, {"-1", true}, {"nein", false}};
  for (const auto& c : cases) {
    // ResetState makes the next warning read the setting anew.
    errmgr::ResetState();
    dialogs_.Clear();
    SetWarningSetting(c.value);
    errmgr::WriteWarning("w");
    EXPECT_EQ(dialogs_.calls().size(), c.shown ? 1u : 0u) << c.value.value_or("(missing)");
  }
  // Every warning reaches the log whatever the setting, so five cases give five lines.
  EXPECT_EQ(Count(ReadFile("Solvik3.log"), " w\r\n"), 5u);
}

// Disabling before the first warning leaves neither a log file nor a box; disabling after one
// stops only the logging, so "drei" is shown but not written.
TEST_F(ErrMgrTest, DisableWarningLog) {
  errmgr::DisableWarningLog();
  errmgr::WriteWarning("eins");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Solvik3.log"));
  EXPECT_TRUE(dialogs_.calls().empty());

  errmgr::ResetState();  // called after the first warning: showing goes on
  errmgr::WriteWarning("zwei");
  errmgr::DisableWarningLog();
  errmgr::WriteWarning("drei");
  EXPECT_EQ(ReadFile("Solvik3.log"), "15.03.2024 14:05:09 zwei\r\n");
  EXPECT_EQ(dialogs_.calls().size(), 2u);
}

}  // namespace
