// Day entries counted twice and orphaned employee holiday entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbtools/solvik3/checks/holidays.h"
#include "dbtools/solvik3/checks/orphan_holidays.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

constexpr std::int32_t kDay = 45366;  // 15.03.2024

// One day entry of person behandler, with von 0 and bis 10. nr is the key that the reports print
// and Exists looks up.
void AddDayEntry(CheckHarness& h, std::int32_t nr, std::int32_t leistungsnr, std::int32_t behandler,
                 std::int32_t datum = kDay) {
  h.db().Insert("termine", {{"nr", nr}, {"datum", datum}, {"leistungsnr", leistungsnr},
                            {"behandler", behandler}, {"von", 0}, {"bis", 10}});
}

bool Exists(CheckHarness& h, std::int32_t nr) {
  return h.db().Scalar("SELECT COUNT(*) FROM termine WHERE nr=" + std::to_string(nr)).ToLongLong() > 0;
}

// Entries are duplicates only when behandler, datum and the family of leistungsnr (100000 range or
// 600000 range) all agree. Entry 506, an appointment, takes no part.
TEST(Holidays, OneEntryPerPersonAndDayIsFine) {
  CheckHarness h(35);
  AddDayEntry(h, 500, 100000, 2);
  AddDayEntry(h, 501, 100003, 3);           // same day, another person
  AddDayEntry(h, 502, 100002, 2, kDay + 1);  // same person, another day
  AddDayEntry(h, 503, 600000, 2);           // the other family of day entries
  AddDayEntry(h, 504, 600001, 2);           // a kind that may stand twice
  AddDayEntry(h, 505, 600000, 2, kDay + 1);
  AddDayEntry(h, 506, 5, 2);                // an appointment
  clsTestHolidays t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

// Behandler 2 has 500 and 501 on one day, so 500 goes. Behandler 4 has 510, 511 and 512, so 510
// and 511 go. The count is 3, and 511 (600000) is listed before 510 (600003).
TEST(Holidays, TheEntryWithTheHighestNumberStays) {
  CheckHarness h(35);
  AddDayEntry(h, 500, 100000, 2);
  AddDayEntry(h, 501, 100003, 2);
  AddDayEntry(h, 510, 600003, 4);
  AddDayEntry(h, 511, 600000, 4);
  AddDayEntry(h, 512, 600002, 4);
  clsTestHolidays t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"3 doppelt gezählte Datensätz(e) gefunden", "",
                   "nr=500; datum=15.03.2024; leistungsnr=100000; behandler=2;",
                   "nr=511; datum=15.03.2024; leistungsnr=600000; behandler=4;",
                   "nr=510; datum=15.03.2024; leistungsnr=600003; behandler=4;"}));

  // The repair deletes exactly the listed rows, so a second run finds nothing.
  h.Repair(t);
  EXPECT_EQ(h.ReportLines().size(), 5u);  // the repair writes nothing
  EXPECT_FALSE(Exists(h, 500));
  EXPECT_TRUE(Exists(h, 501));
  EXPECT_FALSE(Exists(h, 510));
  EXPECT_FALSE(Exists(h, 511));
  EXPECT_TRUE(Exists(h, 512));
  EXPECT_EQ(h.Run(t), trOk);
}

// A NULL date makes the check throw rather than report.
TEST(Holidays, NullDayIsAnError) {
  CheckHarness h(35);
  h.db().Exec("INSERT INTO termine (nr, datum, leistungsnr, behandler) VALUES (1, NULL, 100000, 2)");
  clsTestHolidays t;
  try {
    h.Run(t);
    FAIL() << "no error";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, runtime::kErrInvalidUseOfNull);
  }
}

// typ 1 marks person 5 as an employee, so its 600001 and 600004 entries are not orphaned.
TEST(OrphanHolidays, EntriesOfEmployeesAreFine) {
  CheckHarness h(35);
  h.db().Insert("person", {{"id", 5}, {"typ", 1}, {"kuerzel", "MA"}});
  AddDayEntry(h, 1, 600001, 5);
  AddDayEntry(h, 2, 600004, 5);
  AddDayEntry(h, 3, 100000, 9);  // practitioner day entry: not an employee holiday
  clsTestOrphanHolidays t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

// The check reports 2, 3 and 7, so the count is 3. The repair also removes 4, so four entries go.
// Entry 7 has no date, von or bis; its fields print empty and its date prints as 30.12.1899.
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
  h.db().Exec("INSERT INTO termine (nr, leistungsnr, behandler) VALUES (7, 600000, 9)");
  clsTestOrphanHolidays t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines lines = h.ReportLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "3 ungültige/verwaiste Einträge gefunden.");
  EXPECT_EQ(lines[1], "");
  Lines rows(lines.begin() + 2, lines.end());
  // The row order is not fixed, so the rows are sorted. Each row keeps its nine leading spaces.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Lines{"         nr=2; datum=45366 (15.03.2024) leist=600002 beh=9 von=0, bis=10 ",
                         "         nr=3; datum=45366 (15.03.2024) leist=600004 beh=6 von=0, bis=10 ",
                         "         nr=7; datum= (30.12.1899) leist=600000 beh=9 von=, bis= "}));

  h.Repair(t);
  // The repair's summary is the last report line.
  EXPECT_EQ(h.ReportLines().back(), "Es wurden 4 verwaiste Datensätze entfernt");
  for (std::int32_t nr : {2, 3, 4, 7}) EXPECT_FALSE(Exists(h, nr)) << nr;
  for (std::int32_t nr : {1, 5, 6}) EXPECT_TRUE(Exists(h, nr)) << nr;
}

}  // namespace
}  // namespace solvik3
