/*
 * Tests the durations check. The cases cover the listing of durations above the last practitioner,
 * ordered by service, and the repair deleting exactly those rows after listing them. They also
 * cover the case without practitioners, and that valid data yields no report and no deletion.
 */
#include "dbtools/solvik3/checks/physician_bigger_max_tt.h"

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

void AddDuration(dbgen::Fixture& db, int leistung, int behandler) {
  db.Insert("leistungzeit",
            {{"leistung", leistung}, {"behandler", behandler}, {"dauer", "15"}, {"struktur", "x"}});
}

// Returns the rows as leistung:behandler pairs, sorted and comma-joined, or empty text for an
// empty table.
std::string Durations(dbgen::Fixture& db) {
  return db
      .Scalar(
          "SELECT ifnull(group_concat(s, ','), '') FROM (SELECT leistung || ':' || behandler "
          "AS s FROM leistungzeit ORDER BY leistung, behandler)")
      .ToString();
}

// Three practitioners (indexes 0 to 2): durations of indexes 3 and 5 are invalid, -1 is not
// this check's business.
void AddMixedDurations(dbgen::Fixture& db) {
  AddStaff(db, 3);
  AddDuration(db, 20, 3);
  AddDuration(db, 10, 5);
  AddDuration(db, 10, 2);
  AddDuration(db, 30, -1);
}

TEST(PhysicianBiggerMaxTT, ListsDurationsOfMissingPractitionersByService) {
  CheckHarness h;
  AddMixedDurations(h.db());
  clsTestPhysicianBiggerMaxTT t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(), (Lines{"2 Datensätz(e) gefunden", "  leistung=10;behandler=5",
                                    "  leistung=20;behandler=3"}));
  // A check run on its own leaves every row in place.
  EXPECT_EQ(Durations(h.db()), "10:2,10:5,20:3,30:-1");
}

TEST(PhysicianBiggerMaxTT, RepairListsThenDeletesExactlyThoseRows) {
  CheckHarness h;
  AddMixedDurations(h.db());
  clsTestPhysicianBiggerMaxTT t;
  h.Repair(t);
  // The repair first writes the listing, then the statement with bound 2 and the affected count,
  // all at the listing's indentation.
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"2 Datensätz(e) gefunden", "  leistung=10;behandler=5", "  leistung=20;behandler=3",
             "  DELETE FROM leistungzeit WHERE behandler>2", "  2 records affected."}));
  EXPECT_EQ(Durations(h.db()), "10:2,30:-1");
}

TEST(PhysicianBiggerMaxTT, WithoutPractitionersEveryDurationIsInvalid) {
  CheckHarness h;
  AddDuration(h.db(), 10, 0);
  AddDuration(h.db(), 11, -1);
  clsTestPhysicianBiggerMaxTT t;
  h.Repair(t);
  // No practitioners give bound -1. Index 0 is listed and deleted, while -1 is not above -1 and
  // stays.
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Datensätz(e) gefunden", "  leistung=10;behandler=0",
                   "  DELETE FROM leistungzeit WHERE behandler>-1", "  1 records affected."}));
  EXPECT_EQ(Durations(h.db()), "11:-1");
}

TEST(PhysicianBiggerMaxTT, NothingFoundNeitherReportsNorDeletes) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  AddDuration(h.db(), 10, 0);
  clsTestPhysicianBiggerMaxTT t;
  EXPECT_EQ(h.Run(t), trOk);
  // A repair on the same valid data finds nothing, so no DELETE is logged.
  h.Repair(t);
  EXPECT_TRUE(h.ReportLines().empty());
  EXPECT_EQ(Durations(h.db()), "10:0");
}

}  // namespace
}  // namespace solvik3
