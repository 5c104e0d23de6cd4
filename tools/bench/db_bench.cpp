// Reading speed of forward-only recordsets against a plain sqlite3_step loop over the same
// statement, and the peak memory of the recordset read for two table sizes.
//
//   db_bench [--dir FOLDER] [--rows N ...] [--repeat K]
//
// Builds (once, kept in FOLDER) an appointment table per row count, reads it K times each way
// and reports the best time of each, their ratio and the peak resident memory of the
// recordset read. The checksums of both reads must agree, else the driver fails.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/ado.h"
#include "runtime/app_error.h"
#include "runtime/command_line.h"

namespace {

constexpr const char* kHelp =
    "Aufruf: db_bench [--dir ORDNER] [--rows N ...] [--repeat K]\n"
    "\n"
    "Misst das Lesen vorwärts laufender Recordsets gegen eine einfache sqlite3_step-Schleife\n"
    "über dieselbe Abfrage und den Spitzenspeicher beim Lesen. Je Zeilenzahl wird einmal eine\n"
    "Termintabelle im ORDNER gebaut (und wiederverwendet) und K-mal auf jede Art gelesen;\n"
    "ausgegeben werden die besten Zeiten, ihr Verhältnis und der Spitzen-RSS.\n"
    "\n"
    "  --dir ORDNER   Ordner der Testdatenbanken (Vorgabe: TMPDIR/kalivo-bench)\n"
    "  --rows N       Zeilenzahl, mehrfach angebbar (Vorgabe 100000 und 1000000)\n"
    "  --repeat K     Lesedurchgänge je Art (Vorgabe 3)\n"
    "  --help         diese Hilfe (auch -h und /?)\n"
    "\n"
    "Rückgabewerte: 0 gemessen, 1 falscher Aufruf oder Prüfsummen verschieden.\n";

// The plain loops and the recordset read run this one statement, so their checksums can be
// compared; its column order matches kFields.
constexpr const char* kSelect =
    "SELECT nr, datum, von, bis, behandler, zimmer, leistungsnr, patientnr, patientname, status, "
    "komm "
    "FROM termine";
// Same names and order as the columns of kSelect; RecordsetRead looks each one up by name on every
// row.
constexpr const char* kFields[] = {"nr",          "datum",  "von",         "bis",
                                   "behandler",   "zimmer", "leistungsnr", "patientnr",
                                   "patientname", "status", "komm"};

// Holds one SQLite handle for its scope. Any failed open or exec prints SQLite's message and exits
// with 2, so a caller never goes on with a broken handle.
struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const std::string& file, int extraFlags = 0) {
    // READWRITE | CREATE makes an empty file when none exists; PlainRead passes
    // SQLITE_OPEN_NOMUTEX through extraFlags.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | extraFlags,
                        nullptr) != SQLITE_OK)
      Die(sqlite3_errmsg(db));
  }
  ~Sqlite() { sqlite3_close(db); }
  void Exec(const char* sql) {
    // sqlite3_exec runs several statements separated by semicolons in turn, which Generate relies
    // on for its setup and its open BEGIN.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(sqlite3_errmsg(db));
  }
  [[noreturn]] static void Die(const char* msg) {
    std::fprintf(stderr, "db_bench: %s\n", msg);
    std::exit(2);
  }
};

// The row count of the table, or -1 when the file is missing or the count query fails (for
// instance when there is no termine table). main then rebuilds the file.
std::int64_t RowsIn(const std::string& file) {
  if (!std::filesystem::exists(file)) return -1;
  Sqlite s(file);
  sqlite3_stmt* st = nullptr;
  std::int64_t n = -1;
  if (sqlite3_prepare_v2(s.db, "SELECT COUNT(*) FROM termine", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

// Removes any old file, then fills the table inside one transaction with the journal and syncing
// off. The fixed seed gives the same rows for the same count on every build.
void Generate(const std::string& file, std::int64_t rows) {
  std::filesystem::remove(file);
  Sqlite s(file);
  s.Exec(
      "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
      "CREATE TABLE termine(nr LONG NOT NULL, datum LONG, von SHORT, bis SHORT, behandler SHORT,"
      " zimmer SHORT, leistungsnr LONG, patientnr LONG, patientname TEXT(50), status TEXT(1), komm "
      "TEXT(100));"
      "BEGIN");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(s.db, "INSERT INTO termine VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &st,
                         nullptr) != SQLITE_OK)
    Sqlite::Die(sqlite3_errmsg(s.db));
  // Both checksums add the byte length of each text, so multi-byte characters weigh by their
  // bytes.
  static const char* kNames[] = {
      "Müller, Hans",           "Schmidt, Anna-Lena", "Özdemir, Ayşe",      "Weber, Jürgen",
      "Schäfer-Hoffmann, Karl", "Wagner, Eva",        "Becker, Maximilian", "Klein, Zoë"};
  // The empty comment adds 0 to a checksum and NULL adds 1, so the two stay distinct.
  static const char* kComments[] = {
      "08:15 angemeldet", "Kontrolle nach Operation, bitte Röntgenbild mitbringen", "OK", ""};
  std::uint64_t seed = 12345;
  // A 64-bit linear congruential step; the high bits of the seed, modulo range, give a value from
  // 0 to range - 1.
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int32_t>((seed >> 33) % range);
  };
  // Each row: von is 0..279 and bis is von + 1..von + 12, so bis is always later. datum is
  // 40000..45999, patientnr is 10k + 1, status is "w" about one time in three, and komm is NULL
  // about one time in five.
  for (std::int64_t i = 0; i < rows; ++i) {
    std::int32_t von = next(280);
    sqlite3_bind_int64(st, 1, i + 1);
    sqlite3_bind_int(st, 2, 40000 + next(6000));
    sqlite3_bind_int(st, 3, von);
    sqlite3_bind_int(st, 4, von + 1 + next(12));
    sqlite3_bind_int(st, 5, next(10));
    sqlite3_bind_int(st, 6, next(6));
    // The second draw happens only when the first is not 0. Rows therefore use different numbers
    // of draws, and reordering any next() call changes all later rows.
    sqlite3_bind_int(st, 7, next(10) == 0 ? 90000 : 1 + next(200));
    sqlite3_bind_int(st, 8, 10 * next(50000) + 1);
    // SQLITE_STATIC is enough because the texts are static arrays that outlive the step.
    sqlite3_bind_text(st, 9, kNames[next(8)], -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 10, next(3) == 0 ? "w" : "o", -1, SQLITE_STATIC);
    if (next(5) == 0)
      sqlite3_bind_null(st, 11);
    else
      sqlite3_bind_text(st, 11, kComments[next(4)], -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) Sqlite::Die(sqlite3_errmsg(s.db));
    // Reset keeps the bindings, but every column is bound again on the next row anyway.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // Ends the transaction that the setup Exec opened with BEGIN.
  s.Exec("COMMIT");
}

// `extraFlags` SQLITE_OPEN_NOMUTEX opens the handle as the data layer does (no connection mutex).
std::uint64_t PlainRead(const std::string& file, int extraFlags) {
  Sqlite s(file, extraFlags);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(s.db, kSelect, -1, &st, nullptr) != SQLITE_OK)
    Sqlite::Die(sqlite3_errmsg(s.db));
  // Checksum rules: an integer adds its value, a text adds its byte length, NULL adds 1, and
  // anything else adds its truncated double. RecordsetRead must keep the same rules.
  std::uint64_t sum = 0;
  const int n = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: sum += static_cast<std::uint64_t>(sqlite3_column_int64(st, i)); break;
        case SQLITE_TEXT:
          // The text is fetched before the byte count, so the count is the length of that UTF-8
          // form; a null pointer adds 0.
          sum += sqlite3_column_text(st, i)
                     ? static_cast<std::uint64_t>(sqlite3_column_bytes(st, i))
                     : 0;
          break;
        case SQLITE_NULL: sum += 1; break;
        default: sum += static_cast<std::uint64_t>(sqlite3_column_double(st, i)); break;
      }
    }
  }
  sqlite3_finalize(st);
  return sum;
}

// Reads the same rows through the data layer, so the checksum matches PlainRead only while the
// layer hands back integers with the same values and texts with the same bytes.
std::uint64_t RecordsetRead(const std::string& file) {
  auto cn = std::make_shared<db::Connection>();
  cn->Open(file);
  auto rs = cn->OpenRecordset(kSelect);
  std::uint64_t sum = 0;
  for (; !rs->IsEOF(); rs->MoveNext()) {
    for (const char* name : kFields) {
      const runtime::Variant& v = rs->Fields(name).Value();
      switch (v.Type()) {
        case runtime::VarType::Null: sum += 1; break;
        case runtime::VarType::String: sum += std::get<std::string>(v.Raw()).size(); break;
        case runtime::VarType::Integer:
          sum += static_cast<std::uint64_t>(std::get<std::int16_t>(v.Raw()));
          break;
        case runtime::VarType::Long:
          sum += static_cast<std::uint64_t>(std::get<std::int32_t>(v.Raw()));
          break;
        // Any other variant type is added through ToLongLong.
        default: sum += static_cast<std::uint64_t>(v.ToLongLong()); break;
      }
    }
  }
  return sum;
}

// Peak resident memory of this process in kB since the last reset (Linux /proc interface).
long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}
// On Linux, writing 5 resets the high-water mark to the current RSS. The next peak therefore
// covers the following read, measured on top of what is already resident.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The times start at 1e300 so the first round's figures replace them; the checksum is the one from
// the last round.
struct Timing {
  double wallMs = 1e300;  // best wall-clock time
  double cpuMs = 1e300;   // best processor time of this process (robust on a busy machine)
  std::uint64_t checksum = 0;
};

template <class F>
void Measure(Timing& t, F&& f) {
  // std::clock counts processor time of the whole process, which stays steadier than wall time
  // when other programs compete for the CPU.
  std::clock_t c0 = std::clock();
  auto t0 = std::chrono::steady_clock::now();
  t.checksum = f();
  auto t1 = std::chrono::steady_clock::now();
  std::clock_t c1 = std::clock();
  t.wallMs = std::min(t.wallMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
  t.cpuMs = std::min(t.cpuMs, 1000.0 * static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kalivo-bench";
  std::vector<std::int64_t> sizes;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (runtime::IsHelpWord(a)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--rows" && i + 1 < argc) {
      // atoll and atoi read text that is not a number as 0.
      sizes.push_back(std::atoll(argv[++i]));
    } else if (a == "--repeat" && i + 1 < argc) {
      // At least one round, so every Timing holds real figures before they are printed and
      // divided.
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "db_bench: unbekanntes oder unvollständiges Argument %s (Hilfe mit --help)\n",
                   a.c_str());
      return 1;
    }
  }
  // Used only when no --rows was given.
  if (sizes.empty()) sizes = {100000, 1000000};
  std::filesystem::create_directories(dir);

  // "plain" is the straightforward loop (default open), "plain nm" the same loop on a handle
  // opened without the connection mutex, as the data layer opens its connections. The three
  // reads take turns in every round; each figure is the best of its rounds.
  std::printf("%10s %8s %10s %12s %14s %7s %9s %16s\n", "rows", "time", "plain ms", "plain nm ms",
              "recordset ms", "ratio", "ratio nm", "rs peak RSS kB");
  int status = 0;
  try {
    for (std::int64_t rows : sizes) {
      std::string file = (dir / ("termine-" + std::to_string(rows) + ".db")).string();
      // Rebuilds when the count differs or cannot be read. A reused file keeps its old rows even
      // if Generate has changed since, so delete the folder after changing Generate.
      if (RowsIn(file) != rows) Generate(file, rows);
      Timing plain, plainNm, recordset;
      long peak = 0;
      for (int round = 0; round < repeat; ++round) {
        Measure(plain, [&] { return PlainRead(file, 0); });
        Measure(plainNm, [&] { return PlainRead(file, SQLITE_OPEN_NOMUTEX); });
        // Reset just before the recordset read, so the reported peak is the largest one across
        // that read's rounds.
        ResetPeakRss();
        Measure(recordset, [&] { return RecordsetRead(file); });
        peak = std::max(peak, PeakRssKb());
      }
      // A ratio above 1 means the recordset read is slower; for example, 300 ms against 200 ms
      // prints 1.50.
      std::printf("%10lld %8s %10.1f %12.1f %14.1f %7.2f %9.2f %16ld\n",
                  static_cast<long long>(rows), "wall", plain.wallMs, plainNm.wallMs,
                  recordset.wallMs, recordset.wallMs / plain.wallMs,
                  recordset.wallMs / plainNm.wallMs, peak);
      std::printf("%10s %8s %10.1f %12.1f %14.1f %7.2f %9.2f\n", "", "cpu", plain.cpuMs,
                  plainNm.cpuMs, recordset.cpuMs, recordset.cpuMs / plain.cpuMs,
                  recordset.cpuMs / plainNm.cpuMs);
      // Checked after printing, so the figures show even on a mismatch. The status is set to 3 and
      // the remaining sizes are still measured.
      if (plain.checksum != recordset.checksum || plainNm.checksum != recordset.checksum) {
        std::fprintf(stderr, "db_bench: Prüfsummen weichen ab (%llu / %llu)\n",
                     static_cast<unsigned long long>(plain.checksum),
                     static_cast<unsigned long long>(recordset.checksum));
        status = 3;
      }
    }
  } catch (const runtime::AppError& e) {
    // An error from the data layer ends the run with 2, as a SQLite failure in Sqlite::Die does.
    std::fprintf(stderr, "db_bench: Fehler %d: %s\n", e.number, e.description.c_str());
    return 2;
  }
  return status;
}
