/*
 * Tests the day-number conversions at both range ends, at known days and across a full round trip.
 */
#include "runtime/day_number.h"

#include <gtest/gtest.h>

#include "runtime/testing/error_of.h"

namespace runtime {
namespace {

using testing::ErrorOf;

TEST(DayNumbers, BothEndsAndKnownDays) {
  EXPECT_EQ(DayNumberFromDate(1899, 12, 30), 0);
  // Day 1 is 31 December 1899, so 1 January 1900 is day 2.
  EXPECT_EQ(DayNumberFromDate(1900, 1, 1), 2);
  EXPECT_EQ(DayNumberFromDate(1995, 1, 1), 34700);
  EXPECT_EQ(DayNumberFromDate(1000, 1, 1), kFirstDayNumber);
  EXPECT_EQ(DayNumberFromDate(9999, 12, 31), kLastDayNumber);
  EXPECT_EQ(DateFromDayNumber(kFirstDayNumber), (CivilDate{1000, 1, 1}));
  EXPECT_EQ(DateFromDayNumber(kLastDayNumber), (CivilDate{9999, 12, 31}));
  EXPECT_EQ(DateFromDayNumber(-1), (CivilDate{1899, 12, 29}));
  // 1900 is not a leap year, so day 60 is 28 February.
  EXPECT_EQ(DateFromDayNumber(60), (CivilDate{1900, 2, 28}));
  EXPECT_EQ(ErrorOf([] { (void)DateFromDayNumber(kLastDayNumber + 1); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { (void)DayNumberFromDate(2023, 2, 29); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { (void)DayNumberFromDate(999, 12, 31); }), kErrInvalidCall);
  // A step of 997 visits dates in many months and years across the whole range, and each must
  // convert back to the same number.
  for (std::int32_t n = kFirstDayNumber; n <= kLastDayNumber; n += 997) {
    auto c = DateFromDayNumber(n);
    ASSERT_EQ(DayNumberFromDate(c.year, c.month, c.day), n);
  }
}

}  // namespace
}  // namespace runtime
