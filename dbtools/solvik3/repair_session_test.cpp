// RepairSession on a fixture database: what each answer to the question does to the database,
// the report and the user, and what a failing repair leaves behind.

#include "dbtools/solvik3/repair_session.h"

#include <gtest/gtest.h>

#include <functional>

#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using platform::mrCancel;
using platform::mrExtraButton;
using platform::mrOK;
using platform::mrYes;

// A repair that deletes the appointments, then fails when told to.
class DeleteAppointments : public IRepairable {
 public:
  explicit DeleteAppointments(clsTestEnvironment& env) : env_(env) {}
  // Deletes every row of termine and logs a line before the optional throw, so a failing run still
  // leaves changes for the rollback to undo.
  void RunRepair() override {
    env_.cn->Execute("DELETE FROM termine");
    env_.Log("Termine gelöscht.");
    if (fail) throw runtime::AppError(3021, "Reparatur bricht ab");
  }
  std::string GetRepairQuestionPrompt() const override { return {}; }
  bool fail = false;

 private:
  clsTestEnvironment& env_;
};

class RepairSessionTest : public ::testing::Test {
 protected:
  RepairSessionTest() {
    // Each test starts with three appointments, numbered 1 to 3, and an open report, which
    // RepairSession expects.
    for (int nr = 1; nr <= 3; ++nr) h.db().Insert("termine", {{"nr", nr}});
    h.env().SetupOutput(h.ReportPath(), false);
  }
  RepairSession Session(bool dryRunOnly = false) {
    return RepairSession(
        h.env(),
        [this](const std::string& file) {
          if (backupFails) throw runtime::AppError(75, "Platte voll");
          backups.push_back(file);
          return file + ".kopie";
        },
        dryRunOnly);
  }
  long long Appointments() { return h.db().Scalar("SELECT COUNT(*) FROM termine").ToLongLong(); }

  testing::CheckHarness h;
  std::vector<std::string> backups;
  bool backupFails = false;
};

TEST_F(RepairSessionTest, EachAnswerDoesWhatItSays) {
  struct Case {
    platform::MsgBoxResult answer;
    RepairResult result;
    long long appointmentsAfter;
    std::size_t backups;
  };
  // Each case gives an answer, the expected result, the appointments left and the copies made:
  // Cancel declines with 3 left; the extra button dry-runs with 3 left and no copy; Yes repairs
  // with 0 left and one copy.
  const Case cases[] = {
      {mrCancel, RepairResult::Declined, 3, 0},
      {mrExtraButton, RepairResult::DryRun, 3, 0},
      {mrYes, RepairResult::Repaired, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    h.dialogs().QueueMsgBox(c.answer);
    // Every outcome except Declined ends with an information box, which needs its own queued
    // answer.
    if (c.result != RepairResult::Declined) h.dialogs().QueueMsgBox(mrOK);  // the closing note
    DeleteAppointments repair(h.env());
    RepairSession session = Session();
    session.Run(repair, "Termine");
    EXPECT_EQ(session.Result(), c.result);
    EXPECT_EQ(Appointments(), c.appointmentsAfter);
    EXPECT_EQ(backups.size(), c.backups);
    // A transaction level of 0 shows that each path closed its transaction.
    EXPECT_EQ(h.env().cn->TransactionLevel(), 0);
  }
  // The only copy, made in the Yes case, was of the connection's database file.
  EXPECT_EQ(backups[0], h.env().cn->Target().filePath);

  // The dry run counted what it would have deleted and collected the repair's own lines.
  h.dialogs().QueueMsgBox(mrExtraButton);
  h.dialogs().QueueMsgBox(mrOK);
  // The Yes case emptied the table, so after one row is added the dry run must count exactly one
  // deletion.
  h.db().Insert("termine", {{"nr", 9}});
  DeleteAppointments repair(h.env());
  RepairSession session = Session();
  session.Run(repair, "Termine");
  ASSERT_EQ(session.DryRun().changes.size(), 1u);
  EXPECT_EQ(session.DryRun().changes[0].deleted, 1);
  EXPECT_EQ(session.DryRun().reportLines, std::vector<std::string>{"Termine gelöscht."});
  EXPECT_FALSE(h.env().onLog) << "the line collector ends with the dry run";
}

TEST_F(RepairSessionTest, AFailingRepairIsRolledBackAndTheCopyNamed) {
  h.dialogs().QueueMsgBox(mrYes);
  DeleteAppointments repair(h.env());
  repair.fail = true;
  RepairSession session = Session();
  // The repair's own AppError reaches the caller after the rollback, and the three rows are back.
  EXPECT_THROW(session.Run(repair, "Termine"), runtime::AppError);
  EXPECT_EQ(session.Result(), RepairResult::Failed);
  EXPECT_EQ(Appointments(), 3);
  EXPECT_EQ(session.RollbackNote(),
            "Die Änderungen der Reparatur wurden zurückgenommen; die Datenbank ist unverändert.");
  h.dialogs().Clear();
  session.ShowRollbackNote();
  // The second call shows nothing because the first one cleared the note.
  session.ShowRollbackNote();  // told once
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  EXPECT_NE(h.dialogs().calls()[0].text.find("Die Sicherungskopie '" + backups[0] +
                                             ".kopie' ist unverändert erhalten."),
            std::string::npos)
      << h.dialogs().calls()[0].text;

  // Without a copy nothing is changed at all.
  backupFails = true;
  // With the copy failing, Run returns normally with Failed and the repair never runs, so the
  // count stays at 3.
  repair.fail = false;
  h.dialogs().QueueMsgBox(mrYes);
  RepairSession refused = Session();
  refused.Run(repair, "Termine");
  EXPECT_EQ(refused.Result(), RepairResult::Failed);
  EXPECT_EQ(Appointments(), 3);
}

}  // namespace
}  // namespace solvik3
