/*
 * Tests the SQLite backup: the time-stamped name beside the original and its numbered fallbacks,
 * that a copy holds only committed data, that failures leave no file, and that the copy is written
 * under a temporary name and renamed when complete. BackupTest builds its fixtures with plain
 * SQLite in a temporary folder. RenameWatch wraps the default file system to observe the final
 * rename, or to refuse it.
 */
#include "dbtools/common/db_backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_folder.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"

namespace dbtools {
namespace {

namespace fs = std::filesystem;

// 15.03.2024 10:30:05
const double kNow = runtime::DayNumberFromDate(2024, 3, 15) + (10 * 3600 + 30 * 60 + 5) / 86400.0;

class BackupTest : public ::testing::Test {
 public:
  // temp is declared before dir, so it is already constructed when dir takes its path.
  BackupTest() : dir(temp.Path()) {}

  static void Exec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  static long long Count(const std::string& file) { return CountOf(file); }
  // Static and public so that RenameWatch can count the rows of the temporary file at the moment
  // it is renamed.
  static long long CountOf(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the file cannot be opened or has no table termine.
    long long n = -1;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM termine", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  platform::testing::TempFolder temp{"kalivo-backup"};
  fs::path dir;
};

TEST_F(BackupTest, CopiesBesideTheOriginalWithTimeStampAndNeverOverwrites) {
  const std::string file = (dir / "kalivo.db").string();
  Exec(file, "CREATE TABLE termine(nr INTEGER); INSERT INTO termine VALUES(1),(2),(3);");

  const std::string first = BackupSqliteDatabase(file, kNow);
  // kNow is 10:30:05 on 15.03.2024, hence the stamp 20240315_103005; attempt 1 adds no number.
  EXPECT_EQ(first, (dir / "kalivo_Sicherung_20240315_103005.db").string());
  EXPECT_EQ(Count(first), 3);

  Exec(file, "INSERT INTO termine VALUES(4);");
  // Same kNow, so the first name is taken and the second attempt appends _2.
  const std::string second = BackupSqliteDatabase(file, kNow);
  EXPECT_EQ(second, (dir / "kalivo_Sicherung_20240315_103005_2.db").string());
  EXPECT_EQ(Count(second), 4);
  EXPECT_EQ(Count(first), 3) << "the first copy stays as it was";
}

TEST_F(BackupTest, CopyHoldsTheCommittedStateWhileAnotherConnectionWrites) {
  const std::string file = (dir / "wal.db").string();
  Exec(file,
       "PRAGMA journal_mode=WAL; CREATE TABLE termine(nr INTEGER); INSERT INTO termine VALUES(1);");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  // The writer's open transaction holds row 2 uncommitted while the backup runs, so the copy must
  // see only row 1.
  ASSERT_EQ(
      sqlite3_exec(writer, "BEGIN; INSERT INTO termine VALUES(2);", nullptr, nullptr, nullptr),
      SQLITE_OK);
  const std::string copy = BackupSqliteDatabase(file, kNow);
  sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  EXPECT_EQ(Count(copy), 1);
}

TEST_F(BackupTest, FailuresLeaveNoFileBehind) {
  // A missing file is refused before any name is claimed, so nothing is created.
  EXPECT_THROW(BackupSqliteDatabase((dir / "fehlt.db").string(), kNow), runtime::AppError);

  const std::string notADb = (dir / "text.db").string();
  std::ofstream(notADb) << "Dies ist keine Datenbank, sondern ein längerer Text ohne jeden Sinn.";
  try {
    BackupSqliteDatabase(notADb, kNow);
    ADD_FAILURE() << "a file that is no database was copied";
  } catch (const runtime::AppError& e) {
    // The description quotes the unreadable file's path, which contains "text".
    EXPECT_NE(e.description.find("text"), std::string::npos) << e.description;
  }
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  // The failed copy of text.db must have removed its temporary file.
  EXPECT_EQ(files, 1) << "only the text file itself";
}

// Watches the moment the copy gets its name: until then only the temporary file exists.
class RenameWatch : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  long RenameFile(const std::string& from, const std::string& to) override {
    renames.emplace_back(from, to);
    // Checked before the real rename, because the final name must appear only through it.
    finalExistedBefore = fs::exists(to);
    // Two rows here prove the temporary file was already complete when the rename was asked for.
    rowsInPartial = BackupTest::CountOf(from);
    // A refused rename lets the test check that the temporary file is removed and no final name
    // appears.
    if (failRename) return platform::ERROR_ACCESS_DENIED;
    return target().RenameFile(from, to);
  }
  std::vector<std::pair<std::string, std::string>> renames;
  // Both start at values the expectations reject, so a rename that never happens fails the test.
  bool finalExistedBefore = true;
  long long rowsInPartial = -1;
  bool failRename = false;
};

TEST_F(BackupTest, CopyIsWrittenUnderATemporaryNameAndRenamedWhenComplete) {
  const std::string file = (dir / "kalivo.db").string();
  Exec(file, "CREATE TABLE termine(nr INTEGER); INSERT INTO termine VALUES(1),(2);");
  RenameWatch watch(platform::FileSystem::Default());
  const std::string copy = BackupSqliteDatabase(file, kNow, watch);
  ASSERT_EQ(watch.renames.size(), 1u);
  EXPECT_EQ(watch.renames[0].first, copy + ".unvollstaendig");
  EXPECT_EQ(watch.renames[0].second, copy);
  EXPECT_FALSE(watch.finalExistedBefore) << "the finished name appears only with the rename";
  EXPECT_EQ(watch.rowsInPartial, 2) << "the temporary file was complete when renamed";
  EXPECT_EQ(Count(copy), 2);
  EXPECT_FALSE(fs::exists(copy + ".unvollstaendig"));

  // A left-over temporary file of an earlier, interrupted copy keeps its name from being used.
  std::ofstream(dir / "kalivo_Sicherung_20240315_103005_2.db.unvollstaendig") << "halb";
  // Name 1 is the copy made above and name 2 is blocked by the left-over temporary file, so
  // attempt 3 is used.
  const std::string third = BackupSqliteDatabase(file, kNow);
  EXPECT_EQ(third, (dir / "kalivo_Sicherung_20240315_103005_3.db").string());

  // When the rename fails, neither name is left behind and the caller is told.
  RenameWatch failing(platform::FileSystem::Default());
  failing.failRename = true;
  // Names 1 to 3 are taken, so this attempt uses _4; after the refused rename both of its names
  // must be gone.
  EXPECT_THROW(BackupSqliteDatabase(file, kNow, failing), runtime::AppError);
  EXPECT_FALSE(fs::exists(dir / "kalivo_Sicherung_20240315_103005_4.db"));
  EXPECT_FALSE(fs::exists(dir / "kalivo_Sicherung_20240315_103005_4.db.unvollstaendig"));
}

}  // namespace
TEST(BackupFileNameTest, StampGoesBetweenStemAndExtension) {
  // 10:30:00 on 15.03.2024, giving the stamp 20240315_103000.
  const double t = runtime::DayNumberFromDate(2024, 3, 15) + (10 * 3600 + 30 * 60) / 86400.0;
  struct Case {
    const char* file;
    int n;
    const char* expected;
  };
  // A dot inside a folder name (daten.v2) or a leading dot (.kalivo) starts no extension, and in
  // a.b.db only the last dot does.
  const Case cases[] = {
      {"/data/kalivo.db", 1, "/data/kalivo_Sicherung_20240315_103000.db"},
      {"/data/kalivo.db", 3, "/data/kalivo_Sicherung_20240315_103000_3.db"},
      {"kalivo.db", 1, "kalivo_Sicherung_20240315_103000.db"},
      {"/daten.v2/kalivo", 1, "/daten.v2/kalivo_Sicherung_20240315_103000"},
      {"/data/.kalivo", 1, "/data/.kalivo_Sicherung_20240315_103000"},
      {"/data/a.b.db", 1, "/data/a.b_Sicherung_20240315_103000.db"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbtools::BackupFileName(c.file, t, c.n), c.expected) << c.file;
}

}  // namespace dbtools
