#pragma once
// The scheduling-database builder: creates a scheduling database as an SQLite file in the
// declared-type convention of the data layer, either empty (for tests, which then insert just
// the rows that show a fault) or filled with realistic data from a seed (demo, benchmarks).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/variant.h"

struct sqlite3;

namespace dbgen {

struct Options {
  std::string out;                  // file to create (replaced when it exists)
  std::uint32_t seed = 1;
  std::int32_t appointments = 20000;
  std::int32_t version = 35;        // praxis.version
  bool faults = false;              // seed one finding for each check of the catalogue
  bool empty = false;               // schema only (plus the praxis row)
};

// Creates the database file described by `options`. Throws runtime::AppError on failure.
void Generate(const Options& options);

// The clean schema (CREATE TABLE / CREATE INDEX statements) for a database version, with the
// column-property rows that a clean database carries.
std::vector<std::string> SchemaStatements(std::int32_t version);

// A small database for a test: the full empty schema plus one praxis row with `version`
// (no praxis row when version is std::nullopt-like -1 and withPraxisRow is false).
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
  // defaults.
  void Insert(const std::string& table, const Row& row);
  void Exec(const std::string& sql);
  // Single value of a query (Null when no row), for assertions on the data after a repair.
  runtime::Variant Scalar(const std::string& sql);

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace dbgen
