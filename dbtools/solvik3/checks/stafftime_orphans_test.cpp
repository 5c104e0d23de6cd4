/*
 * Runs clsTestStafftimeOrphans on harness tables at version 35. A person with a staff row yields
 * nothing. Each bdeperson row without a staff row yields one line and trSevere. The repair removes
 * such a person from every time-recording table except bdetransaction, after which a rerun finds
 * nothing.
 */
#include "dbtools/solvik3/checks/stafftime_orphans.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using stafftime_test::AddBdePerson;
using stafftime_test::AddStaff;
using stafftime_test::AddTimeRecordingRows;
using stafftime_test::kPersonTables;
using stafftime_test::RowsOf;
using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

TEST(StafftimeOrphans, PersonsWithStaffRowAreFine) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1);
  clsTestStafftimeOrphans t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

TEST(StafftimeOrphans, ReportsEveryPersonWithoutStaffRow) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddBdePerson(h, 4, 200601);
  // A Null noted closing makes no difference; only the missing staff row counts.
  AddBdePerson(h, 2, Variant::Null());
  clsTestStafftimeOrphans t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines lines = h.ReportLines();
  // The orphans query has no ORDER BY, so the lines are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"PersonID #2 exists in BDEPerson, but not (anymore) in PERSON.",
                          "PersonID #4 exists in BDEPerson, but not (anymore) in PERSON."}));
}

TEST(StafftimeOrphans, RepairRemovesOnlyTheOrphansDataAndKeepsTransactions) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1);
  AddTimeRecordingRows(h, 2);
  clsTestStafftimeOrphans t;
  h.Repair(t);
  EXPECT_EQ(h.ReportLines(),
            Lines{"PersonID #2 exists in BDEPerson, but not (anymore) in PERSON."});
  for (const auto& [table, column] : kPersonTables) {
    EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
    // Person 2 keeps its bdetransaction row because the orphans repair builds its statements with
    // withTransactions set to false.
    EXPECT_EQ(RowsOf(h, table, column, 2), table == "bdetransaction" ? 1 : 0) << table;
  }
  // Rerun on the same harness, after the orphans have been deleted.
  EXPECT_EQ(h.Run(t), trOk);
}

}  // namespace
}  // namespace solvik3
