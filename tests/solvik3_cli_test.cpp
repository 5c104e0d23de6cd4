// Solvik3 from the command line, as service partners and scripts use it: --run, --only,
// --repair, --build-reference and --help on databases made by kalivo-dbgen.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/code_page.h"
#include "platform/testing/program_run.h"
#include "platform/testing/sqlite_odbc_driver.h"
#include "platform/testing/temp_folder.h"
#include "tests/cli_support.h"
#include "tests/db_support.h"

namespace {

namespace fs = std::filesystem;

using cli::Count;
using cli::Quote;
using cli::Read;
using cli::Result;
using cli::Split;
using cli::TodaysCode;

// Runs SQL on a database file as another program would write it.
void Execute(const fs::path& db, const std::string& sql) { cli::ExecuteSql(db, sql); }

// Runs the Solvik3 executable as a child process and checks its exit codes, standard output,
// standard error, report file and database files. Once per suite, a shared folder gets a faulty
// and a clean database from the generator. Each test then gets its own folder with an empty
// registry. Run builds one shell command that clears KALIVO_DB, forces the console UI and points
// the registry into that folder, and it returns a Result holding exit, out, err and lines. Tests
// that change a database work on a copy made by Copy, so the shared files stay as generated for
// every test.
class Solvik3Cli : public ::testing::Test {
 protected:
  // The static folder and path outlive each test, so both databases are generated once and read by
  // every test of the suite in this process.
  static void SetUpTestSuite() {
    // ctest runs each test in its own process, several at once: each needs its own databases.
    sharedFolder_ = std::make_unique<platform::testing::TempFolder>("solvik3-cli-shared");
    shared_ = sharedFolder_->Path();
    // Fixed seeds make the generated content the same on every run, which the exact row texts and
    // counts below rely on.
    Generate(shared_ / "faulty.db", "--faults --seed 3 --size 1500");
    Generate(shared_ / "clean.db", "--seed 4 --size 1500");
  }
  // Releasing the folder ends the lifetime of every path under shared_; no test may use Shared()
  // after this.
  static void TearDownTestSuite() { sharedFolder_.reset(); }

  // The options string is split into separate words and passed as an argv, so no shell quoting is
  // involved. A fatal assertion here returns only from Generate, so SetUpTestSuite still goes on
  // to the next database.
  static void Generate(const fs::path& out, const std::string& options) {
    std::vector<std::string> argv{DBGEN_EXE, "--out", out.string()};
    for (const std::string& word : cli::Words(options)) argv.push_back(word);
    const platform::testing::ProgramResult run = platform::testing::RunProgram(argv);
    ASSERT_EQ(run.exit, 0) << options << "\n" << run.err;
  }

  // dir_ is initialised from folder_, which works because folder_ is declared before dir_ and so
  // is constructed first.
  Solvik3Cli() : dir_(folder_.Path()) { fs::create_directories(dir_ / "registry"); }

  // A copy of a shared database that the test may change.
  fs::path Copy(const std::string& name) {
    // copy_file with default options fails if the target exists, so a test that copies the same
    // name twice must remove the earlier copy first.
    fs::copy_file(shared_ / name, dir_ / name);
    return dir_ / name;
  }
  static fs::path Shared(const std::string& name) { return shared_ / name; }
  fs::path Report() const { return dir_ / "REPORT.TXT"; }

  // Runs Solvik3 with `args` in the test's folder, `input` on standard input, an empty registry
  // and without KALIVO_DB unless `env` sets it.
  Result Run(const std::string& args, const std::string& input = "", const std::string& env = "") {
    // The env argument comes after the fixed assignments, so a test can set KALIVO_DB again after
    // -u has removed the inherited value. The executable path is wrapped in single quotes.
    return cli::RunIn(dir_,
                      "env -u KALIVO_DB KALIVO_UI=console KALIVO_REGISTRY_DIR=" +
                          Quote(dir_ / "registry") + " " + env + " '" + SOLVIK3_EXE + "' " + args,
                      input);
  }
  Result RunChecks(const fs::path& db, const std::string& more = "") {
    // Anything in `more` is appended after the report path, so callers can add --only, --refdb and
    // similar options.
    return Run("--run --db " + Quote(db) + " --report " + Quote(Report()) + " " + more);
  }

  // Static, shared by all tests of the suite and created in SetUpTestSuite.
  static std::unique_ptr<platform::testing::TempFolder> sharedFolder_;
  static fs::path shared_;
  platform::testing::TempFolder folder_{"solvik3-cli"};
  fs::path dir_;
};

// Out-of-class definitions of the static members declared in the fixture.
std::unique_ptr<platform::testing::TempFolder> Solvik3Cli::sharedFolder_;
fs::path Solvik3Cli::shared_;

// Each output line has four tab-separated fields: number and title, tick, marker and level. For
// example, "01. Allgemeiner Kurzreport", "1", "" and "OK".
TEST_F(Solvik3Cli, RunPrintsEveryRowAndExitsWithTheWorstLevel) {
  Result r = RunChecks(Shared("faulty.db"));
  EXPECT_EQ(r.exit, 2) << r.err;
  ASSERT_EQ(r.lines.size(), 30u) << r.out;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    // A tab is appended before splitting so that the line splits into exactly the four fields the
    // next assertion counts.
    const auto fields = Split(r.lines[i] + "\t", '\t');
    ASSERT_EQ(fields.size(), 4u) << r.lines[i];
    // Row numbers are zero-padded to two digits: i = 8 expects "09. ", while i = 9 expects "10. "
    // with no padding.
    EXPECT_EQ(fields[0].substr(0, 4), (i < 9 ? "0" : "") + std::to_string(i + 1) + ". ");
    EXPECT_EQ(fields[1], "1") << r.lines[i];
    EXPECT_FALSE(fields[3].empty()) << "every check finds its seeded fault: " << r.lines[i];
  }
  EXPECT_EQ(r.lines[0], "01. Allgemeiner Kurzreport\t1\t\tOK");
  EXPECT_EQ(r.lines[20], "21. Access DB: Fixed Characters statt VarChars\t1\t[A]\tWARNING");
  EXPECT_EQ(r.lines[23], "24. Doppelte Terminnummern/Schlüsselverletzung\t1\t\tSEVERE");
  // Progress goes to standard error, one entry per check, and the last one names check 30 of 30.
  EXPECT_NE(r.err.find("Test 30 von 30: Inkonsistente Wartestatuseinträge (MB#5401)"),
            std::string::npos);

  const std::string report = Read(Report());
  // The report holds one "** TEST: " header for each check that ran; this run ran all 30.
  EXPECT_EQ(Count(report, "** TEST: "), 30);
  EXPECT_NE(report.find("Report created at "), std::string::npos);
  // Report lines end in CR LF, not in a bare newline.
  EXPECT_NE(report.find("Ersteller: Kalivo Solvik3 Analyzer\r\n"), std::string::npos);
}

TEST_F(Solvik3Cli, CleanDatabaseExitsZeroAndDatabaseMayComeFromTheEnvironment) {
  // There is no --db, so the database path reaches Solvik3 only through the KALIVO_DB variable.
  Result r = Run("--run --report " + Quote(Report()), "", "KALIVO_DB=" + Quote(Shared("clean.db")));
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  ASSERT_EQ(r.lines.size(), 30u);
  for (const auto& line : r.lines) EXPECT_TRUE(line.ends_with("\tOK")) << line;
}

TEST_F(Solvik3Cli, OnlyTicksExactlyTheListedRows) {
  // The listed order 24,1 does not matter. All 30 rows are still printed, and unlisted rows carry
  // tick 0 and an empty level.
  Result r = RunChecks(Shared("faulty.db"), "--only 24,1");
  EXPECT_EQ(r.exit, 2);
  ASSERT_EQ(r.lines.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    // Index 0 is row 1 and index 23 is row 24.
    const bool listed = i == 0 || i == 23;
    const auto fields = Split(r.lines[i] + "\t", '\t');
    EXPECT_EQ(fields[1], listed ? "1" : "0") << r.lines[i];
    EXPECT_EQ(fields[3].empty(), !listed) << r.lines[i];
  }
  EXPECT_EQ(Count(Read(Report()), "** TEST: "), 2);

  // A clean check alone gives 0; a row that does not exist is a usage error.
  EXPECT_EQ(RunChecks(Shared("faulty.db"), "--only 1").exit, 0);
  Result bad = RunChecks(Shared("faulty.db"), "--only 31");
  // Exit 5 marks a usage error, the same code that an unknown option gives.
  EXPECT_EQ(bad.exit, 5);
  EXPECT_NE(bad.err.find("Es gibt keinen Test 31"), std::string::npos) << bad.err;
}

TEST_F(Solvik3Cli, LoadFailureExitsFourWithTheErrorOnTheConsole) {
  // A path that does not exist makes the load fail with exit 4 and nothing on standard output. The
  // last check shows that the attempt does not create the file.
  Result r = RunChecks(dir_ / "fehlt.db");
  EXPECT_EQ(r.exit, 4);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("Unerwarteter Fehler "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[frmMain.Form_Load]"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "fehlt.db"));
}

TEST_F(Solvik3Cli, RepairAfterYesMendsTheDatabaseAndKeepsACopy) {
  const fs::path db = Copy("faulty.db");
  // "j" answers Yes to the YesNoCancel question, and the empty line acknowledges the box that
  // follows.
  Result r = Run("--repair 24 --db " + Quote(db) + " --report " + Quote(Report()), "j\n\n");
  // The exit status is still 2, the level the check found before the repair.
  EXPECT_EQ(r.exit, 2) << r.out << r.err;
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "24. Doppelte Terminnummern/Schlüsselverletzung\t1\t\tSEVERE");
  EXPECT_NE(r.out.find("(icon: critical; buttons: YesNoCancel)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Die Reparatur wurde durchgeführt."), std::string::npos);

  std::vector<fs::path> copies;
  for (const auto& e : fs::directory_iterator(dir_)) {
    // Backup copies are named after the database stem followed by "_Sicherung_", so exactly one
    // must appear here.
    if (e.path().filename().string().starts_with("faulty_Sicherung_")) copies.push_back(e.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  const std::string report = Read(Report());
  EXPECT_NE(report.find("** REPAIR: Doppelte Terminnummern/Schlüsselverletzung\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("Sicherungskopie der Datenbank: " + copies[0].string() + "\r\n"),
            std::string::npos)
      << report;

  // The database is mended; the copy still holds the fault.
  Result after = RunChecks(db, "--only 24");
  EXPECT_EQ(after.exit, 0);
  EXPECT_EQ(after.lines[23], "24. Doppelte Terminnummern/Schlüsselverletzung\t1\t\tOK");
  // The backup still fails check 24, so it holds the database as it was before the repair.
  EXPECT_EQ(RunChecks(copies[0], "--only 24").exit, 2);
}

TEST_F(Solvik3Cli, RepairAnsweredNoChangesNothing) {
  const fs::path db = Copy("faulty.db");
  // The size is taken before the run so it can be compared with the size after the declined
  // repair.
  const auto size = fs::file_size(db);
  Result r = Run("--repair 24 --db " + Quote(db) + " --report " + Quote(Report()), "n\n");
  // Exit 7 is reported whatever level the check found.
  EXPECT_EQ(r.exit, 7) << "declined, not the check's level";
  EXPECT_EQ(Read(Report()).find("** REPAIR"), std::string::npos);
  int files = 0;
  // Every entry in the test folder is counted, files and folders alike.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(fs::file_size(db), size);
  EXPECT_EQ(RunChecks(db, "--only 24").exit, 2);
  // registry, in.txt, out.txt, err.txt, rc.txt, REPORT.TXT, the database: no copy.
  EXPECT_EQ(files, 7);
}

TEST_F(Solvik3Cli, FailedRepairExitsThreeAndCancelExitsSeven) {
  // A practitioner without a name breaks the repair of check 6 when it lists the practitioners.
  const fs::path db = Copy("faulty.db");
  // Clears the name of the person with the lowest id among rows with typ 0.
  Execute(db, "UPDATE person SET Name=NULL WHERE id=(SELECT MIN(id) FROM person WHERE typ=0)");
  const std::string args = "--repair 6 --db " + Quote(db) + " --report " + Quote(Report());

  // Exit 3 marks a repair that failed. The error text appears on standard output and the success
  // message must not.
  Result failed = Run(args, "j\n\n");
  EXPECT_EQ(failed.exit, 3) << failed.out << failed.err;
  EXPECT_EQ(failed.lines[0], "06. Behandlerindex > MAX (Termine)\t1\t\tSEVERE");
  EXPECT_NE(failed.out.find("Unerwarteter Fehler 94: "), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("[frmMain.fg_Click]"), std::string::npos) << failed.out;
  EXPECT_EQ(failed.out.find("Die Reparatur wurde durchgeführt."), std::string::npos);
  EXPECT_NE(Read(Report()).find("ERROR DURING REPAIR"), std::string::npos);
  EXPECT_EQ(RunChecks(db, "--only 6").exit, 2) << "nothing was changed";

  // "a" cancels the question, which gives the same exit 7 as a No and writes no repair section.
  Result cancelled = Run(args, "a\n");
  EXPECT_EQ(cancelled.exit, 7) << cancelled.out << cancelled.err;
  EXPECT_EQ(Read(Report()).find("** REPAIR"), std::string::npos);
}

TEST_F(Solvik3Cli, RepairSaysWhenThereIsNothingToRepair) {
  // Row 1 has no repair, so the run ends with exit 0 and a message instead of a question.
  Result none =
      Run("--repair 1 --db " + Quote(Shared("faulty.db")) + " --report " + Quote(Report()));
  EXPECT_EQ(none.exit, 0);
  EXPECT_NE(none.out.find("Test 1 hat keine Reparatur."), std::string::npos) << none.out;

  Result clean =
      Run("--repair 24 --db " + Quote(Shared("clean.db")) + " --report " + Quote(Report()));
  EXPECT_EQ(clean.exit, 0);
  EXPECT_NE(clean.out.find("Test 24: Es gibt nichts zu reparieren."), std::string::npos)
      << clean.out;
  EXPECT_EQ(clean.out.find("wirklich reparieren"), std::string::npos);
}

TEST_F(Solvik3Cli, BuildReferenceCreatesAReferenceThatDidNotExist) {
  // Neither the file nor its "neu" folder exists yet.
  const fs::path ref = dir_ / "neu" / "Solvik3.refdb";
  const std::string refArg = " --refdb " + Quote(ref) + " --report " + Quote(Report());
  // Without its reference the check list cannot be loaded.
  EXPECT_EQ(RunChecks(Shared("clean.db"), "--refdb " + Quote(ref)).exit, 4);

  // A refused build leaves nothing behind, so that the next run still says what is missing.
  for (const char* answer : {"0000\n", ""}) {
    // Both a wrong code and no answer at all are refused with exit 6.
    Result wrong = Run("--build-reference --db " + Quote(Shared("clean.db")) + refArg, answer);
    EXPECT_EQ(wrong.exit, 6);
    EXPECT_NE(wrong.out.find("[Passwort abgelehnt] (icon: warning; buttons: OK)\nDiese Code ist "
                             "leider nicht akzeptabel."),
              std::string::npos)
        << wrong.out;
    EXPECT_NE(wrong.err.find("[frmMain.Form_Load]"), std::string::npos)
        << "the load box waits for no answer";
    // The refused build must not even create the parent folder.
    EXPECT_FALSE(fs::exists(ref.parent_path())) << answer;
    Result next = RunChecks(Shared("clean.db"), "--refdb " + Quote(ref));
    EXPECT_EQ(next.exit, 4) << next.out;
    // The next failure message names the missing reference path.
    EXPECT_NE(next.err.find(ref.string()), std::string::npos) << next.err;
  }

  Result built =
      Run("conf --build-reference --db " + Quote(Shared("clean.db")) + refArg, TodaysCode() + "\n");
  EXPECT_EQ(built.exit, 0) << built.out << built.err;
  EXPECT_NE(
      built.out.find("Strukturen der aktuellen Kalivo-Datenbank wurden erfolgreich importiert."),
      std::string::npos);
  ASSERT_TRUE(fs::exists(ref));

  Result clean = RunChecks(Shared("clean.db"), "--refdb " + Quote(ref));
  EXPECT_EQ(clean.exit, 0) << clean.out;
  // Checked against a reference built from the clean database, the structure check passes there
  // and gives a warning on the faulty one.
  EXPECT_EQ(clean.lines[1], "02. Strukturprüfung Tabellen/Indexe\t1\t\tOK");
  Result faulty = RunChecks(Shared("faulty.db"), "--only 2 --refdb " + Quote(ref));
  EXPECT_EQ(faulty.lines[1], "02. Strukturprüfung Tabellen/Indexe\t1\t\tWARNING");
}

TEST_F(Solvik3Cli, Windows1252TextAppearsAsUtf8InTheReport) {
  // A practitioner name written by a Windows program: "ä" as the single byte 0xE4.
  const fs::path db = Copy("clean.db");
  // The name is stored as raw bytes cast to TEXT, so it reaches Solvik3 in the single-byte
  // encoding, not as UTF-8.
  Execute(db,
          "UPDATE person SET Name=CAST(X'44722E2042E472' AS TEXT) "
          "WHERE id=(SELECT MIN(id) FROM person WHERE typ=0)");
  Result r = RunChecks(db, "--only 1");
  EXPECT_EQ(r.exit, 0) << r.err;
  const std::string report = Read(Report());
  EXPECT_NE(report.find("Dr. B\xC3\xA4r"), std::string::npos) << report;
  // Apart from the one name, the whole report must also be valid UTF-8.
  EXPECT_TRUE(platform::IsValidUtf8(report));
}

TEST_F(Solvik3Cli, ConsoleWindowTakesOneCommandPerLine) {
  const fs::path db = Copy("faulty.db");
  // Each command and each answer to a box takes one line of standard input, and "ende" closes the
  // window.
  const std::string commands =
      "b\n"     // no report yet
      "\n"      // answers the information box
      "m 1\n"   // untick row 1
      "t\n"     // run
      "r 1\n"   // row 1 did not run: no repair offered
      "r 24\n"  // asks ...
      "n\n"     // ... and is told No
      "i 3\n"
      "b\n"  // the console shows the report
      "ende\n";
  // Without --run or --repair, Solvik3 opens its console window and reads commands from standard
  // input.
  Result r = Run("--db " + Quote(db) + " --report " + Quote(Report()), commands);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("DB-Typ .......... : Access/Jet"), std::string::npos);
  EXPECT_NE(r.out.find("Derzeit gibt es noch keine Reportdatei unter '" + Report().string() + "'"),
            std::string::npos);
  EXPECT_NE(r.out.find("01. Allgemeiner Kurzreport"), std::string::npos);
  EXPECT_NE(r.out.find("Für Zeile 1 wird keine Reparatur angeboten."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SEVERE          Repair *"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wirklich reparieren?"), std::string::npos);
  EXPECT_NE(r.out.find("TEXTFELD UNERWARTET NULLABLE"), std::string::npos);
  EXPECT_NE(r.out.find("** TEST: Textfeld unerwartet NULLable"), std::string::npos)
      << "report shown";
  EXPECT_EQ(r.out.find("** TEST: Allgemeiner Kurzreport"), std::string::npos)
      << "row 1 was unticked";
  // Only 29 checks run because row 1 was unticked, and the progress line counts just those.
  EXPECT_NE(r.err.find("Test 29 von 29: "), std::string::npos) << r.err;
  // The repair declined in the window writes no repair section.
  EXPECT_EQ(Read(Report()).find("** REPAIR"), std::string::npos);
}

// Per table of a database file: row count and all rows as text, in rowid order.
struct TableState {
  std::int64_t rows = 0;
  // Every column of every row as text, each followed by '|', with a newline after each row.
  std::string content;
  bool operator==(const TableState&) const = default;
};
// Opens the file read-only, reads the table names from sqlite_master, then dumps each table in
// rowid order. Two files with equal maps hold the same rows in every table.
std::map<std::string, TableState> TableStates(const fs::path& db) {
  std::map<std::string, TableState> states;
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& t : tables) {
    TableState& state = states[t];
    // The table name goes in double quotes so names with special characters still form a valid
    // statement.
    sqlite3_prepare_v2(h, ("SELECT * FROM \"" + t + "\" ORDER BY rowid").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++state.rows;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        // NULL is written as "<null>" so it differs from an empty string.
        state.content += v ? reinterpret_cast<const char*>(v) : "<null>";
        state.content += '|';
      }
      state.content += '\n';
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return states;
}

// What a dry run printed: per table deleted, inserted, updated.
std::map<std::string, std::array<std::int64_t, 3>> DryRunCounts(const std::string& out) {
  std::map<std::string, std::array<std::int64_t, 3>> counts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    char table[128] = {};
    long long d = 0, i = 0, u = 0;
    // %127[^:] reads at most 127 characters up to the colon, which leaves room for the terminator
    // in the 128-byte buffer. Lines that mention "Probelauf" are skipped even when they match the
    // pattern.
    if (std::sscanf(line.c_str(),
                    "  Tabelle %127[^:]: %lld gelöscht, %lld eingefügt, %lld geändert", table, &d,
                    &i, &u) == 4 &&
        line.find("Probelauf") == std::string::npos)
      counts[table] = {d, i, u};
  }
  return counts;
}

TEST_F(Solvik3Cli, DryRunOfEveryRepairLeavesTheFileAsItWasAndForetellsTheRealRepair) {
  // Answers: yes to the repair question, the first choice where a repair asks for one, yes to a
  // further question that changes data (an empty line does not answer it), OK to the boxes that
  // follow.
  const std::string answers = "j\n1\nj\n\n\n\n";
  // The bytes and the table contents of the shared file are the baseline for every row.
  const std::string original = Read(Shared("faulty.db"));
  const auto before = TableStates(Shared("faulty.db"));
  int repairable = 0;
  for (int row = 1; row <= 30; ++row) {
    SCOPED_TRACE("Test " + std::to_string(row));
    // The copy is removed at the end of each row, so the next Copy of the same name does not fail.
    const fs::path dry = Copy("faulty.db");
    Result d = Run("--repair " + std::to_string(row) + " --dry-run --db " + Quote(dry) +
                       " --report " + Quote(Report()),
                   answers);
    // Besides the unchanged bytes, no journal file may be left behind.
    EXPECT_EQ(Read(dry), original) << "the file is unchanged, byte for byte";
    EXPECT_FALSE(fs::exists(dir_ / "faulty.db-journal"));
    // Rows without a repair only need to leave the file unchanged; they are not counted.
    if (d.out.find(" hat keine Reparatur.") != std::string::npos) {
      fs::remove(dry);
      continue;
    }
    ++repairable;
    ASSERT_NE(d.out.find("Probelauf von Test " + std::to_string(row)), std::string::npos)
        << d.out << d.err;
    EXPECT_NE(d.out.find("Probelauf beendet: Alle Änderungen wurden zurückgenommen."),
              std::string::npos);
    const std::string report = Read(Report());
    EXPECT_NE(report.find("** REPAIR (PROBELAUF): "), std::string::npos);
    EXPECT_EQ(report.find("Sicherungskopie der Datenbank"), std::string::npos);
    const auto counts = DryRunCounts(d.out);
    fs::remove(dry);

    // The real repair on a copy: same exit status, and per table the rows it added or removed
    // and the tables it changed are those the dry run named.
    const fs::path real = Copy("faulty.db");
    // The real repair runs on a fresh copy with the same answers, so both runs take the same path
    // through the questions.
    Result r = Run(
        "--repair " + std::to_string(row) + " --db " + Quote(real) + " --report " + Quote(Report()),
        answers);
    EXPECT_EQ(r.exit, d.exit) << r.out;
    // Exit 3 or more would mean the repair failed or was declined.
    EXPECT_LT(r.exit, 3) << "the repair itself succeeds in its transaction: " << r.out;
    const auto after = TableStates(real);
    for (const auto& [table, state] : after) {
      // at() throws if the real repair created a table that was not in the original.
      const TableState& was = before.at(table);
      const auto it = counts.find(table);
      // A table the dry run did not name must keep every row and value exactly as before.
      if (it == counts.end()) {
        EXPECT_EQ(state, was) << table << " changed but the dry run did not name it";
        continue;
      }
      // The change in row count must equal inserted minus deleted. For example, 2 deleted and 0
      // inserted means 2 fewer rows. Updates change no count, so they are not checked here.
      EXPECT_EQ(state.rows - was.rows, it->second[1] - it->second[0]) << table;
    }
    // Every table named by the dry run must exist after the real repair.
    for (const auto& [table, c] : counts) EXPECT_TRUE(after.count(table)) << table;
    for (const auto& e : fs::directory_iterator(dir_)) {
      // The backup made by the real repair is removed, so copies do not pile up across rows.
      if (e.path().filename().string().starts_with("faulty_Sicherung_")) fs::remove(e.path());
    }
    fs::remove(real);
  }
  // 21 of the 30 checks offer a repair.
  EXPECT_EQ(repairable, 21);

  // The console window offers the dry run in the repair question.
  const fs::path db = Copy("faulty.db");
  // Runs all checks, asks to repair row 24, chooses the dry run with "p", acknowledges the box and
  // closes the window.
  Result w = Run("--db " + Quote(db) + " --report " + Quote(Report()), "t\nr 24\np\n\nende\n");
  EXPECT_NE(w.out.find("p = probelauf"), std::string::npos) << w.out;
  EXPECT_NE(w.out.find("Der Probelauf ist beendet; die Datenbank wurde nicht verändert."),
            std::string::npos)
      << w.out;
  EXPECT_EQ(Read(db), original);
}

TEST_F(Solvik3Cli, TheFileThroughTheSqliteOdbcDriverGivesTheSameRows) {
  // An empty driver path means the SQLite ODBC driver was not found.
  const std::string driver = platform::testing::SqliteOdbcDriver();
  ASSERT_FALSE(driver.empty()) << "scripts/install-deps installs libsqliteodbc";
  const Result file = RunChecks(Shared("faulty.db"));
  // Statements such as "SELECT TOP 1 ..." of test 19 reach the driver in SQLite's dialect.
  const Result odbc =
      Run("--run --db 'Driver=" + driver + ";Database=" + Shared("faulty.db").string() +
          "' --report " + Quote(Report()));
  EXPECT_EQ(odbc.exit, file.exit) << odbc.err;
  ASSERT_EQ(odbc.lines.size(), 30u) << odbc.out << odbc.err;
  for (std::size_t i = 0; i < 30; ++i) {
    // The checks of the file's own properties (marked [A]) are not ticked over ODBC yet.
    if (file.lines[i].find("\t[A]\t") != std::string::npos) continue;
    EXPECT_EQ(odbc.lines[i], file.lines[i]);
  }
}

// Started from a medium this user cannot write (a mounted image, a copy of root's), Solvik3 runs
// its checks and writes the report to the user's state folder; a lone file argument is the
// database.
TEST_F(Solvik3Cli, FromAReadOnlyFolderTheReportGoesToTheStateFolder) {
  // Root is needed to chown and to change permissions for another user, and setpriv is needed to
  // run as nobody.
  if (::geteuid() != 0 || !platform::testing::ProgramOnPath("setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as nobody";
  const fs::path tools = dir_ / "medium" / "Werkzeuge";
  fs::create_directories(tools);
  fs::copy_file(SOLVIK3_EXE, tools / "Solvik3");
  // The reference database is copied next to the executable on the simulated medium.
  fs::copy_file(fs::path(SOLVIK3_EXE).parent_path() / "Solvik3.refdb", tools / "Solvik3.refdb");
  const fs::path db = Copy("faulty.db");
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  // The test folder, the medium and the tools folder become read-only for everyone, while the
  // database and the home folder stay writable for all.
  for (const fs::path& p : {dir_, dir_ / "medium", tools}) fs::permissions(p, readOnly);
  fs::permissions(db, fs::perms::all);
  fs::permissions(home, fs::perms::all);
  // The home folder is given to the nobody user and group, so the state folder can be created
  // below it.
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);

  // With XDG_STATE_HOME removed, the state folder is looked for under HOME, and the database is
  // given as a bare file argument after --run.
  Result r = cli::RunIn(dir_,
                        "setpriv --reuid=65534 --regid=65534 --clear-groups env -u KALIVO_DB "
                        "-u XDG_STATE_HOME KALIVO_UI=console HOME=" +
                            Quote(home) + " KALIVO_REGISTRY_DIR=" + Quote(dir_ / "registry") + " " +
                            Quote(tools / "Solvik3") + " --run " + Quote(db),
                        "");
  // Owner rights are restored before any check so the temporary folder can still be cleaned up
  // when a check fails.
  for (const fs::path& p : {dir_, dir_ / "medium", tools}) fs::permissions(p, fs::perms::owner_all);
  EXPECT_EQ(r.exit, 2) << r.out << r.err;
  EXPECT_EQ(r.lines.size(), 30u) << r.out;
  // No report may be written next to the executable.
  EXPECT_FALSE(fs::exists(tools / "REPORT.TXT"));
  const std::string report = Read(home / ".local/state/kalivo/REPORT.TXT");
  EXPECT_NE(report.find("Allgemeiner Kurzreport"), std::string::npos) << r.err;
}

TEST_F(Solvik3Cli, HelpAndUsageErrors) {
  // The help text must name every option, the environment variable, the exit codes of --repair and
  // the dry run.
  Result help = Run("--help");
  EXPECT_EQ(help.exit, 0);
  for (const char* part : {"--run", "--only", "--repair", "--build-reference", "--db", "--refdb",
                           "--report", "KALIVO_DB", "ConnectionString", "conf",
                           "Rückgabewerte von --repair:", "  7  die Reparatur wurde abgelehnt",
                           "--dry-run", "Probelauf"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // An unknown option gives the usage exit 5 and names the option on standard error.
  Result bad = Run("--bogus");
  EXPECT_EQ(bad.exit, 5);
  EXPECT_NE(bad.err.find("Unbekannte Option '--bogus'"), std::string::npos) << bad.err;
}

}  // namespace
