/*
 * Tests for clsTestPhysicianTimetables on a small zeitdef table. Listing reports exactly the
 * out-of-range rows of the checked kinds, a repair deletes those rows and keeps the others, and
 * valid rows give trOk.
 */
#include "dbtools/solvik3/checks/physician_timetables.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using runtime::Variant;
using staff_test::AddStaff;
using testing::CheckHarness;
const Variant kNull = Variant::Null();

// A Null zgrp also makes wt, von and bis Null, so such a row lists every field as NULL; otherwise
// these fields are 2, 10 and 20.
void AddTimeDefinition(dbgen::Fixture& db, int behIdx, int typ, Variant zgrp = 1) {
  db.Insert("zeitdef", {{"beh_idx", behIdx},
                        {"typ", typ},
                        {"zgrp", zgrp},
                        {"wt", zgrp.IsNull() ? kNull : Variant(2)},
                        {"von", zgrp.IsNull() ? kNull : Variant(10)},
                        {"bis", zgrp.IsNull() ? kNull : Variant(20)}});
}

// Three practitioners; the invalid rows are -1/2 and 3/0 (beh_idx/typ).
void AddTimeDefinitions(dbgen::Fixture& db) {
  // With three staff, index 3 counts as too high and index 2 as valid, as the expected report and
  // the remaining rows show.
  AddStaff(db, 3);
  AddTimeDefinition(db, -1, 2, kNull);
  AddTimeDefinition(db, 3, 0);
  AddTimeDefinition(db, 999, 1);  // exempt index
  AddTimeDefinition(db, -1, 3);   // kind not checked
  AddTimeDefinition(db, 5, 4);    // kind not checked
  AddTimeDefinition(db, 2, 0);
}

// Gives the rows as beh_idx/typ, sorted by both and separated by commas, or an empty string when
// no row is left.
std::string TimeDefinitions(dbgen::Fixture& db) {
  return db
      .Scalar(
          "SELECT ifnull(group_concat(s, ','), '') FROM (SELECT beh_idx || '/' || typ AS s "
          "FROM zeitdef ORDER BY beh_idx, typ)")
      .ToString();
}

TEST(PhysicianTimetables, ListsInvalidIndexesOfTheCheckedKindsOnly) {
  CheckHarness h;
  AddTimeDefinitions(h.db());
  clsTestPhysicianTimetables t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines report = h.ReportLines();
  ASSERT_FALSE(report.empty());
  std::sort(report.begin() + 1, report.end());  // the statement fixes no row order
  EXPECT_EQ(report,
            (Lines{"2 Datensätz(e) gefunden", "  behandler=-1;la=NULL;wt=NULL;von=NULL;bis=NULL;",
                   "  behandler=3;la=1;wt=2;von=10;bis=20;"}));
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(PhysicianTimetables, RepairDeletesTheListedRowsSilently) {
  CheckHarness h;
  AddTimeDefinitions(h.db());
  clsTestPhysicianTimetables t;
  h.Repair(t);
  // Only -1/2 and 3/0 are gone: -1/3 and 5/4 survive because kinds above 2 are not checked, and
  // 999/1 survives because 999 is exempt.
  EXPECT_EQ(TimeDefinitions(h.db()), "-1/3,2/0,5/4,999/1");
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(PhysicianTimetables, ValidDefinitionsGiveOk) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  AddTimeDefinition(h.db(), 0, 0);
  AddTimeDefinition(h.db(), 999, 2);
  clsTestPhysicianTimetables t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

}  // namespace
}  // namespace solvik3
