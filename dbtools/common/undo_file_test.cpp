// The undo script must give back exactly what was changed, so it is run against a real database
// after the changes; and a script must exist on disk only when it was committed.

#include "dbtools/common/undo_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/temp_folder.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"

namespace dbtools {
namespace {

namespace fs = std::filesystem;
using runtime::Variant;

// 15.03.2024 10:30:05
const double kNow = runtime::DayNumberFromDate(2024, 3, 15) + (10 * 3600 + 30 * 60 + 5) / 86400.0;

// Each Db opens its own connection to the database file.
class Db {
 public:
  explicit Db(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
  ~Db() { sqlite3_close(db_); }
  // Returns "" on success, so tests compare the result with "". On failure it returns SQLite's
  // message, or "?" when none is given. sqlite3_exec runs every ';'-separated statement, which
  // lets a whole script run in one call.
  std::string Exec(const std::string& sql) {
    char* err = nullptr;
    std::string message;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
      message = err ? err : "?";
    sqlite3_free(err);
    return message;
  }
  // Every row as "a|b|c" lines in key order, NULL as "<null>".
  std::string Dump() {
    std::string out;
    sqlite3_stmt* st = nullptr;
    // sqlite3_column_text renders numbers as text, so 12.5 and -0.0001 compare as strings in the
    // dump.
    sqlite3_prepare_v2(db_, "SELECT * FROM t ORDER BY id", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* text = sqlite3_column_text(st, i);
        out += (i ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "<null>");
      }
      out += "\n";
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The dump taken before the changes must come back exactly after the changes are made and the
// committed script is run.
TEST(UndoFile, TheScriptPutsBackUpdatedDeletedAndInsertedRows) {
  platform::testing::TempFolder temp;
  Db db(temp.File("kalivo.db"));
  // The values exercise quote doubling, a non-ASCII letter, Null, and a negative currency
  // fraction.
  ASSERT_EQ(db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, docurl TEXT, betrag NUMERIC, tag TEXT);"
                    "INSERT INTO t VALUES (1, '::QMURL::doc/O''Brien ä.pdf', 12.5, NULL);"
                    "INSERT INTO t VALUES (2, NULL, -0.0001, '2024-03-15 10:30:05');"
                    "INSERT INTO t VALUES (3, 'bleibt', 7, 'x');"),
            "");
  const std::string before = db.Dump();
  std::string path;
  {
    // The CRLF in the heading checks that CR is dropped from the head lines.
    UndoFile undo(platform::FileSystem::Default(), temp.File("undo"), "Linkfix", kNow,
                  "Linkfix: Korrektur\r\nder Links", "DSN=kalivo");
    undo.RecordUpdate("t", {{"id", Variant(std::int32_t{1})}},
                      {{"docurl", Variant("::QMURL::doc/O'Brien ä.pdf")},
                       {"betrag", Variant(12.5)},
                       {"tag", Variant::Null()}});
    // An int64 key is written as a plain integer, just like the int32 key above.
    undo.RecordUpdate("t", {{"id", Variant(std::int64_t{2})}}, {{"docurl", Variant::Null()}});
    undo.RecordDelete("t", {{"id", Variant(std::int32_t{3})},
                            {"docurl", Variant("bleibt")},
                            {"betrag", Variant(runtime::Currency{70000})},
                            {"tag", Variant("x")}});
    undo.RecordInsert("t", {{"id", Variant(std::int32_t{4})}});
    // The scope ends right after Commit, so the destructor must keep the file that is read at 436.
    undo.Commit();
    path = undo.Path();
    EXPECT_EQ(undo.Statements(), 4);
  }
  EXPECT_EQ(path, temp.File("undo/Linkfix_Rueckgaengig_20240315_103005.sql"));
  // The rows are changed only after the script is committed, which is the order a program must
  // follow.
  ASSERT_EQ(db.Exec("UPDATE t SET docurl = 'http://qm/doc/x.pdf', betrag = 1, tag = 'neu' WHERE "
                    "id = 1; UPDATE t SET docurl = 'gesetzt' WHERE id = 2;"
                    "DELETE FROM t WHERE id = 3; INSERT INTO t VALUES (4, 'neu', 1, NULL);"),
            "");
  ASSERT_NE(db.Dump(), before);

  const std::string script = temp.Read("undo/Linkfix_Rueckgaengig_20240315_103005.sql");
  EXPECT_TRUE(script.starts_with("-- Linkfix: Korrektur\n-- der Links\n-- Erstellt 15.03.2024 "
                                 "10:30:05, Datenbank: DSN=kalivo\n"))
      << script;
  // The head comment lines run along with the statements.
  EXPECT_EQ(db.Exec(script), "") << script;
  EXPECT_EQ(db.Dump(), before) << script;
}

// The rows that statements of a connection change come back when the script runs after the
// commit: a table without a key whose rows are changed twice, a table deleted whole and filled
// again (the script must delete the new rows before it puts the old ones back), recordset changes.
TEST(UndoRecording, TheScriptTakesBackEveryStatementInReverseOrder) {
  platform::testing::TempFolder temp;
  const std::string file = temp.File("kalivo.db");
  {
    Db db(file);
    ASSERT_EQ(db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n LONG);"
                      "CREATE TABLE nokey (a LONG, s TEXT);"
                      "INSERT INTO t VALUES (1, 'eins', 1), (2, NULL, 2), (3, 'drei', 3);"
                      "INSERT INTO nokey VALUES (1, 'x'), (1, 'y'), (2, 'y'), (2, 'y');"),
              "");
  }
  // Each call opens fresh connections. nokey is listed by a and s because its rows have no key to
  // order by.
  auto dump = [&] {
    Db db(file);
    std::string out = db.Dump();
    // nokey in a fixed order: its rows have no key.
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT a || '/' || s FROM nokey ORDER BY a, s", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) + std::string("\n");
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
  };
  const std::string before = dump();

  auto cn = std::make_shared<db::Connection>();
  cn->Open(file);
  std::string path;
  {
    UndoFile undo(platform::FileSystem::Default(), temp.Path().string(), "Solvik3", kNow,
                  "Solvik3: Reparatur", file);
    // Declared after undo, so it is destroyed first and stops recording before the file's
    // destructor runs.
    UndoRecording recording(*cn);
    cn->BeginTrans();
    // Rows (1,'x') and (1,'y') become 'xz' and 'yz'. The next statement turns them into 'xz!' and
    // 'yz!' with a = 11, so the undo must reverse the second update before the first.
    cn->Execute("UPDATE nokey SET s = s || 'z' WHERE a = 1");
    cn->Execute("UPDATE nokey SET s = s || ?, a = a + 10 WHERE s LIKE ?",
                {Variant("!"), Variant("%z")});
    // Both duplicate (2,'y') rows go and one comes back; the script must delete the new row before
    // reinserting the two old ones.
    cn->Execute("DELETE FROM nokey WHERE a = 2");
    cn->Execute("INSERT INTO nokey VALUES (2, 'y')");
    cn->Execute("UPDATE t SET name = 'x' || name WHERE id <= 2");
    cn->Execute("DELETE FROM t WHERE id = 3");
    cn->Execute("INSERT INTO t (id, name, n) VALUES (3, 'neu', 30), (4, 'vier', 4)");
    auto rs = cn->OpenRecordset("SELECT id, name FROM t WHERE id = 1", db::CursorType::Static,
                                db::LockType::Optimistic);
    rs->SetValue("name", Variant("eins?"));
    rs->Update();
    rs->Close();
    // 2 + 2 + 2 + 1 + 2 + 1 + 2 rows from the statements plus 1 from the recordset makes 13.
    EXPECT_EQ(recording.Rows(), 13u);
    // The order WriteTo, Commit, then CommitTrans is the one the header requires.
    recording.WriteTo(undo);
    undo.Commit();
    cn->CommitTrans();
    path = undo.Path();
  }
  cn->Close();
  ASSERT_NE(dump(), before);
  const std::string script = temp.Read(fs::path(path).filename().string());
  Db db(file);
  // The script runs through a separate connection after cn is closed.
  EXPECT_EQ(db.Exec(script), "") << script;
  EXPECT_EQ(dump(), before) << script;
}

// Both statements throw, no rows are kept, and the sum of n stays 1 + 2 = 3, so neither statement
// changed anything.
TEST(UndoRecording, StatementsWhoseRowsCannotBeReadChangeNothing) {
  platform::testing::TempFolder temp;
  const std::string file = temp.File("kalivo.db");
  {
    Db db(file);
    ASSERT_EQ(db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n LONG);"
                      "INSERT INTO t VALUES (1, 1), (2, 2);"),
              "");
  }
  auto cn = std::make_shared<db::Connection>();
  cn->Open(file);
  UndoRecording recording(*cn);
  EXPECT_THROW(cn->Execute("DELETE FROM t WHERE id > 0 ORDER BY id LIMIT 1"), runtime::AppError);
  EXPECT_THROW(cn->Execute("UPDATE t SET n = 5 FROM t AS u WHERE u.id = t.id"), runtime::AppError);
  EXPECT_EQ(recording.Rows(), 0u);
  auto rs = cn->OpenRecordset("SELECT SUM(n) FROM t");
  EXPECT_EQ(rs->Fields(0).Value().ToLongLong(), 3);
}

TEST(UndoFile, OnlyACommittedScriptStaysAndNoFileIsReplaced) {
  platform::testing::TempFolder temp;
  // The first name is taken by a file holding "alt", so the UndoFile must use the "_2" name and
  // leave that file alone.
  const std::string first = UndoFileName(temp.String(), "S", kNow);
  { std::ofstream(first) << "alt"; }
  {
    UndoFile undo(platform::FileSystem::Default(), temp.String(), "S", kNow, "h", "d");
    EXPECT_EQ(undo.Path(), UndoFileName(temp.String(), "S", kNow, 2));
    undo.RecordInsert("t", {{"id", Variant(std::int32_t{1})}});
    // Names that are not plain identifiers never reach the script.
    EXPECT_THROW(undo.RecordInsert("t; DROP TABLE t", {{"id", Variant(std::int32_t{1})}}),
                 runtime::AppError);
    EXPECT_THROW(undo.RecordUpdate("t", {{"id", Variant(std::int32_t{1})}}, {{"a b", Variant(1)}}),
                 runtime::AppError);
  }
  EXPECT_EQ(temp.Read(fs::path(first).filename().string()), "alt");
  // The scope ended without Commit, so the "_2" file is gone while the older file keeps "alt".
  EXPECT_FALSE(fs::exists(UndoFileName(temp.String(), "S", kNow, 2)));

  // A write that fails (a full disk) throws, and the partial script does not stay.
  platform::testing::FaultyFileSystem faulty;
  // The constructor's head write gets through; the RecordInsert append fails, and so does Commit.
  faulty.FailOnAppend(2);
  {
    UndoFile undo(faulty, temp.String(), "F", kNow, "h", "d");
    EXPECT_THROW(undo.RecordInsert("t", {{"id", Variant(std::int32_t{1})}}), runtime::AppError);
    EXPECT_THROW(undo.Commit(), runtime::AppError);
  }
  EXPECT_FALSE(fs::exists(UndoFileName(temp.String(), "F", kNow)));

  // first is a file, so no folder can be created below it and the constructor throws.
  EXPECT_THROW(UndoFile(platform::FileSystem::Default(), first + "/unter", "S", kNow, "h", "d"),
               runtime::AppError);
}

}  // namespace
}  // namespace dbtools
