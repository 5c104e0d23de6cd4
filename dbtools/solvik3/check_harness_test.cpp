/*
 * Checks that the harness runs a check, returns its result and collects its log lines with
 * indentation. It also checks that a repair appends to the existing report using queued dialog
 * answers, and that a new run starts the report afresh. The error manager's assertion dialog must
 * reach the harness's dialog recorder. Building the harness without a praxis row must give version
 * -1.
 */
#include "dbtools/solvik3/testing/check_harness.h"

#include <gtest/gtest.h>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "platform/dialogs.h"
#include "runtime/day_number.h"

namespace solvik3 {
namespace {

// A check that writes what the harness must hand back: indentation, a text with a line break,
// today's date, the answer of a question, and the rows of a table.
class EchoCheck : public ISolvikTest, public IRepairable {
 public:
  std::string Name() const override { return "Echo"; }
  std::string Description() const override { return ""; }
  bool UsableForDBVersion(std::int32_t) const override { return true; }
  void init(clsTestEnvironment* env) override { env_ = env; }
  // Logs a two-line text to show that only its first line gets the indentation ("  eins" then
  // "zwei"). The date comes from the harness clock and the count from the fixture database.
  std::int32_t RunTest() override {
    env_->Log("Kopf");
    env_->Indent();
    env_->Log("eins\r\nzwei");
    env_->Log(runtime::Variant::Date(env_->clock().Today()).ToString());
    auto rs = env_->cn->OpenRecordset("SELECT COUNT(*) AS n FROM praxis");
    env_->Log("praxis=" + rs->Fields("n").Value().ToString());
    env_->IndentDec();
    return trWarning;
  }
  void RunRepair() override {
    // The answer comes from a MsgBox result the test queues beforehand.
    const auto answer = env_->dialogs().MsgBox("Wirklich?", platform::mbYesNo);
    env_->Log(answer == platform::mrYes ? "repariert" : "nicht repariert");
  }
  std::string GetRepairQuestionPrompt() const override { return ""; }

 private:
  clsTestEnvironment* env_ = nullptr;
};

TEST(CheckHarness, RunRepairAndReportLines) {
  testing::CheckHarness h(32);
  EXPECT_EQ(h.env().nDBVersion, 32);
  EXPECT_FALSE(h.env().blInternalPats);
  // A fixed day makes the logged date predictable ("31.12.2023").
  h.SetToday(2023, 12, 31);
  EchoCheck check;
  EXPECT_EQ(h.Run(check), trWarning);
  const std::vector<std::string> afterRun = {"Kopf", "  eins", "zwei", "  31.12.2023",
                                             "  praxis=1"};
  EXPECT_EQ(h.ReportLines(), afterRun);
  // The raw text puts a time stamp before each line and ends it with CRLF. ReportLines returns the
  // lines without the stamp.
  EXPECT_EQ(h.ReportText().rfind("10:30:00 Kopf\r\n", 0), 0u);

  h.dialogs().QueueMsgBox(platform::mrYes);
  h.Repair(check);
  auto lines = h.ReportLines();
  // The repair adds exactly one line after the run's lines instead of replacing them.
  ASSERT_EQ(lines.size(), afterRun.size() + 1);
  EXPECT_EQ(lines.back(), "repariert");
  EXPECT_EQ(h.dialogs().calls().at(0).text, "Wirklich?");

  EXPECT_EQ(h.Run(check), trWarning);  // a run writes the report anew
  EXPECT_EQ(h.ReportLines(), afterRun);
}

TEST(CheckHarness, WarningsOfTheErrorManagerReachTheHarness) {
  testing::CheckHarness h;
  errmgr::Assert(false, "False in 'clsTestStructure.oStruc_Warning'");
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  EXPECT_EQ(
      h.dialogs().calls()[0].text.rfind("Eine interne Zusicherung wurde verletzt: \r\nFalse in", 0),
      0u);
}

TEST(CheckHarness, EmptyPraxisMeansVersionMinusOne) {
  // The second argument leaves out the praxis row, and the environment then reports version -1.
  testing::CheckHarness h(35, false);
  EXPECT_EQ(h.env().nDBVersion, -1);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM praxis").ToLong(), 0);
}

}  // namespace
}  // namespace solvik3
