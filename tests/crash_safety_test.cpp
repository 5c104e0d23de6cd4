// Changes to the practice's database survive a killed program: Solvik3 and Linkfix are killed
// (SIGKILL) in the middle of a long repair or correction on a large generated database, and the
// database must then be exactly as before or exactly as after, with an intact structure. A backup
// copy cut short by the kill must not carry the name of a finished copy.
//
// The kill is triggered by what the program visibly does (its rollback journal growing, the
// temporary backup file appearing), not by a timer, so the tests hold on a loaded machine.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"
#include "tests/cli_support.h"
#include "tests/db_support.h"

namespace {

namespace fs = std::filesystem;

using cli::Quote;

void Exec(const fs::path& db, const std::string& sql) { cli::ExecuteSql(db, sql); }

// What a database holds: per table a hash of its rows in rowid order and their number, and the
// verdict of PRAGMA integrity_check. Opening it read-write lets SQLite roll back a journal left
// by a killed writer, as the next program to open the file would.
struct DbState {
  std::map<std::string, std::pair<std::uint64_t, std::int64_t>> tables;
  std::string integrity;
  bool SameData(const DbState& o) const { return tables == o.tables; }
};

DbState StateOf(const fs::path& db) {
  DbState state;
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    state.integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  std::vector<std::string> names;
  sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& name : names) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over every value and separator
    std::int64_t rows = 0;
    auto mix = [&](const void* p, int n) {
      for (int i = 0; i < n; ++i) {
        hash ^= static_cast<const unsigned char*>(p)[i];
        hash *= 1099511628211ull;
      }
    };
    sqlite3_prepare_v2(h, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").c_str(), -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const void* v = sqlite3_column_blob(st, c);
        mix(v, v ? sqlite3_column_bytes(st, c) : 0);
        mix(v ? "|" : "~", 1);
      }
      mix("\n", 1);
    }
    sqlite3_finalize(st);
    state.tables[name] = {hash, rows};
  }
  sqlite3_close(h);
  return state;
}

// Starts `argv` in `dir` with `input` on standard input (output discarded) and kills it with
// SIGKILL as soon as `ready` holds. Returns true when it was killed, false when it ended first.
bool KillWhen(const fs::path& dir, const std::vector<std::string>& argv, const std::string& input,
              const std::function<bool()>& ready) {
  std::ofstream(dir / "in.txt") << input;
  platform::testing::BackgroundProgram program;
  std::string error;
  EXPECT_TRUE(program.Start(
      argv, {(dir / "in.txt").string(), (dir / "out.txt").string(), true, dir.string()}, &error))
      << error;
  // No time limit of our own: the trigger either comes or the program ends.
  for (;;) {
    if (ready()) return program.KillAndReap(SIGKILL);
    if (!program.Running()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

bool NonEmptyFile(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && fs::file_size(p, ec) > 0;
}

// The trigger for "in the middle of a change": the rollback journal of `db` has grown to 1 MB
// (the change has written hundreds of pages in one transaction), or it has come and gone 20 times
// (the change is made of many small transactions, and 20 of them are done).
std::function<bool()> MiddleOfChange(const fs::path& db) {
  struct Seen {
    bool present = false;
    int appearances = 0;
  };
  auto seen = std::make_shared<Seen>();
  const fs::path journal = db.string() + "-journal";
  return [journal, seen] {
    std::error_code ec;
    const auto size = fs::file_size(journal, ec);
    if (ec) {
      seen->present = false;
      return false;
    }
    if (!seen->present) ++seen->appearances;
    seen->present = true;
    return size >= (1u << 20) || seen->appearances >= 20;
  };
}

class CrashSafety : public ::testing::Test {
 protected:
  CrashSafety() : dir_(folder_.Path()) {
    fs::create_directories(dir_ / "registry");
    setenv("KALIVO_UI", "console", 1);
    setenv("KALIVO_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    unsetenv("KALIVO_DB");
  }

  fs::path Generate(const std::string& name, const std::string& options) {
    const fs::path out = dir_ / name;
    std::vector<std::string> argv{DBGEN_EXE, "--out", out.string()};
    for (const std::string& word : cli::Words(options)) argv.push_back(word);
    const platform::testing::ProgramResult run = platform::testing::RunProgram(argv);
    EXPECT_EQ(run.exit, 0) << options << "\n" << run.err;
    return out;
  }
  fs::path CopyAs(const fs::path& from, const std::string& name) {
    fs::copy_file(from, dir_ / name, fs::copy_options::overwrite_existing);
    return dir_ / name;
  }
  // Files in the test folder whose name starts with `prefix`.
  std::vector<fs::path> FilesStartingWith(const std::string& prefix) const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
    return found;
  }

  // The database after the kill holds exactly the state before or the state after the change.
  void ExpectBeforeOrAfter(const fs::path& db, bool killed, const DbState& before,
                           const DbState& after) {
    const bool hotJournal = NonEmptyFile(fs::path(db.string() + "-journal"));
    const DbState now = StateOf(db);
    EXPECT_EQ(now.integrity, "ok");
    const bool isBefore = now.SameData(before);
    const bool isAfter = now.SameData(after);
    EXPECT_TRUE(isBefore || isAfter) << "half a change is left in the database";
    // A journal left behind means the change had not been committed: it is taken back whole.
    if (hotJournal) {
      EXPECT_TRUE(isBefore);
    }
    std::cout << "[ killed " << (killed ? "mid-change" : "never (program ended)")
              << (hotJournal ? ", journal left" : "") << " -> database "
              << (isBefore  ? "as before"
                  : isAfter ? "as after"
                            : "MIXED")
              << " ]\n";
  }

  platform::testing::TempFolder folder_{"crash-safety"};
  fs::path dir_;
};

TEST_F(CrashSafety, KilledSolvik3RepairLeavesTheDatabaseBeforeOrAfterAndNoFinishedLookingCopy) {
  // A large database with many duplicated appointment numbers: check 24 deletes every
  // appointment of such a number, one statement per number.
  const fs::path original = Generate("original.db", "--seed 5 --size 50000");
  Exec(original, "INSERT INTO termine SELECT * FROM termine WHERE nr % 8 = 0");
  const DbState before = StateOf(original);
  ASSERT_EQ(before.integrity, "ok");
  const fs::path expected = CopyAs(original, "expected.db");
  Exec(expected,
       "DELETE FROM termine WHERE nr IN (SELECT nr FROM termine GROUP BY nr HAVING COUNT(*) > 1)");
  const DbState after = StateOf(expected);
  fs::remove(expected);

  // Killed while it writes the backup copy: only the temporary file may be there, or a
  // finished copy that is complete.
  {
    const fs::path db = CopyAs(original, "kalivo.db");
    const bool killed =
        KillWhen(dir_, {SOLVIK3_EXE, "--repair", "24", "--db", db.string(), "--report", "r1.txt"},
                 "j\n\n", [&] {
                   for (const auto& f : FilesStartingWith("kalivo_Sicherung_"))
                     if (f.string().ends_with(".unvollstaendig")) return true;
                   return false;
                 });
    for (const auto& f : FilesStartingWith("kalivo_Sicherung_")) {
      if (f.string().ends_with(".unvollstaendig") || f.string().ends_with("-journal")) continue;
      SCOPED_TRACE(f.string());
      const DbState copy = StateOf(f);
      EXPECT_EQ(copy.integrity, "ok");
      EXPECT_TRUE(copy.SameData(before)) << "a file with a finished copy's name is complete";
    }
    ExpectBeforeOrAfter(db, killed, before, after);
    for (const auto& f : FilesStartingWith("kalivo")) fs::remove(f);
  }

  // Killed in the middle of the repair, once its rollback journal shows that it is well under
  // way. Should
  // a very busy machine let the repair end before the journal is seen, it is tried again.
  bool killed = false;
  for (int attempt = 1; attempt <= 3 && !killed; ++attempt) {
    for (const auto& f : FilesStartingWith("kalivo")) fs::remove(f);
    const fs::path db = CopyAs(original, "kalivo.db");
    killed =
        KillWhen(dir_, {SOLVIK3_EXE, "--repair", "24", "--db", db.string(), "--report", "r2.txt"},
                 "j\n\n", MiddleOfChange(db));
    ExpectBeforeOrAfter(db, killed, before, after);
    // The copy made before the repair was finished and holds the state before.
    const auto copies = FilesStartingWith("kalivo_Sicherung_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FALSE(copies[0].string().ends_with(".unvollstaendig"));
    EXPECT_TRUE(StateOf(copies[0]).SameData(before));
  }
  EXPECT_TRUE(killed) << "the repair was never caught while it wrote";
}

TEST_F(CrashSafety, KilledLinkfixCorrectionLeavesTheLinksAllOldOrAllNew) {
  const fs::path original = Generate("original.db", "--seed 6 --size 2000 --version 40");
  Exec(original,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
       "INSERT INTO treatqm(fkleistung, titel, docurl) "
       "SELECT i % 27, 'Dokument ' || i, '::QMURL::doku/' || i || '.pdf' FROM n");
  const DbState before = StateOf(original);
  const fs::path expected = CopyAs(original, "expected.db");
  Exec(expected, "UPDATE treatqm SET docurl = replace(docurl, '::QMURL::', 'http://qm:81/')");
  const DbState after = StateOf(expected);
  fs::remove(expected);

  fs::copy_file(LINKFIX_EXE, dir_ / "Linkfix");
  bool killed = false;
  for (int attempt = 1; attempt <= 3 && !killed; ++attempt) {
    for (const auto& f : FilesStartingWith("kalivo")) fs::remove(f);
    const fs::path db = CopyAs(original, "kalivo.db");
    killed = KillWhen(
        dir_, {(dir_ / "Linkfix").string(), "--db", db.string(), "--base-url", "http://qm:81/"}, "",
        MiddleOfChange(db));
    ExpectBeforeOrAfter(db, killed, before, after);
  }
  EXPECT_TRUE(killed) << "the correction was never caught while it wrote";
}

}  // namespace
