// Linkfix as a program, in its console form and with --base-url, on databases made by
// kalivo-dbgen, with a registry folder of its own. The program is copied into each test's folder
// so that its trace file lies there.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;

using cli::Count;
using cli::Quote;
using cli::Read;
using cli::Result;

// A substring test.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Opens the database for the object's lifetime, so temporaries such as Sqlite(db).Links() release
// the file before the program under test runs again.
class Sqlite {
 public:
  explicit Sqlite(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~Sqlite() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* err = nullptr;
    // EXPECT rather than ASSERT: a failing statement is reported with SQLite's message and the
    // test goes on.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
  }
  // The links, one per line in id order.
  std::string Links() {
    std::string out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT docurl FROM treatqm ORDER BY id", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      // A NULL docurl reads as "<NULL>", so it stays distinguishable from an empty link.
      out += (text ? reinterpret_cast<const char*>(text) : "<NULL>") + std::string("\n");
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Counts lines, not occurrences. A line holding `part` twice adds 1, which is why LinesWith and
// Count differ when one link carries the placeholder twice.
int LinesWith(const std::string& text, const std::string& part) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += Has(line, part) ? 1 : 0;
  return n;
}

class LinkfixCli : public ::testing::Test {
 protected:
  // Each test works in a fresh folder: the registry subfolder is created empty, and the copied
  // program writes Linkfix.trc beside itself, where Trace() reads it.
  LinkfixCli() {
    fs::create_directories(dir_ / "registry");
    fs::copy_file(LINKFIX_EXE, dir_ / "Linkfix");
  }

  // Fixed seed and size, so every call builds the same kind of database at dir_/kalivo.db. Extra
  // options such as "--faults" are split into separate arguments.
  fs::path Generate(const std::string& options) {
    const fs::path out = dir_ / "kalivo.db";
    std::vector<std::string> argv{DBGEN_EXE, "--out", out.string(), "--seed", "5", "--size", "200"};
    for (const std::string& word : cli::Words(options)) argv.push_back(word);
    const platform::testing::ProgramResult run = platform::testing::RunProgram(argv);
    EXPECT_EQ(run.exit, 0) << options << "\n" << run.err;
    return out;
  }
  void PelistoInRegistry(const std::string& server, const std::string& port) {
    std::ofstream(dir_ / "registry" / "system.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Pelisto]\n"
        << "\"ServerName\"=\"" << server << "\"\n\"ApachePort\"=\"" << port << "\"\n";
  }
  // Runs the program in the console form with `input` on standard input, the test's registry
  // and without KALIVO_DB.
  Result Run(const std::string& args, const std::string& input = "") {
    // "env -u KALIVO_DB" removes an inherited database setting, so only --db selects the database.
    // KALIVO_TRACE=5 makes the program write the trace lines the tests look for.
    return cli::RunIn(dir_,
                      "env -u KALIVO_DB KALIVO_UI=console KALIVO_TRACE=5 KALIVO_REGISTRY_DIR=" +
                          Quote(dir_ / "registry") + " ./Linkfix " + args,
                      input);
  }
  std::string Trace() const { return Read(dir_ / "Linkfix.trc"); }
  // Only the top level of dir_ is searched; any file with "_Sicherung_" in its name counts as a
  // backup.
  std::vector<fs::path> Backups() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (Has(e.path().filename().string(), "_Sicherung_")) found.push_back(e.path());
    }
    return found;
  }

  platform::testing::TempFolder folder_{"linkfix-cli"};
  // Bound to folder_'s path, so folder_ must be declared first.
  const fs::path& dir_ = folder_.Path();
};

TEST_F(LinkfixCli, ConsoleTakesTheProposedAddressOnAnEmptyLine) {
  PelistoInRegistry("pelisto-haupt", "8443");
  const fs::path db = Generate("--faults");
  const std::string before = Sqlite(db).Links();
  // The faulty database must hold several placeholders, otherwise the counts compared below would
  // prove little.
  const int placeholders = Count(before, "::QMURL::");
  ASSERT_GT(placeholders, 2);

  // The single empty line accepts the proposal taken from the registry.
  Result r = Run("--db " + Quote(db), "\n");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "Die unten angegebene Basis-URL zum Pelisto wurde")) << r.out;
  EXPECT_TRUE(Has(r.out,
                  "[Kalivo Pelisto URL Korrektur] (input; default: http://pelisto-haupt:8443/)\n"
                  "Basis-URL Ihres Pelisto-Hauptsystems:\n"))
      << r.out;

  const std::string after = Sqlite(db).Links();
  EXPECT_EQ(Count(after, "::QMURL::"), 0) << after;
  EXPECT_EQ(Count(after, "http://pelisto-haupt:8443/"), placeholders);
  // The lower-case "::qmurl::" link is left untouched: only the exact upper-case placeholder is
  // replaced.
  EXPECT_TRUE(Has(after, "::qmurl::pelisto/dokumente/Notfallplan.pdf")) << after;
  // Every link with the placeholder counts once, the one holding it twice included.
  EXPECT_TRUE(Has(r.out, "Es wurden " + std::to_string(LinesWith(before, "::QMURL::")) +
                             " Dokumentenzuordnungen auf den angegebenen Server umgeschrieben."))
      << r.out;
  // Exactly one link holds the placeholder twice, so there is one more occurrence than there are
  // lines. The message above reports links, not occurrences.
  EXPECT_EQ(LinesWith(before, "::QMURL::") + 1, placeholders);
  const std::vector<fs::path> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  // The backup still holds the links from before the run, so it was taken before any update.
  EXPECT_EQ(Sqlite(backups[0]).Links(), before);
  EXPECT_TRUE(Has(r.out, "Sicherungskopie der Datenbank: " + backups[0].string())) << r.out;
  EXPECT_TRUE(Has(Trace(), "[1] KVDBUTIL frmMain.cmdOk_Click: backup copy of the database: '" +
                               backups[0].string() + "'"))
      << Trace();
}

// No registry entry is written here; --base-url alone supplies the address, and no prompt appears.
TEST_F(LinkfixCli, BaseUrlCorrectsWithoutAsking) {
  const fs::path db = Generate("--faults");
  Result r = Run("--db " + Quote(db) + " --base-url 'https://pelisto.praxis.local/'");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "(input")) << r.out;
  EXPECT_TRUE(Has(r.out, "Der Korrekturlauf wurde erfolgreich abgeschlossen.")) << r.out;
  const std::string after = Sqlite(db).Links();
  // Both placeholders of the forwarding link are replaced by the same address.
  EXPECT_TRUE(Has(after,
                  "https://pelisto.praxis.local/pelisto/weiterleitung?ziel="
                  "https://pelisto.praxis.local/pelisto/dokumente/Hygieneplan.pdf\n"))
      << after;
  EXPECT_TRUE(Has(after, "::qmurl::")) << after;
  EXPECT_FALSE(Has(after, "::QMURL::")) << after;
}

TEST_F(LinkfixCli, EndOfInputCancelsWithoutChangesAndWithoutCopy) {
  // Without "--faults", and with empty input, the program meets end of input at the first prompt.
  const fs::path db = Generate("");
  const std::string before = Sqlite(db).Links();
  Result r = Run("--db " + Quote(db), "");
  EXPECT_EQ(r.exit, 1) << r.out << r.err;
  // No address in the registry: an empty proposal and the second hint.
  EXPECT_TRUE(Has(r.out, "Leider konnte auf diesem System keine Basis-URL")) << r.out;
  EXPECT_TRUE(Has(r.out, "[Kalivo Pelisto URL Korrektur] (input)\n")) << r.out;
  EXPECT_EQ(Sqlite(db).Links(), before);
  EXPECT_TRUE(Backups().empty());
}

TEST_F(LinkfixCli, AnAddressThatWouldStripThePlaceholdersIsRefusedAndNothingChanges) {
  const fs::path db = Generate("--faults");
  const std::string before = Sqlite(db).Links();
  // Each address is quoted for the shell. The empty, blank, ftp and scheme-less addresses are each
  // refused with status 5 and a message on standard error.
  for (const char* url : {"''", "'   '", "'ftp://qm/'", "'qm-server:8080'"}) {
    Result r = Run("--db " + Quote(db) + " --base-url " + url);
    EXPECT_EQ(r.exit, 5) << url << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "Basis-URL")) << url << r.err;
  }
  // The console without a proposal: Enter and blanks are refused and asked again; the end of
  // the input cancels.
  Result r = Run("--db " + Quote(db), "\n\n   \n");
  EXPECT_EQ(r.exit, 1) << r.out << r.err;
  EXPECT_EQ(Count(r.out, "[Kalivo Pelisto URL Korrektur] (input"), 3) << r.out;
  EXPECT_EQ(Count(r.out, "(icon: warning; buttons: OK)\nBitte geben Sie die Basis-URL"), 2)
      << r.out;
  EXPECT_EQ(Sqlite(db).Links(), before);
  EXPECT_TRUE(Backups().empty());

  // An address without its final "/" gets it, and the final message names the address used.
  r = Run("--db " + Quote(db), "http://qm:81\n");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "\nBasis-URL: http://qm:81/\n")) << r.out;
  EXPECT_TRUE(Has(Sqlite(db).Links(), "http://qm:81/pelisto/dokumente/Hygieneplan.pdf")) << Sqlite(db).Links();
}

// One case per kind of ending: 0 done or nothing to do, 2 unsupported version, 3 failed write, 4
// unexpected error.
TEST_F(LinkfixCli, ExitStatusTellsHowTheRunEnded) {
  struct Case {
    const char* name;
    std::string dbgenOptions;  // "" with `missing`: no database at all
    bool missing;
    std::string sql;  // run on the database before the program
    std::string args;
    int exit;
    const char* shown;  // part of standard output
  };
  // In the "write refused" case, a trigger aborts every UPDATE on treatqm, and the trigger's
  // message is expected on output followed by the routine's name.
  const Case cases[] = {
      {"version 32", "--version 32", false, "", "", 2,
       "(icon: warning; buttons: OK)\nDie aktuelle ORV KALIVO-Datenbank hat eine Version "
       "'DBVersion 32, KV 3.8 (02/2008)'."},
      {"nothing to correct", "", false, "UPDATE treatqm SET docurl = 'http://qm/' || id", "", 0,
       "Alle Pelisto-Dokumentzuordnungen liegen bereits im korrekten Format vor."},
      {"no links", "--version 40", false, "DELETE FROM treatqm", "", 0,
       "enthält keine Pelisto-Dokumentzuordnungen"},
      {"no database", "", true, "", "", 4, "(icon: critical; buttons: OK)\nUnerwarteter Fehler "},
      {"write refused", "", false,
       "CREATE TRIGGER refuse BEFORE UPDATE ON treatqm BEGIN SELECT RAISE(ABORT, 'gesperrt'); END",
       "--base-url http://x/", 3, "gesperrt\n[frmMain.cmdOk_Click]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes the "no database" case really lack one, and stops one case's
    // database from carrying into the next.
    fs::remove(dir_ / "kalivo.db");
    fs::path db = dir_ / "kalivo.db";
    if (!c.missing) db = Generate(c.dbgenOptions);
    if (!c.sql.empty()) Sqlite(db).Exec(c.sql);
    Result r = Run("--db " + Quote(db) + " " + c.args);
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
  }
}

// An unknown option is named on standard error and ends with status 5.
TEST_F(LinkfixCli, HelpIsGermanAndAWrongCommandLineIsRefused) {
  Result help = Run("--help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_TRUE(Has(help.out, "Aufruf:\n  Linkfix [--db VERBINDUNG] [--base-url URL]")) << help.out;
  EXPECT_TRUE(Has(help.out, "Rückgabewerte:")) << help.out;
  Result wrong = Run("--url x");
  EXPECT_EQ(wrong.exit, 5);
  EXPECT_TRUE(Has(wrong.err, "Unbekannte Option '--url'")) << wrong.err;
}

}  // namespace
