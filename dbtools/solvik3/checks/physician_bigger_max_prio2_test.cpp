/*
 * Tests the prio2 check. Only indexes above the last practitioner are listed, and the indentation
 * is back at 0 afterwards. The repair also drops negative indexes, and valid indexes give trOk
 * with an empty report.
 */
#include "dbtools/solvik3/checks/physician_bigger_max_prio2.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::Variant;
using staff_test::AddStaff;
using testing::CheckHarness;

const Variant kNull = Variant::Null();

// Returns the remaining beh_idx values sorted and comma-joined, or empty text when the table has
// no rows.
std::string Prio2Indexes(dbgen::Fixture& db) {
  return db
      .Scalar(
          "SELECT ifnull(group_concat(beh_idx, ','), '') FROM "
          "(SELECT beh_idx FROM prio2 ORDER BY beh_idx)")
      .ToString();
}

// Three practitioners make 2 the highest valid index. So -1 is removed only by the repair, and 3
// is the one row the check lists; its NULL prios prints as 'NULL'.
void AddPrio2Rows(dbgen::Fixture& db) {
  AddStaff(db, 3);
  db.Insert("prio2", {{"beh_idx", -1}, {"prios", "n"}});
  db.Insert("prio2", {{"beh_idx", 0}, {"prios", "abc"}});
  db.Insert("prio2", {{"beh_idx", 2}, {"prios", "y"}});
  db.Insert("prio2", {{"beh_idx", 3}, {"prios", kNull}});
}

TEST(PhysicianBiggerMaxPrio2, ListsIndexesAboveTheLastPractitionerOnly) {
  CheckHarness h;
  AddPrio2Rows(h.db());
  clsTestPhysicianBiggerMaxPrio2 t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(), (Lines{"1 Datensätz(e) gefunden", "  beh_idx=3;prio='NULL'"}));
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(PhysicianBiggerMaxPrio2, RepairAlsoRemovesNegativeIndexes) {
  CheckHarness h;
  AddPrio2Rows(h.db());
  clsTestPhysicianBiggerMaxPrio2 t;
  h.Repair(t);
  EXPECT_EQ(Prio2Indexes(h.db()), "0,2");
  EXPECT_EQ(h.ReportLines(), Lines{"Kritischer Datensatz wurde gelöscht."});
}

TEST(PhysicianBiggerMaxPrio2, ValidIndexesGiveOk) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  h.db().Insert("prio2", {{"beh_idx", 0}, {"prios", "a"}});
  clsTestPhysicianBiggerMaxPrio2 t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

}  // namespace
}  // namespace solvik3
