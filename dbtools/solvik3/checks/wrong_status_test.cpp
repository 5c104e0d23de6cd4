/*
 * Tests the waiting-status check. One parameterized test runs check and repair on a single
 * appointment for each comment form and requires that both agree. Two tests fix the layout of the
 * log entry. The last drops the comment column so that both statements fail, and the error report
 * must then name the failing method.
 */
#include "dbtools/solvik3/checks/wrong_status.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

struct StatusCase {
  const char* label;
  const char* status;
  Variant komm;
  // Whether the check lists the row; if it does, the repair must change that row.
  bool reported;
};

class WaitingStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WaitingStatus, CheckAndRepairAgree) {
  const StatusCase& c = GetParam();
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"status", c.status}, {"komm", c.komm}});
  clsTestWrongStatus t;
  EXPECT_EQ(h.Run(t), c.reported ? trSevere : trOk);
  h.Repair(t);
  // The status becomes 'o' only for a listed row; any other row keeps its own status.
  EXPECT_EQ(h.db().Scalar("SELECT status FROM termine").ToString(), c.reported ? "o" : c.status);
  // The repair logs its count even when it changed nothing.
  EXPECT_EQ(h.ReportLines().back(),
            std::string("Es wurden ") + (c.reported ? "1" : "0") + " Termindatensätze korrigiert.");
}

// '8:15' has its colon in second place and so fails the shape. An empty comment fails LIKE and is
// listed, while a Null comment makes the whole condition Null and is left out. Status 'o' is never
// looked at.
INSTANTIATE_TEST_SUITE_P(Cases, WaitingStatus,
                         ::testing::Values(StatusCase{"time_first", "w", "08:15", false},
                                           StatusCase{"time_and_text", "w",
                                                      "08:15 Uhr, Wartezimmer 2", false},
                                           StatusCase{"ok_text", "w", "OK", true},
                                           StatusCase{"short_time", "w", "8:15", true},
                                           StatusCase{"empty_comment", "w", "", true},
                                           StatusCase{"null_comment", "w", Variant::Null(), false},
                                           StatusCase{"signed_off", "o", "OK", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WaitingStatusReport, OneEntryWithEachRowThenElevenBlanks) {
  CheckHarness h;
  AddAppointment(h.db(),
                 {{"nr", 1}, {"status", "w"}, {"komm", "OK"}, {"zimmer", 2}, {"behandler", 1}});
  // This row has a time, so it is left out of the listing.
  AddAppointment(h.db(), {{"nr", 2}, {"status", "w"}, {"komm", "09:00"}});
  // The Null day, room and first name show as day 0, an empty room, and a name that starts with
  // the blank.
  AddAppointment(h.db(), {{"nr", 3},
                          {"status", "w"},
                          {"komm", "abgemeldet"},
                          {"datum", Variant::Null()},
                          {"zimmer", Variant::Null()},
                          {"patientvorname", Variant::Null()}});
  clsTestWrongStatus t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"nr=1 datum=2024-03-15 status='w' komm='OK' zimmer=2 beh=1 patient='Anna Muster'",
             "           nr=3 datum=1899-12-30 status='w' komm='abgemeldet' zimmer= beh=0 "
             "patient=' Muster'",
             "           "}));
}

TEST(WaitingStatusReport, NothingFoundStillWritesAnEmptyEntry) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"status", "w"}, {"komm", "10:45"}});
  clsTestWrongStatus t;
  EXPECT_EQ(h.Run(t), trOk);
  // The empty listing still gives one empty report line.
  EXPECT_EQ(h.ReportLines(), (Lines{""}));
}

TEST(WaitingStatusErrors, CheckAndRepairRecordTheirErrors) {
  struct Case {
    const char* location;
    bool repair;
  };
  for (const Case c : {Case{"clsTestWrongStatus.TheTest", false},
                       Case{"clsTestWrongStatus.IRepairable_RunRepair", true}}) {
    CheckHarness h;
    // Without komm, both the check's SELECT and the repair's UPDATE fail.
    h.env().cn->Execute("ALTER TABLE termine DROP COLUMN komm");
    clsTestWrongStatus t;
    const auto caught = CatchAppError([&] {
      if (c.repair) {
        h.Repair(t);
      } else {
        h.Run(t);
      }
    });
    EXPECT_TRUE(caught.thrown) << c.location;
    EXPECT_TRUE(caught.recorded) << c.location;
    EXPECT_NE(caught.report.find(c.location), std::string::npos) << caught.report;
  }
}

}  // namespace
}  // namespace solvik3
