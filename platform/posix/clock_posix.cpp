// The system clock on the C library's local time (the time zone of TZ or /etc/localtime).

#include <time.h>

#include <algorithm>
#include <ctime>

#include "platform/clock.h"
#include "runtime/day_number.h"

namespace platform {

namespace {

class SystemClock : public Clock {
 public:
  // Whole seconds, as the classic Now() has them, so that a time formatted twice within one
  // second reads the same.
  double Now() const override {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    double day = runtime::DayNumberFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second (tm_sec 60) is folded onto the last second of the day.
    int seconds = local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
    return day + seconds / 86400.0;
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

Clock& Clock::Default() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
