/*
 * Tests for the orphaned employee holiday check. They show that the check lists only its five
 * kinds, while the repair deletes over the wider range, and that a practitioner who is not of type
 * 1 counts as missing.
 */
#include "dbtools/solvik3/checks/orphan_holidays.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using day_entry_test::AddDayEntry;
using day_entry_test::Exists;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

TEST(OrphanHolidays, EntriesOfEmployeesAreFine) {
  CheckHarness h(35);
  h.db().Insert("person", {{"id", 5}, {"typ", 1}, {"kuerzel", "MA"}});
  AddDayEntry(h, 1, 600001, 5);
  AddDayEntry(h, 2, 600004, 5);
  // Kind 100000 is in neither the check's list nor the repair's range, so person 9's absence does
  // not matter.
  AddDayEntry(h, 3, 100000, 9);  // practitioner day entry: not an employee holiday
  clsTestOrphanHolidays t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

// Of rows 2 to 7, the check lists 2, 3 and 7. Row 4 (600007) is only in the repair's range, 5
// (600011) is outside both, and 6 is not an employee kind.
TEST(OrphanHolidays, CheckListsTheFiveKindsAndRepairTheWholeRange) {
  CheckHarness h(35);
  h.db().Insert("person", {{"id", 5}, {"typ", 1}, {"kuerzel", "MA"}});
  h.db().Insert("person", {{"id", 6}, {"typ", 0}, {"kuerzel", "DR"}});
  AddDayEntry(h, 1, 600001, 5);
  AddDayEntry(h, 2, 600002, 9);  // employee gone
  AddDayEntry(h, 3, 600004, 6);  // a practitioner, no employee
  AddDayEntry(h, 4, 600007, 9);  // outside the check's list, inside the repair's range
  AddDayEntry(h, 5, 600011, 9);  // outside both
  AddDayEntry(h, 6, 100000, 9);
  // Inserted directly so that datum, von and bis stay Null.
  h.db().Exec("INSERT INTO termine (nr, leistungsnr, behandler) VALUES (7, 600000, 9)");
  clsTestOrphanHolidays t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines lines = h.ReportLines();
  // The count line, the empty line that starts the listing, and three rows.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "3 ungültige/verwaiste Einträge gefunden.");
  EXPECT_EQ(lines[1], "");
  Lines rows(lines.begin() + 2, lines.end());
  // Sorted because the statement sets no order.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows,
            (Lines{"         nr=2; datum=45366 (15.03.2024) leist=600002 beh=9 von=0, bis=10 ",
                   "         nr=3; datum=45366 (15.03.2024) leist=600004 beh=6 von=0, bis=10 ",
                   "         nr=7; datum= (30.12.1899) leist=600000 beh=9 von=, bis= "}));

  h.Repair(t);
  // Four deleted: the three listed rows plus row 4 from the wider range.
  EXPECT_EQ(h.ReportLines().back(), "Es wurden 4 verwaiste Datensätze entfernt");
  for (std::int32_t nr : {2, 3, 4, 7}) EXPECT_FALSE(Exists(h, nr)) << nr;
  // Row 1 has an employee, row 5 is outside the range and row 6 is not an employee kind.
  for (std::int32_t nr : {1, 5, 6}) EXPECT_TRUE(Exists(h, nr)) << nr;
}

}  // namespace
}  // namespace solvik3
