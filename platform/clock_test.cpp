#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/day_number.h"

namespace platform {
namespace {

TEST(ClockTest, TodayIsTheWholeDayOfTheSerial) {
  struct Case {
    double serial;
    double today;
  };
  // Before 30.12.1899 the fraction still counts forward from midnight: -1.25 is 29.12.1899.
  for (const Case& c : {Case{45000.75, 45000}, Case{0.5, 0}, Case{-1.25, -1}, Case{-2.0, -2}}) {
    FixedClock clock(c.serial);
    EXPECT_EQ(clock.Today(), c.today) << c.serial;
  }
}

TEST(ClockTest, SystemClockIsLocalTodayInWholeSeconds) {
  auto clock = MakeSystemClock();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  double expectedDay =
      runtime::DayNumberFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  double now = clock->Now();
  // Around midnight the two readings may fall on different days.
  if (local.tm_hour == 23 && local.tm_min == 59) GTEST_SKIP();
  EXPECT_EQ(clock->Today(), expectedDay);
  double seconds = (now - std::trunc(now)) * 86400.0;
  EXPECT_NEAR(seconds, std::round(seconds), 1e-6);
}

}  // namespace
}  // namespace platform
