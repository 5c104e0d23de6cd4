// The version and configuration exports of libInstavo.so on a data source "DXSYS" served by
// the SQLite ODBC driver, checked in the database file itself.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instavo/exports_fixture.h"
#include "instavo/version_tables.h"
#include "platform/system_info.h"
#include "platform/testing/sqlite_odbc_driver.h"

namespace instavo {
namespace {

using testing::MakeRecord;

// Four tables: the three version tables share their leading columns, and KSConfig is a
// property/value list. SqliteExec runs the whole string as one script, so each statement must end
// with a semicolon. The tests' SELECTs and the exports use these column names.
constexpr const char* kSchema =
    "CREATE TABLE dxServerVersion(Datum TIMESTAMP, Status INTEGER, MaschineName VARCHAR(255),"
    " Version INTEGER, Revision INTEGER, Benutzer VARCHAR(255), OSVersion VARCHAR(255));"
    "CREATE TABLE dxViewerVersion(Datum TIMESTAMP, Status INTEGER, MaschineName VARCHAR(255),"
    " Version INTEGER, Revision INTEGER, Benutzer VARCHAR(255), OSVersion VARCHAR(255));"
    "CREATE TABLE dxOptionVersion(Datum TIMESTAMP, Status INTEGER, MaschineName VARCHAR(255),"
    " Version INTEGER, Revision INTEGER, Benutzer VARCHAR(255), dxSysOption INTEGER,"
    " OptionName VARCHAR(255));"
    "CREATE TABLE KSConfig(Property VARCHAR(255), Wert VARCHAR(255));";

using platform::testing::SqliteOdbcDriver;

// Gives each test a fresh database file in dir_, a driver entry named SQLite3, and a data source
// DXSYS that uses that driver and points at the file.
class VersionTablesExportsTest : public testing::InstavoLibraryTest {
 protected:
  void SetUp() override {
    InstavoLibraryTest::SetUp();
    // Stops before any file is written when no driver library was found.
    ASSERT_FALSE(SqliteOdbcDriver().empty())
        << "SQLite ODBC driver (libsqliteodbc) is not installed";
    database_ = dir_->File("dxsys.db");
    db::testing::SqliteExec(database_, kSchema);
    // The driver name "SQLite3" written here must match the Driver= line of the DXSYS section
    // written below.
    std::ofstream(dir_->File("odbcinst.ini")) << "[SQLite3]\nDriver=" << SqliteOdbcDriver() << "\n";
    std::ofstream(dir_->File("user.ini"))
        << "[DXSYS]\nDriver=SQLite3\nDatabase=" << database_ << "\n";
  }

  // One row per line, columns separated by "|", NULL as "NULL".
  std::vector<std::string> Rows(const std::string& sql) {
    // Reads the file with the sqlite3 C API rather than through ODBC, so results show what the
    // library actually committed. sqlite3_column_text turns numbers into text, so a row with
    // Status 2, Version 503 and a NULL text column becomes "2|503|NULL".
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open(database_.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    // If preparing fails, the failure is reported and stmt stays null, so the loop is skipped and
    // an empty vector comes back.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        // The separator goes in front of every column except the first.
        row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // The tests expect stored machine names to be cut to 15 characters, so a 20-character name keeps
  // only its first 15.
  static std::string Machine() { return platform::ComputerName().substr(0, 15); }

  std::string database_;
};

// Version is stored as major*100+minor: MakeRecord(5, 3, 7) gives Version 503 and Revision 7. The
// first row ends as Status 2 and the newer one as Status 1.
TEST_F(VersionTablesExportsTest, ServerVersionKeepsTheOlderEntryAsSuperseded) {
  auto set = Export<std::int32_t (*)(ServerRecord*)>("SetServerVersion");
  auto get = Export<std::int32_t (*)(ServerRecord*)>("GetServerVersion");
  auto first = MakeRecord<ServerRecord>(5, 3, 7);
  ASSERT_EQ(set(&first), 1);
  // SetServerVersion writes the machine, user and OS text back into the caller's record, which the
  // checks below then compare against the table.
  EXPECT_EQ(first.machineName, Machine());
  EXPECT_EQ(first.userName, platform::UserName());
  EXPECT_NE(std::string(first.osText).find(", Build: "), std::string::npos) << first.osText;
  auto second = MakeRecord<ServerRecord>(5, 4, 0);
  ASSERT_EQ(set(&second), 1);

  EXPECT_EQ(Rows("SELECT Status, Version, Revision, MaschineName, Benutzer, OSVersion"
                 " FROM dxServerVersion ORDER BY rowid"),
            (std::vector<std::string>{
                "2|503|7|" + Machine() + "|" + platform::UserName() + "|" + first.osText,
                "1|504|0|" + Machine() + "|" + platform::UserName() + "|" + first.osText}));
  EXPECT_EQ(Rows("SELECT count(*) FROM dxServerVersion WHERE Datum IS NULL OR Version = -13"),
            std::vector<std::string>{"0"});

  // Removing the newer row and marking the older one Status 1 shows that Get reads the current row
  // and decodes 503 into major 5 and minor 3.
  db::testing::SqliteExec(database_, "DELETE FROM dxServerVersion WHERE Version = 504");
  db::testing::SqliteExec(database_, "UPDATE dxServerVersion SET Status = 1");
  ServerRecord read{};
  ASSERT_EQ(get(&read), 1);
  EXPECT_EQ(read.major, 5);
  EXPECT_EQ(read.minor, 3);
  EXPECT_EQ(read.revision, 7);
  EXPECT_EQ(read.machineName, Machine());
  EXPECT_STREQ(read.osText, first.osText);
}

TEST_F(VersionTablesExportsTest, ServerVersionOnAnEmptyTableAndAFailedWriteThatRollsBack) {
  auto get = Export<std::int32_t (*)(ServerRecord*)>("GetServerVersion");
  auto set = Export<std::int32_t (*)(ServerRecord*)>("SetServerVersion");
  ServerRecord read{};
  std::int32_t rc = -1;
  // Boxes collects the text of the message boxes shown while the call runs; the first part checks
  // an empty table, which gives 0 and a box captioned with the export's name.
  std::string shown = Boxes([&] { rc = get(&read); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("[GetServerVersion]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Kein Versionseintrag in DB gefunden !"), std::string::npos) << shown;

  // The new row is refused after the status change and the placeholder: both are undone.
  db::testing::SqliteExec(database_,
                          "INSERT INTO dxServerVersion(Status, Version) VALUES(1, 500);"
                          "CREATE TRIGGER refuse BEFORE INSERT ON dxServerVersion"
                          " WHEN NEW.Status = 1 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;");
  auto record = MakeRecord<ServerRecord>(6, 0, 0);
  // The trigger aborts the insert. The caption, the "Fehler '-1'" line, the driver's message and
  // the State detail built in ErrorOf all appear in the box.
  shown = Boxes([&] { rc = set(&record); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("[Vondra.dll]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Fehler '-1' in SetDXServerVersion\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("gesperrt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("State:"), std::string::npos) << shown;
  // The rollback restores the existing row's Status 1 and removes the placeholder, so exactly the
  // one seeded row remains.
  EXPECT_EQ(Rows("SELECT Status, Version FROM dxServerVersion"), std::vector<std::string>{"1|500"});
}

// The seeded row of another machine keeps Status 1 throughout, which shows that superseding
// applies only to this machine's rows.
TEST_F(VersionTablesExportsTest, ViewerVersionPerMachine) {
  auto set = Export<std::int32_t (*)(std::int32_t, WorkstationRecord*)>("SetViewerVersion");
  auto get = Export<std::int32_t (*)(WorkstationRecord*)>("GetViewerVersion");
  db::testing::SqliteExec(
      database_,
      "INSERT INTO dxViewerVersion(Status, MaschineName, Version) VALUES(1, 'ANDERER', 300)");
  auto v1 = MakeRecord<WorkstationRecord>(4, 1, 2);
  auto v2 = MakeRecord<WorkstationRecord>(4, 2, 3);
  ASSERT_EQ(set(1, &v1), 1);
  ASSERT_EQ(set(0, &v2), 1);
  // With mode 1 and then mode 0, the earlier row 401 becomes Status 2 and the newer 402 is
  // current.
  EXPECT_EQ(Rows("SELECT Status, Version FROM dxViewerVersion ORDER BY rowid"),
            (std::vector<std::string>{"1|300", "2|401", "1|402"}));

  WorkstationRecord read{};
  // Get selects by the machine name the caller puts into the record; a name without rows gives 0.
  std::strcpy(read.machineName, Machine().c_str());
  ASSERT_EQ(get(&read), 1);
  EXPECT_EQ(read.major, 4);
  EXPECT_EQ(read.minor, 2);
  EXPECT_EQ(read.revision, 3);
  WorkstationRecord unknown{};
  std::strcpy(unknown.machineName, "NIRGENDS");
  EXPECT_EQ(get(&unknown), 0);

  WorkstationRecord removal{};
  // Mode 3 deletes every row of this machine even though the record is empty, so the machine name
  // comes from the library and not from the record.
  ASSERT_EQ(set(3, &removal), 1);
  EXPECT_EQ(Rows("SELECT MaschineName FROM dxViewerVersion"), std::vector<std::string>{"ANDERER"});
}

// Mode 1 keeps one row per option, so the third call replaces option 7 instead of adding a row.
// 2.1 and 3.0 are stored as 201 and 300.
TEST_F(VersionTablesExportsTest, OptionVersionModes) {
  auto set = Export<std::int32_t (*)(std::int32_t, OptionRecord*)>("SetOptionVersion");
  auto get = Export<std::int32_t (*)(OptionRecord*)>("GetOptionVersion");
  auto installed = Export<std::int32_t (*)(std::int32_t)>("IstOptionInstalliert");
  auto seven = MakeRecord<OptionRecord>(2, 1, 5);
  seven.option = 7;
  std::strcpy(seven.optionName, "Online-Termine");
  auto eight = MakeRecord<OptionRecord>(3, 0, 0);
  eight.option = 8;
  ASSERT_EQ(set(1, &seven), 1);
  ASSERT_EQ(set(1, &eight), 1);
  ASSERT_EQ(set(1, &seven), 1);  // registering again replaces the entry
  EXPECT_EQ(Rows("SELECT dxSysOption, Version, Status FROM dxOptionVersion ORDER BY dxSysOption"),
            (std::vector<std::string>{"7|201|1", "8|300|1"}));

  std::vector<std::string> before = Rows("SELECT * FROM dxOptionVersion ORDER BY rowid");
  auto other = MakeRecord<OptionRecord>(9, 9, 9);
  other.option = 7;
  // Mode 2 on an existing option changes no column of any row, as the full SELECT * comparison
  // shows.
  EXPECT_EQ(set(2, &other), 1);
  EXPECT_EQ(Rows("SELECT * FROM dxOptionVersion ORDER BY rowid"), before);

  EXPECT_EQ(set(4, &other), 1);  // every option row of the machine
  EXPECT_EQ(Rows("SELECT dxSysOption, Version FROM dxOptionVersion ORDER BY dxSysOption"),
            (std::vector<std::string>{"7|909", "8|909"}));

  OptionRecord read{};
  read.option = 7;
  ASSERT_EQ(get(&read), 1);
  // Mode 4 replaced only Version (909) and left Revision 5 and the option name, so Get decodes 909
  // into 9.9 and keeps revision 5.
  EXPECT_EQ(read.major, 9);
  EXPECT_EQ(read.minor, 9);
  EXPECT_EQ(read.revision, 5);
  EXPECT_STREQ(read.optionName, "Online-Termine");
  EXPECT_EQ(installed(7), 1);
  EXPECT_EQ(installed(99), 0);

  // Mode 3 removes only the named option's row; option 8 stays installed.
  ASSERT_EQ(set(3, &seven), 1);
  EXPECT_EQ(installed(7), 0);
  EXPECT_EQ(installed(8), 1);
}

TEST_F(VersionTablesExportsTest, ConfigurationValues) {
  auto set = Export<std::int32_t (*)(const char*, const char*)>("SetConfig");
  auto get = Export<std::int32_t (*)(const char*, char*)>("GetConfig");
  char value[256] = {};
  // A property with no row answers 0; the second SetConfig overwrites the first, leaving one row
  // per property.
  EXPECT_EQ(get("Pfad", value), 0);
  EXPECT_NE(set("Pfad", "/srv/kalivo"), 0);
  EXPECT_NE(set("Pfad", "/srv/neu"), 0);
  ASSERT_EQ(get("Pfad", value), 1);
  EXPECT_STREQ(value, "/srv/neu");
  // A quote in a name is a name like any other, not part of the statement.
  EXPECT_NE(set("Praxis 'Mitte'", "ja"), 0);
  ASSERT_EQ(get("Praxis 'Mitte'", value), 1);
  EXPECT_STREQ(value, "ja");
  EXPECT_EQ(Rows("SELECT Property, Wert FROM KSConfig ORDER BY rowid"),
            (std::vector<std::string>{"Pfad|/srv/neu", "Praxis 'Mitte'|ja"}));

  // A stored value longer than the column allows is cut to the caller's buffer.
  db::testing::SqliteExec(database_,
                          "INSERT INTO KSConfig VALUES('Lang', '" + std::string(400, 'x') + "')");
  ASSERT_EQ(get("Lang", value), 1);
  EXPECT_EQ(std::string(value), std::string(255, 'x'));
}

TEST_F(VersionTablesExportsTest, DatabaseErrorsAreShownWithTheOperation) {
  // Without the tables, GetConfig answers 0 and its box names the GetProperty step and the missing
  // table. SetViewerVersion still answers 1, but its box names it.
  db::testing::SqliteExec(database_, "DROP TABLE KSConfig; DROP TABLE dxViewerVersion;");
  auto get = Export<std::int32_t (*)(const char*, char*)>("GetConfig");
  auto setViewer = Export<std::int32_t (*)(std::int32_t, WorkstationRecord*)>("SetViewerVersion");
  char value[256] = {};
  std::int32_t rc = -1;
  std::string shown = Boxes([&] { rc = get("Pfad", value); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(shown.find("Fehler '-1' in GetProperty\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("KSConfig"), std::string::npos) << shown;

  WorkstationRecord record{};
  shown = Boxes([&] { rc = setViewer(1, &record); });
  EXPECT_EQ(rc, 1);
  EXPECT_NE(shown.find("in SetViewerVersion"), std::string::npos) << shown;
}

}  // namespace
}  // namespace instavo
