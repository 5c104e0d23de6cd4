#pragma once
// The scheduling-database builder: creates a scheduling database as an SQLite file in the
// declared-type convention of the data layer, either empty (for tests, which then insert just
// the rows that show a fault) or filled with realistic data from a seed (demo, benchmarks).
//
// Storage conventions of the files it writes: day columns (termine.datum, journal.datum,
// bdebuchung.bdatum, ...) hold whole day numbers counted from 30.12.1899; DATETIME columns hold
// the day serial as a REAL; time positions (von, bis, anfang, ende) count five-minute steps from
// midnight; the Jet column properties live in the data layer's kalivo_column_properties table.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/variant.h"

namespace dbgen {

namespace detail {
class Database;
}

// Frame time of a new database: 07:00 to 19:55 (last bookable five-minute step).
inline constexpr std::int32_t kFrameStart = 84;
inline constexpr std::int32_t kFrameEnd = 239;

struct Options {
  std::string out;  // file to create (replaced when it exists)
  // Instead of a file: the ODBC connection string (or "DSN=...") of an empty PostgreSQL
  // database that gets the same tables and rows (see server.h).
  std::string odbc;
  std::uint32_t seed = 1;
  std::int32_t appointments = 20000;
  std::int32_t version = 35;  // praxis.version
  bool faults = false;        // seed one finding for each check of the catalogue
  bool empty = false;         // schema only (plus the praxis row)
  // The day the data treats as today (day number): appointments before it are past, a few
  // on it are waiting. 0 takes the fixed reference day 14.12.2026, so that a seed always gives
  // the same file.
  std::int32_t today = 0;
};

// Largest accepted Options::appointments.
inline constexpr std::int32_t kMaxAppointments = 10'000'000;

// What Generate wrote.
struct Summary {
  std::int64_t appointments = 0;  // termine rows with leistungsnr < 90000
  std::int64_t shifts = 0;        // leistungsnr 90000
  std::int64_t otherEntries = 0;  // leistungsnr above 90000 (day entries, meetings)
  std::int64_t patients = 0;
  std::int32_t practitioners = 0;
  std::int32_t employees = 0;
  std::int32_t rooms = 0;
  std::int32_t services = 0;
  std::int64_t journal = 0;
  std::int64_t bookings = 0;  // bdebuchung
  std::int32_t faults = 0;    // seeded findings
  std::int32_t firstDay = 0;  // day numbers of the first and last appointment (0 without)
  std::int32_t lastDay = 0;
};

// Creates the database file described by `options`. Throws runtime::AppError on failure; the
// file named by `out` is then left as it was. An existing file is replaced only when this
// builder made it (or it is empty), so a practice's database is never overwritten by mistake.
void Generate(const Options& options);
void Generate(const Options& options, Summary* summary);

// The clean schema (CREATE TABLE / CREATE INDEX statements) for a database version, with the
// column-property rows that a clean database carries.
std::vector<std::string> SchemaStatements(std::int32_t version);

// The program kalivo-dbgen: parses `args` (without the program name), writes the summary line
// or the help text to `out` and German error messages to `err`. Returns the exit code: 0 done,
// 1 the database could not be written, 2 wrong command line.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A small database for a test: the full empty schema of `version` plus, when `withPraxisRow`,
// one praxis row with that version and the frame time kFrameStart..kFrameEnd. An existing file
// at `path` is replaced; the file stays when the fixture ends (the caller owns the path).
class Fixture {
 public:
  explicit Fixture(std::string path, std::int32_t version = 35, bool withPraxisRow = true);
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  const std::string& Path() const { return path_; }
  // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>"
  std::string ConnectionString() const;

  using Row = std::vector<std::pair<std::string, runtime::Variant>>;
  // INSERT INTO table (columns...) VALUES (bound values...). Columns not named take their
  // defaults. Values: Null/Empty as NULL, Boolean as 1/0, dates as their day serial.
  void Insert(const std::string& table, const Row& row);
  void Exec(const std::string& sql);
  // Single value of a query (Null when no row), for assertions on the data after a repair.
  // Whole numbers come back as Long (LongLong beyond 32 bits), REAL as Double, text as String.
  runtime::Variant Scalar(const std::string& sql);

 private:
  std::string path_;
  std::unique_ptr<detail::Database> db_;
};

}  // namespace dbgen
