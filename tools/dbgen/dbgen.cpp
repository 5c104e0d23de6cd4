/*
 * Validates the options and then builds a scheduling database as an SQLite file. BuildFile creates
 * the tables and either fills them or writes only the praxis row. It then adds the indexes,
 * commits, stamps the application id, counts a Summary and hands the open file to a sink. Generate
 * builds into "<out>.tmp" and renames that over the target, and replaces an existing target only
 * when IsOwnOrEmptyFile accepts it. For a server database the same file is built in the temporary
 * folder, copied by the sink and then removed. Fixture opens a fresh file with the clean schema
 * and inserts test rows through bound parameters.
 */
#include "tools/dbgen/dbgen.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "tools/dbgen/model.h"
#include "tools/dbgen/schema.h"
#include "tools/dbgen/server.h"
#include "tools/dbgen/sqlite_db.h"

namespace dbgen {

namespace {

namespace fs = std::filesystem;
using detail::Database;
using detail::Statement;

// Source name carried by every AppError this file throws.
constexpr const char* kSource = "kalivo-dbgen";

// Written into the header of every file the builder makes ("KLVD"), so that it replaces its
// own files and nothing else.
constexpr std::uint32_t kApplicationId = 0x4B4C5644u;

// Every refusal of options or names goes through here as kErrInvalidCall; [[noreturn]] lets
// callers use it like a throw statement.
[[noreturn]] void Invalid(const std::string& text) {
  throw runtime::AppError(runtime::kErrInvalidCall, text, kSource);
}

// The checks run in this order, so the first failing rule names the error. Both bounds of each
// range are inclusive: 0 and kMaxAppointments appointments pass, as do versions 1 and 99.
void Validate(const Options& o) {
  if (o.out.empty() && o.odbc.empty()) Invalid("Es ist keine Ausgabedatei angegeben.");
  if (!o.out.empty() && !o.odbc.empty())
    Invalid("Es ist eine Ausgabedatei oder eine Serverdatenbank anzugeben, nicht beides.");
  if (o.appointments < 0 || o.appointments > kMaxAppointments) {
    Invalid("Die Zahl der Termine muss zwischen 0 und " + std::to_string(kMaxAppointments) +
            " liegen (angegeben: " + std::to_string(o.appointments) + ").");
  }
  if (o.version < 1 || o.version > 99) {
    Invalid("Die Datenbankversion muss zwischen 1 und 99 liegen (angegeben: " +
            std::to_string(o.version) + ").");
  }
  if (o.empty && o.faults) Invalid("Eine leere Datenbank kann keine eingebauten Fehler enthalten.");
  // A today of 0 skips the range check, because BuildFile then substitutes its fixed reference
  // day.
  if (o.today != 0 && (o.today < runtime::DayNumberFromDate(2005, 1, 1) ||
                       o.today > runtime::DayNumberFromDate(2199, 12, 31))) {
    Invalid("Der Stichtag muss zwischen dem 01.01.2005 und dem 31.12.2199 liegen.");
  }
}

// A zero-length file counts as replaceable. A file shorter than 72 bytes fails the read and is
// refused. Otherwise the first 16 bytes must equal the SQLite header string, and the big-endian
// 32-bit value at offset 68 must equal kApplicationId; SQLite keeps application_id at that offset.
bool IsOwnOrEmptyFile(const std::string& path) {
  std::error_code ec;
  // file_size sets ec for a missing or unreadable path, so such a path is not taken for an empty
  // file.
  if (fs::file_size(path, ec) == 0 && !ec) return true;
  std::ifstream in(path, std::ios::binary);
  unsigned char header[72] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
  if (std::string_view(reinterpret_cast<const char*>(header), 16) !=
      std::string_view(kMagic, sizeof kMagic)) {
    return false;
  }
  // Bytes 68..71 are read most significant first, so the bytes 4B 4C 56 44 give 0x4B4C5644.
  const std::uint32_t id = (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
                           (std::uint32_t{header[70]} << 8) | std::uint32_t{header[71]};
  return id == kApplicationId;
}

// Removes the database and the side files SQLite may leave beside it (rollback journal, WAL,
// shared memory). Errors go into ec and are ignored, so absent files are no problem.
void RemoveDatabaseFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ec);
}

// Creates the tables only; BuildFile adds the indexes after the rows, so the inserts run without
// index upkeep.
void CreateTables(Database& db, const std::vector<detail::TableDef>& tables) {
  for (const std::string& sql : detail::CreateTableStatements(tables)) db.Exec(sql);
}

void CreateIndexes(Database& db, const std::vector<detail::TableDef>& tables) {
  for (const std::string& sql : detail::CreateIndexStatements(tables)) db.Exec(sql);
}

// One praxis row with the version, the frame start and end, and an empty name; used by empty
// builds and by fixtures.
void InsertPraxisRow(Database& db, std::int32_t version) {
  Statement(db, "INSERT INTO praxis (version, anfang, ende, name) VALUES (?1, ?2, ?3, '')")
      .Run(version, kFrameStart, kFrameEnd);
}

void MarkAsOwn(Database& db) {
  db.Exec("PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(kApplicationId)));
}

// One pass over termine splits the rows by leistungsnr: below 90000 counts as appointments,
// exactly 90000 as shifts, above as other entries. MIN and MAX of datum look at appointments only
// and give the first and last day.
Summary Count(Database& db, std::int32_t faults) {
  Summary s;
  Statement termine(db,
                    "SELECT COUNT(CASE WHEN leistungsnr < 90000 THEN 1 END), "
                    "COUNT(CASE WHEN leistungsnr = 90000 THEN 1 END), "
                    "COUNT(CASE WHEN leistungsnr > 90000 THEN 1 END), "
                    "MIN(CASE WHEN leistungsnr < 90000 THEN datum END), "
                    "MAX(CASE WHEN leistungsnr < 90000 THEN datum END) FROM termine");
  // An aggregate query without GROUP BY yields exactly one row; if Step fails anyway, the zero
  // defaults of Summary stay.
  if (termine.Step()) {
    s.appointments = termine.Int(0);
    s.shifts = termine.Int(1);
    s.otherEntries = termine.Int(2);
    s.firstDay = static_cast<std::int32_t>(termine.Int(3));
    s.lastDay = static_cast<std::int32_t>(termine.Int(4));
  }
  s.patients = db.ScalarInt("SELECT COUNT(*) FROM patient");
  s.practitioners =
      static_cast<std::int32_t>(db.ScalarInt("SELECT COUNT(*) FROM person WHERE typ = 0"));
  s.employees =
      static_cast<std::int32_t>(db.ScalarInt("SELECT COUNT(*) FROM person WHERE typ = 1"));
  s.rooms = static_cast<std::int32_t>(db.ScalarInt("SELECT COUNT(*) FROM raum"));
  s.services = static_cast<std::int32_t>(db.ScalarInt("SELECT COUNT(*) FROM leistung"));
  s.journal = db.ScalarInt("SELECT COUNT(*) FROM journal");
  s.bookings = db.ScalarInt("SELECT COUNT(*) FROM bdebuchung");
  s.faults = faults;
  return s;
}

// Accepts letters, digits and underscores, but no leading digit: "termine" passes, while "1a" and
// "nr) VALUES" are refused. Insert splices the names it accepts directly into its SQL text. The
// casts to unsigned char keep negative chars away from isalnum and isdigit.
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return !std::isdigit(static_cast<unsigned char>(name.front()));
}

// Builds the database file at `path` (which must not exist); `sink` gets the open file and its
// tables before it is closed.
template <class Sink>
void BuildFile(const Options& options, const std::string& path, Summary* summary, Sink sink) {
  // The fixed reference day makes the output depend only on the seed and the other options.
  const std::int32_t today =
      options.today != 0 ? options.today : runtime::DayNumberFromDate(2026, 12, 14);
  Database db(path);
  // Journal, syncs and a cache of 65536 KiB (64 MiB, since a negative cache_size counts KiB) are
  // set for speed. The file is a temporary one that replaces the target only after success, so a
  // crash loses nothing the target held.
  db.Exec("PRAGMA journal_mode = OFF");
  db.Exec("PRAGMA synchronous = OFF");
  db.Exec("PRAGMA cache_size = -65536");
  // Schema, rows and indexes go into one transaction.
  db.Exec("BEGIN");
  auto tables = detail::Tables(options.version);
  // Schema faults change the table definitions before anything is created, so both the tables and
  // the later indexes follow the altered definitions.
  if (options.faults) detail::ApplySchemaFaults(tables);
  CreateTables(db, tables);
  std::int32_t faults = 0;
  // The empty build writes only the praxis row. Otherwise GenerateData returns the Practice that
  // SeedFaults needs, and faults stays 0 unless faults were asked for.
  if (options.empty) {
    InsertPraxisRow(db, options.version);
  } else {
    detail::Practice practice =
        detail::GenerateData(db, options.seed, options.appointments, options.version, today);
    if (options.faults) faults = detail::SeedFaults(db, practice);
  }
  // Indexes come after the rows, so each one is built once over the finished data.
  CreateIndexes(db, tables);
  db.Exec("COMMIT");
  // Stamped after COMMIT; the application id is what lets a later run replace this file.
  MarkAsOwn(db);
  // Counted from the written file itself, so the summary shows what the database holds, seeded
  // fault rows included.
  if (summary != nullptr) *summary = Count(db, faults);
  // The sink runs while db is still open; the file closes when db leaves scope at the end of this
  // function.
  sink(db, tables);
}

// The rows go through a file of their own in the temporary folder, so that a server database
// gets exactly what a file of the same options holds.
void GenerateOnServer(const Options& options, Summary* summary) {
  // mkstemp replaces the six X with unique characters and creates the file. The file only reserves
  // the name: it is closed and removed with its side files, so BuildFile starts on a path with no
  // file.
  std::string temp = (fs::temp_directory_path() / "kalivo-dbgen-XXXXXX").string();
  const int fd = mkstemp(temp.data());
  if (fd < 0)
    throw runtime::AppError(runtime::kErrPathFileAccess,
                            "Im temporären Ordner kann keine Datei angelegt werden.", kSource);
  close(fd);
  RemoveDatabaseFiles(temp);
  try {
    // The sink copies the tables and rows of the finished file to the server given by
    // options.odbc.
    BuildFile(options, temp, summary, [&](Database& db, const std::vector<detail::TableDef>& t) {
      detail::CopyToServer(db, t, options.odbc);
    });
  } catch (...) {
    RemoveDatabaseFiles(temp);
    throw;
  }
  RemoveDatabaseFiles(temp);
}

}  // namespace

void Generate(const Options& options) { Generate(options, nullptr); }

// Options are always validated first; the server path skips all output-file checks.
void Generate(const Options& options, Summary* summary) {
  Validate(options);
  if (!options.odbc.empty()) {
    GenerateOnServer(options, summary);
    return;
  }
  std::error_code ec;
  // The path is made absolute first, so a bare name such as "x.db" is checked against the current
  // folder.
  const fs::path folder = fs::absolute(fs::path(options.out), ec).parent_path();
  if (!fs::is_directory(folder, ec)) {
    throw runtime::AppError(
        runtime::kErrPathNotFound,
        "Der Ordner '" + folder.string() + "' für die Ausgabedatei existiert nicht.", kSource);
  }
  if (fs::is_directory(options.out, ec))
    Invalid("'" + options.out + "' ist ein Ordner, keine Datei.");
  // An existing target is replaced only when it is empty or carries this builder's application id.
  if (fs::exists(options.out, ec) && !IsOwnOrEmptyFile(options.out)) {
    Invalid("Die Datei '" + options.out +
            "' besteht bereits und wurde nicht von kalivo-dbgen erzeugt; sie wird nicht "
            "überschrieben.");
  }
  // Built beside the target and renamed at the end: a failure leaves the target as it was.
  const std::string temp = options.out + ".tmp";
  // Clears the leftovers of an earlier interrupted run.
  RemoveDatabaseFiles(temp);
  try {
    BuildFile(options, temp, summary, [](Database&, const std::vector<detail::TableDef>&) {});
    // rename replaces an existing target file; only after it succeeds does the target hold the new
    // database.
    fs::rename(temp, options.out, ec);
    if (ec) {
      throw runtime::AppError(
          runtime::kErrPathFileAccess,
          "Die Datei '" + options.out + "' kann nicht geschrieben werden: " + ec.message(),
          kSource);
    }
  } catch (...) {
    // Removes the temporary files whether the build or the rename failed, so no ".tmp" file is
    // left behind.
    RemoveDatabaseFiles(temp);
    throw;
  }
}

// Unlike Generate, the fixture replaces whatever file is at path, with no ownership check, and
// keeps SQLite's default journal.
Fixture::Fixture(std::string path, std::int32_t version, bool withPraxisRow)
    : path_(std::move(path)) {
  RemoveDatabaseFiles(path_);
  db_ = std::make_unique<Database>(path_);
  // A test database needs no protection against a power failure; without the syncs each
  // insert of a test costs microseconds instead of milliseconds.
  Exec("PRAGMA synchronous = OFF");
  Exec("BEGIN");
  // The same clean statements SchemaStatements gives to any caller, all run inside one transaction
  // with the praxis row and the id stamp.
  for (const std::string& sql : SchemaStatements(version)) Exec(sql);
  if (withPraxisRow) InsertPraxisRow(*db_, version);
  MarkAsOwn(*db_);
  Exec("COMMIT");
}

Fixture::~Fixture() = default;

std::string Fixture::ConnectionString() const {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path_;
}

// Table and column names are checked and spliced into the SQL; values are only bound. For example
// {{"nr",1},{"komm",""}} on termine gives "INSERT INTO termine (nr, komm) VALUES (?1, ?2)" with 1
// and "" bound. An empty row gives "INSERT INTO termine DEFAULT VALUES".
void Fixture::Insert(const std::string& table, const Row& row) {
  if (!IsIdentifier(table)) Invalid("Ungültiger Tabellenname '" + table + "'.");
  std::string columns;
  std::string values;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (!IsIdentifier(row[i].first)) Invalid("Ungültiger Spaltenname '" + row[i].first + "'.");
    if (i > 0) {
      columns += ", ";
      values += ", ";
    }
    columns += row[i].first;
    values += "?" + std::to_string(i + 1);
  }
  Statement st(*db_, row.empty()
                         ? "INSERT INTO " + table + " DEFAULT VALUES"
                         : "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
  for (std::size_t i = 0; i < row.size(); ++i) st.Bind(static_cast<int>(i + 1), row[i].second);
  // Runs the statement; any database error surfaces from Statement.
  st.Finish();
}

void Fixture::Exec(const std::string& sql) { db_->Exec(sql); }

runtime::Variant Fixture::Scalar(const std::string& sql) { return db_->Scalar(sql); }

}  // namespace dbgen
