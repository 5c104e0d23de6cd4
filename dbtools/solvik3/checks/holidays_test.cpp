/*
 * Tests for the duplicate day-entry check: per person and day within one family of day entries,
 * the entry with the highest number stays and the rest are reported, then deleted by the repair.
 * They also check that the file database order returns the rows of the order the check was written
 * with, and that a Null day makes the run fail.
 */
#include "dbtools/solvik3/checks/holidays.h"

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
using day_entry_test::kDay;
using testing::CatchAppError;
using testing::CaughtError;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// Nothing is reported: each person and day has one entry per family, 504 is of a kind neither
// family lists, and 506 is a plain appointment, so neither is ever read.
TEST(Holidays, OneEntryPerPersonAndDayIsFine) {
  CheckHarness h(35);
  AddDayEntry(h, 500, 100000, 2);
  AddDayEntry(h, 501, 100003, 3);            // same day, another person
  AddDayEntry(h, 502, 100002, 2, kDay + 1);  // same person, another day
  AddDayEntry(h, 503, 600000, 2);            // the other family of day entries
  AddDayEntry(h, 504, 600001, 2);            // a kind that may stand twice
  AddDayEntry(h, 505, 600000, 2, kDay + 1);
  AddDayEntry(h, 506, 5, 2);  // an appointment
  clsTestHolidays t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

// Person 2 has 500 and 501 in the first family; read by number descending, 501 comes first and
// stays, so 500 is surplus. Person 4 has 510, 511 and 512 in the second; 512 stays and 511, then
// 510, are listed. That makes three in all.
TEST(Holidays, TheEntryWithTheHighestNumberStays) {
  CheckHarness h(35);
  AddDayEntry(h, 500, 100000, 2);
  AddDayEntry(h, 501, 100003, 2);
  AddDayEntry(h, 510, 600003, 4);
  AddDayEntry(h, 511, 600000, 4);
  AddDayEntry(h, 512, 600002, 4);
  clsTestHolidays t;
  EXPECT_EQ(h.Run(t), trWarning);
  // The empty second line comes from the line break that starts the listing. The first family is
  // read first, so 500 comes before 511.
  EXPECT_EQ(h.ReportLines(), (Lines{"3 doppelt gezählte Datensätz(e) gefunden", "",
                                    "nr=500; datum=15.03.2024; leistungsnr=100000; behandler=2;",
                                    "nr=511; datum=15.03.2024; leistungsnr=600000; behandler=4;",
                                    "nr=510; datum=15.03.2024; leistungsnr=600003; behandler=4;"}));

  h.Repair(t);
  // The repair returns without logging, so the report still holds the five lines of the check.
  EXPECT_EQ(h.ReportLines().size(), 5u);  // the repair writes nothing
  EXPECT_FALSE(Exists(h, 500));
  EXPECT_TRUE(Exists(h, 501));
  EXPECT_FALSE(Exists(h, 510));
  EXPECT_FALSE(Exists(h, 511));
  EXPECT_TRUE(Exists(h, 512));
  EXPECT_EQ(h.Run(t), trOk);
}

// Rows with equal number, day and person, and rows with Null number, day or person, must come back
// identical and in the same order under both statements. Eleven of the twelve rows are day
// entries; the row with service number 5 is not selected.
TEST(Holidays, FileDatabaseOrderGivesTheRowsOfTheWrittenOrder) {
  CheckHarness h(35);
  // Inserted out of day order, with ties the written order cannot tell apart: the same number,
  // day and person twice, in other rooms and at other starts, and rows equal in all of these.
  const char* const rows[] = {
      "(7, 45370, 2, 100000, 1, 10)",  "(7, 45370, 2, 100002, 0, 30)",
      "(7, 45370, 2, 100003, 0, 20)",  "(7, 45370, 2, 100000, 0, 20)",
      "(8, 45365, 1, 100002, 3, 5)",   "(9, 45365, 1, 100000, NULL, 5)",
      "(8, 45365, 1, 100003, 2, 5)",   "(NULL, 45365, 1, 100000, 2, 5)",
      "(5, NULL, 4, 100002, 1, 1)",    "(6, 45365, NULL, 100003, 1, 1)",
      "(6, 45365, NULL, 100000, 1, 0)", "(4, 45366, 2, 5, 1, 1)",
  };
  for (const char* values : rows)
    h.db().Exec(std::string("INSERT INTO termine (nr, datum, behandler, leistungsnr, zimmer, von) "
                            "VALUES ") +
                values);
  const char* where = "WHERE leistungsnr IN (100000,100002,100003) ";
  const std::vector<std::string> asWritten = h.AllRows(clsTestHolidays::Sql(where, false));
  EXPECT_EQ(h.AllRows(clsTestHolidays::Sql(where, true)), asWritten);
  EXPECT_EQ(asWritten.size(), 11u);
}

// Reading a Null day with ToLong throws, and the run passes that error on with its number.
TEST(Holidays, NullDayIsAnError) {
  CheckHarness h(35);
  h.db().Exec(
      "INSERT INTO termine (nr, datum, leistungsnr, behandler) VALUES (1, NULL, 100000, 2)");
  clsTestHolidays t;
  const CaughtError caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
}

}  // namespace
}  // namespace solvik3
