/*
 * Runs the duplicate booking check on rows written by AddBooking and counts what remains with
 * Count. Rows belong to one group only if all six grouped columns are equal. The tests cover rows
 * that differ in a single column, groups with NULL comments, and how far the repair deletes.
 */
#include "dbtools/solvik3/checks/duplicate_bde_buchung_ids.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

// Used as bdatum; kDay + 1 makes a booking that differs from another only by its day.
constexpr std::int32_t kDay = 38718;  // 01.01.2006

// btyp and idtype default to 1 and 0, so four-value initialisers in the tests leave them at these
// values.
struct Booking {
  std::int32_t id;
  std::int32_t bdatum;
  std::int32_t bzeit;
  // A Variant rather than an integer, so a comment can be NULL or text with an apostrophe.
  Variant kommentar;
  std::int32_t btyp = 1;
  std::int32_t idtype = 0;
};

// Writes all six grouped columns, so every column that matters for grouping is set explicitly.
void AddBooking(CheckHarness& h, const Booking& b) {
  h.db().Insert("bdebuchung", {{"id", b.id},
                               {"bdatum", b.bdatum},
                               {"bzeit", b.bzeit},
                               {"btyp", b.btyp},
                               {"idtype", b.idtype},
                               {"kommentar", b.kommentar}});
}

// The where text is pasted in unbound, so callers pass complete conditions such as "id=5 AND
// bzeit=480".
std::int64_t Count(CheckHarness& h, const std::string& where) {
  return h.db().Scalar("SELECT COUNT(*) FROM bdebuchung WHERE " + where).ToLongLong();
}

// Each later row differs from the first in exactly one column, so no group reaches two rows.
TEST(DuplicateBookings, DistinctBookingsAreFine) {
  CheckHarness h(35);
  AddBooking(h, {5, kDay, 480, "Dienstbeginn"});
  AddBooking(h, {5, kDay + 1, 480, "Dienstbeginn"});  // another day
  AddBooking(h, {6, kDay, 480, "Dienstbeginn"});      // another person
  AddBooking(h, {5, kDay, 480, "Dienstbeginn", 2});   // another type
  clsTestDuplicateBDEBuchungIDs t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

TEST(DuplicateBookings, TwoEqualRowsOfOneDayAreOneGroup) {
  CheckHarness h(35);
  AddBooking(h, {5, kDay, 480, "Dienstbeginn"});
  AddBooking(h, {5, kDay, 480, "Dienstbeginn"});
  AddBooking(h, {5, kDay + 1, 480, "Dienstbeginn"});
  // GROUP BY puts the three NULL-comment rows into one group, which is listed with kommentar=0.
  AddBooking(h, {6, kDay, 990, Variant::Null(), 3, 2});
  AddBooking(h, {6, kDay, 990, Variant::Null(), 3, 2});
  AddBooking(h, {6, kDay, 990, Variant::Null(), 3, 2});
  clsTestDuplicateBDEBuchungIDs t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 doppelte ID's in BDEBuchung gefunden",
                   "         id=5;bdatum=38718;bzeit=480;btyp=1;kommentar=Dienstbeginn;idtype=0",
                   "         id=6;bdatum=38718;bzeit=990;btyp=3;kommentar=0;idtype=2", ""}));
}

// The repair deletes the group's rows only: an equal booking of another day or another person
// stays, an apostrophe in the comment does no harm, and a group with a NULL stays whole.
TEST(DuplicateBookings, RepairDeletesExactlyTheGroupsRows) {
  CheckHarness h(35);
  AddBooking(h, {5, kDay, 480, "Dienstbeginn"});
  AddBooking(h, {5, kDay, 480, "Dienstbeginn"});
  AddBooking(h, {5, kDay + 1, 480, "Dienstbeginn"});
  AddBooking(h, {7, kDay, 480, "Dienstbeginn"});
  // The apostrophe pair forms its own group, and the plain "Arzt" row differs from it by comment.
  AddBooking(h, {5, kDay, 600, "Arzt' OR '1'='1"});
  AddBooking(h, {5, kDay, 600, "Arzt' OR '1'='1"});
  AddBooking(h, {5, kDay, 600, "Arzt"});
  AddBooking(h, {6, kDay, 990, Variant::Null()});
  AddBooking(h, {6, kDay, 990, Variant::Null()});
  // An empty comment is not NULL, so this row stays outside the NULL group.
  AddBooking(h, {6, kDay, 990, ""});
  int yields = 0;
  h.env().DoEvents = [&yields] { ++yields; };
  clsTestDuplicateBDEBuchungIDs t;
  h.Repair(t);
  EXPECT_EQ(h.ReportLines(), Lines{});
  // Three groups are found (id 5 at 480, the apostrophe pair, and the NULL pair), and each gets
  // one yield before its delete.
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(Count(h, "id=5 AND bzeit=480 AND bdatum=" + std::to_string(kDay)), 0);
  EXPECT_EQ(Count(h, "id=5 AND bzeit=480 AND bdatum=" + std::to_string(kDay + 1)), 1);
  EXPECT_EQ(Count(h, "id=7"), 1);
  // Only the plain "Arzt" row is left of the bookings at 600.
  EXPECT_EQ(Count(h, "id=5 AND bzeit=600"), 1);
  EXPECT_EQ(h.db().Scalar("SELECT kommentar FROM bdebuchung WHERE id=5 AND bzeit=600").ToString(),
            "Arzt");
  // Every id 6 row remains, because kommentar=? never matches NULL.
  EXPECT_EQ(Count(h, "id=6"), 3);
  h.env().DoEvents = [] {};
  // The NULL group is still present, so a rerun reports exactly one group.
  EXPECT_EQ(h.Run(t), trSevere);  // the group with NULL comments remains
  EXPECT_EQ(h.ReportLines().front(), "1 doppelte ID's in BDEBuchung gefunden");
}

}  // namespace
}  // namespace solvik3
