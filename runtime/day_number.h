#pragma once
// Day numbers: whole days counted from 30 December 1899 (day 0), the calendar the scheduling
// database stores in its date columns. Valid from 1 January 1000 (the sentinel of "no date")
// to 31 December 9999.

#include <cstdint>

namespace runtime {

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

inline constexpr std::int32_t kFirstDayNumber = -328716;  // 1 January 1000
inline constexpr std::int32_t kLastDayNumber = 2958465;   // 31 December 9999

// Proleptic Gregorian calendar. Throws AppError 5 for a date that does not exist or lies
// outside the range above.
std::int32_t DayNumberFromDate(int year, int month, int day);
// Throws AppError 5 outside kFirstDayNumber..kLastDayNumber.
CivilDate DateFromDayNumber(std::int32_t dayNumber);
// True for a calendar date that exists in the range above.
bool IsValidDate(int year, int month, int day);

}  // namespace runtime
