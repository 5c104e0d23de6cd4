#pragma once
// What the data generator and the fault seeder share: the random source, the calendar of the
// practice and the figures of the generated practice.

#include <cstdint>
#include <string>
#include <vector>

namespace dbgen::detail {

class Database;
struct TableDef;

// xoshiro256** seeded through splitmix64: the same seed gives the same data on every platform
// (std::uniform_*_distribution would not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  std::uint64_t Next();
  // Uniform in 0..n-1 (n > 0).
  std::uint32_t Below(std::uint32_t n);
  // Uniform in lo..hi inclusive.
  std::int32_t Between(std::int32_t lo, std::int32_t hi);
  // True with probability perMille / 1000.
  bool Chance(std::uint32_t perMille);

 private:
  std::uint64_t s_[4];
};

// A stateless hash of a few numbers, for decisions that must not depend on generation order.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0);

// Monday = 0 ... Sunday = 6.
int Weekday(std::int32_t day);
// Mondays to Fridays that are no nationwide public holiday, 24 and 31 December.
bool IsWorkday(std::int32_t day);
// Year * 100 + month of a day number.
std::int32_t YearMonth(std::int32_t day);

// "hh:mm" of a time position (five-minute steps from midnight) or of minutes.
std::string SlotTime(std::int32_t slot);
std::string MinuteTime(std::int32_t minutes);

// Service numbers of the calendar entries.
inline constexpr std::int32_t kShift = 90000;
inline constexpr std::int32_t kDayHoliday = 100000;  // U
inline constexpr std::int32_t kDayAbsentI = 100002;  // I
inline constexpr std::int32_t kDayAbsentK = 100003;  // K
inline constexpr std::int32_t kBlockTime = 500000;   // meetings, within the frame time
inline constexpr std::int32_t kStaffHoliday = 600000;
inline constexpr std::int32_t kStaffAbsentI = 600002;
inline constexpr std::int32_t kStaffAbsentK = 600003;

// Internal patient reference in termine.patientnr.
inline std::int32_t PatientRef(std::int32_t patientnr) { return patientnr * 10 + 1; }

// The practice as generated; the fault seeder builds on it.
struct Practice {
  std::int32_t version = 35;
  std::int32_t today = 0;
  std::int32_t practitioners = 0;  // indexes 0..practitioners-1, person ids 1..practitioners
  std::int32_t rooms = 0;          // indexes 0..rooms-1; the last is the meeting room
  std::int32_t patients = 0;       // patientnr kFirstPatientNr .. kFirstPatientNr+patients-1
  std::int32_t firstDay = 0;       // first and last day with appointments (0 without)
  std::int32_t lastDay = 0;
  std::int64_t nextNr = 1;  // next free termine.nr
  std::int64_t nextJournalId = 1;
};

inline constexpr std::int32_t kFirstPatientNr = 10001;

// Fills a database whose tables exist (indexes not yet) with the practice's data.
Practice GenerateData(Database& db, std::uint32_t seed, std::int32_t appointments,
                      std::int32_t version, std::int32_t today);

// Schema changes of a damaged database, applied before the tables are created.
void ApplySchemaFaults(std::vector<TableDef>& tables);
// Seeds one finding for each data check into a generated practice. Returns their number.
std::int32_t SeedFaults(Database& db, Practice& practice);

}  // namespace dbgen::detail
