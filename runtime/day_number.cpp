/*
 * Converts between calendar dates and day numbers counted from 30 December 1899. It shifts
 * Hinnant's day count from 1970 by a fixed epoch offset. Both public conversions reject
 * out-of-range input with AppError 5 before doing any arithmetic.
 */
#include "runtime/day_number.h"

#include "runtime/app_error.h"

namespace runtime {
namespace {

// Days since 1 January 1970 of a civil date (H. Hinnant's algorithm, exact for all years).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day falls at the end. January and February belong
  // to the previous year.
  y -= m <= 2;
  // Subtracting 399 before dividing makes negative years round down to the right 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Works out to -25569. For example, 1 January 1900 gives -25567 from DaysFromCivil, and -25567 -
// (-25569) = 2.
constexpr std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

constexpr bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Month must be 1..12 because it indexes kDays directly; IsValidDate checks the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1000 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::int32_t DayNumberFromDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw AppError(kErrInvalidCall);
  return static_cast<std::int32_t>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
}

CivilDate DateFromDayNumber(std::int32_t dayNumber) {
  // The range check keeps z and the unsigned intermediates within the values the round-trip test
  // covers.
  if (dayNumber < kFirstDayNumber || dayNumber > kLastDayNumber) throw AppError(kErrInvalidCall);
  std::int64_t z = dayNumber + kEpochOffset + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Months 1 and 2 were counted in the March-based year, so they move back to the following civil
  // year.
  return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace runtime
