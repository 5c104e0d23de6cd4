/*
 * Tests clsTestAppointmentHistory. A parameterised table pins the lower limit at day 34700 and the
 * upper limit at today plus five calendar years, including the leap-day fallback, and shows that
 * rows with leistungsnr 90000 or above are never reported. Two further tests check the listing
 * format with NULL text columns and the indentation reset, and that an empty table gives trOk with
 * no output.
 */
#include "dbtools/solvik3/checks/appointment_history.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

struct HistoryCase {
  const char* label;
  // The date the harness reports as today, from which the upper limit is derived.
  int year, month, day;  // today
  std::int32_t datum;
  std::int32_t leistungsnr;
  bool reported;
};

class HistoryLimits : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryLimits, ReportsDaysOutsideTheLimits) {
  const HistoryCase& c = GetParam();
  CheckHarness h;
  h.SetToday(c.year, c.month, c.day);
  AddAppointment(h.db(), {{"nr", 1}, {"datum", c.datum}, {"leistungsnr", c.leistungsnr}});
  clsTestAppointmentHistory t;
  EXPECT_EQ(h.Run(t), c.reported ? trWarning : trOk);
  // A reported row produces two lines: the count line and its one entry.
  EXPECT_EQ(h.ReportLines().size(), c.reported ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryLimits,
    ::testing::Values(HistoryCase{"first_day_1995", 2024, 3, 15, 34700, 100, false},
                      HistoryCase{"last_day_1994", 2024, 3, 15, 34699, 100, true},
                      HistoryCase{"today_plus_five_years", 2024, 3, 15, 47192, 100, false},
                      HistoryCase{"the_day_after", 2024, 3, 15, 47193, 100, true},
                      HistoryCase{"shift_entry_long_ago", 2024, 3, 15, 100, 90000, false},
                      HistoryCase{"other_entry_far_ahead", 2024, 3, 15, 60000, 90001, false},
                      // From 29.02.2024 five years reach 28.02.2029.
                      HistoryCase{"leap_day_limit", 2024, 2, 29, 47177, 100, false},
                      HistoryCase{"leap_day_limit_plus_one", 2024, 2, 29, 47178, 100, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(History, ListsEachEntryWithItsDate) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"datum", 34699}});
  // Day 45366 is today and lies inside the limits, so nr 2 is not listed.
  AddAppointment(h.db(), {{"nr", 2}, {"datum", 45366}});
  AddAppointment(h.db(), {{"nr", 3},
                          {"datum", 50000},
                          {"leistungsname", Variant::Null()},
                          {"patientname", Variant::Null()}});
  clsTestAppointmentHistory t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"2 Datensätz(e) gefunden",
             "  nr=1;leistungsname='Kontrolle';datum=34699;datumstr=31.12.1994;patient='Muster'",
             "  nr=3;leistungsname='NULL';datum=50000;datumstr=21.11.2036;patient='NULL'"}));
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(History, EmptyTableIsFine) {
  CheckHarness h;
  clsTestAppointmentHistory t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

}  // namespace
}  // namespace solvik3
