// Random source and calendar of the generated practice.

#include <cstdio>

#include "runtime/day_number.h"
#include "tools/dbgen/model.h"

namespace dbgen::detail {

namespace {

// Advances state by a fixed odd increment and scrambles the result with shifts and multiplies;
// successive calls on one state give well-spread, repeatable values.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Easter Sunday (anonymous Gregorian computus).
std::int32_t EasterSunday(int year) {
  const int a = year % 19;
  const int b = year / 100;
  const int c = year % 100;
  const int d = b / 4;
  const int e = b % 4;
  const int f = (b + 8) / 25;
  const int g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4;
  const int k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31;
  const int day = ((h + l - 7 * m + 114) % 31) + 1;
  return runtime::DayNumberFromDate(year, month, day);
}

}  // namespace

// Fills every word of s_ from successive SplitMix outputs of the seed, so equal seeds yield equal
// sequences.
Rng::Rng(std::uint64_t seed) {
  std::uint64_t state = seed;
  for (auto& s : s_) s = SplitMix(state);
}

std::uint64_t Rng::Next() {
  // Output is derived from s_[1] before the state is updated, then the four words are mixed with
  // xors, a shift and a rotation.
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

std::uint32_t Rng::Below(std::uint32_t n) {
  // Maps the upper 32 bits onto [0, n) by multiplying and keeping the high half: x * n / 2^32, so
  // for n = 10 every result is 0 to 9.
  return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
}

std::int32_t Rng::Between(std::int32_t lo, std::int32_t hi) {
  // Inclusive on both ends: Between(3, 5) draws Below(3) and adds 3.
  return lo + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
}

// perMille 250 is true about a quarter of the time; 0 is never true and 1000 or more is always
// true.
bool Rng::Chance(std::uint32_t perMille) { return Below(1000) < perMille; }

// The first two SplitMix calls only advance the state; just the last call's output is returned.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  std::uint64_t state = a * 0xD1B54A32D192ED03ull ^ b;
  SplitMix(state);
  state ^= c * 0x8CB92BA72F3D8DD7ull;
  SplitMix(state);
  state ^= d;
  return SplitMix(state);
}

int Weekday(std::int32_t day) {
  // Day 0 (30.12.1899) was a Saturday.
  return static_cast<int>(((day % 7) + 7 + 5) % 7);
}

bool IsWorkday(std::int32_t day) {
  if (Weekday(day) >= 5) return false;
  const runtime::CivilDate date = runtime::DateFromDayNumber(day);
  if (date.month == 1 && date.day == 1) return false;
  if (date.month == 5 && date.day == 1) return false;
  if (date.month == 10 && date.day == 3) return false;
  // Besides the statutory days, 24 and 31 December are also treated as days off.
  if (date.month == 12 && (date.day == 24 || date.day == 25 || date.day == 26 || date.day == 31)) {
    return false;
  }
  // Worked example for 2026: a = 12, h = 12, l = 2, m = 0, so month = 128 / 31 = 4 and day = 128 %
  // 31 + 1 = 5, Easter Sunday on 5 April.
  const std::int32_t easter = EasterSunday(date.year);
  for (int offset : {-2, 1, 39, 50}) {  // Good Friday, Easter Monday, Ascension, Whit Monday
    if (day == easter + offset) return false;
  }
  return true;
}

std::int32_t YearMonth(std::int32_t day) {
  const runtime::CivilDate date = runtime::DateFromDayNumber(day);
  // Year and month packed as one number: 14.12.2026 gives 202612.
  return date.year * 100 + date.month;
}

std::string MinuteTime(std::int32_t minutes) {
  char buffer[8];
  // The hour is taken modulo 100 so it never exceeds two digits and the text fits the buffer: 545
  // minutes gives "09:05".
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
  return buffer;
}

// A slot is five minutes long: slot 108 gives 540 minutes, "09:00".
std::string SlotTime(std::int32_t slot) { return MinuteTime(slot * 5); }

}  // namespace dbgen::detail
