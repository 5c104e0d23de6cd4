// The ODBC providers end to end, through unixODBC and the SQLite ODBC driver, with a data
// source written to a private ODBCSYSINI/ODBCINI (the driver manager reads them once per
// process, so the whole suite shares one folder).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "db/ado.h"
#include "db/errors.h"
#include "db/statement_observer.h"
#include "db/test_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/sqlite_odbc_driver.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/testing/error_of.h"

namespace db {
namespace {

using runtime::Variant;

using runtime::testing::ErrorOf;

using platform::testing::SqliteOdbcDriver;

// The folder and environment are static members, so every test in the suite shares one
// ODBCSYSINI/ODBCINI setup. Only the database file inside that folder is rebuilt for each test.
class OdbcProviderTest : public ::testing::Test {
 protected:
  // odbcinst.ini registers the driver library under the section SQLite3, and odbc.ini defines the
  // DSN KalivoTest on odbc.db in the same folder. The DSN's Driver= value has to match that
  // section name.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<platform::testing::TempFolder>("kalivo-db");
    env_ = std::make_unique<platform::testing::ScopedEnv>();
    std::string driver = SqliteOdbcDriver();
    std::ofstream(dir_->File("odbcinst.ini"))
        << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << driver << "\n";
    std::ofstream(dir_->File("odbc.ini"))
        << "[KalivoTest]\nDriver=SQLite3\nDatabase=" << dir_->File("odbc.db") << "\n";
    // The variables are set only after both files are written. ODBCSYSINI takes the folder that
    // holds odbcinst.ini, while ODBCINI takes the path of the odbc.ini file itself. Set returns
    // the environment object, so the calls chain.
    env_->Set("ODBCSYSINI", dir_->Path().string()).Set("ODBCINI", dir_->File("odbc.ini"));
  }
  // The two members are released in the reverse of the order they were created in: the environment
  // first, then the folder.
  static void TearDownTestSuite() {
    env_.reset();
    dir_.reset();
  }

  void SetUp() override {
    // An empty driver path means libsqliteodbc was not found. The ASSERT ends the test here,
    // before any file or connection work.
    ASSERT_FALSE(SqliteOdbcDriver().empty())
        << "SQLite ODBC driver (libsqliteodbc) is not installed";
    // Deleting and recreating the file gives every test an empty person table and exactly three
    // dup rows. Counts such as 3 then hold whatever ran before.
    std::filesystem::remove(dir_->File("odbc.db"));
    // dup has no key and holds the row (1,'x') twice. The key-less delete test relies on those two
    // identical rows.
    testing::SqliteExec(
        dir_->File("odbc.db"),
        "CREATE TABLE person(id INTEGER PRIMARY KEY, Name VARCHAR(30) NOT NULL, typ SMALLINT,"
        " seit TIMESTAMP, lohn DOUBLE);"
        "CREATE INDEX ix_typ ON person(typ);"
        "CREATE TABLE dup(a INTEGER, b VARCHAR(10));"
        "INSERT INTO dup VALUES(1,'x'),(1,'x'),(2,'y');");
  }

  // By default this opens the DSN through MSDASQL with a server cursor. The cursor location is set
  // before Open is called.
  std::shared_ptr<Connection> Open(const std::string& cs = "Provider=MSDASQL;DSN=KalivoTest",
                                   CursorLocation location = CursorLocation::Server) {
    auto cn = std::make_shared<Connection>();
    cn->SetCursorLocation(location);
    cn->Open(cs);
    return cn;
  }
  static std::int64_t Count(Connection& cn, const std::string& sql) {
    // Reads the first field of the first row as a 64-bit number. The result must not be empty,
    // which holds for COUNT(*).
    return cn.OpenRecordset(sql)->Fields(0).Value().ToLongLong();
  }

  static inline std::unique_ptr<platform::testing::TempFolder> dir_;
  static inline std::unique_ptr<platform::testing::ScopedEnv> env_;
};

// Three ways in: a named provider with a DSN, a bare DSN, and a driver library path with a
// database file. Each is expected to report MSDASQL as its provider and the ODBC engine.
TEST_F(OdbcProviderTest, OpensThroughADataSourceOrADriver) {
  struct Case {
    std::string cs;
    const char* provider;
  };
  const Case cases[] = {
      {"Provider=MSDASQL;DSN=KalivoTest", "MSDASQL"},
      {"DSN=KalivoTest", "MSDASQL"},
      {"Driver=" + SqliteOdbcDriver() + ";Database=" + dir_->File("odbc.db"), "MSDASQL"},
  };
  for (const Case& c : cases) {
    auto cn = Open(c.cs);
    EXPECT_EQ(cn->State(), adStateOpen) << c.cs;
    EXPECT_EQ(cn->Provider(), c.provider) << c.cs;
    EXPECT_EQ(cn->Target().engine, Engine::Odbc) << c.cs;
    EXPECT_EQ(cn->Target().dbmsName, "SQLite") << "the driver's SQL_DBMS_NAME";
    // Target keeps no copy of the ODBC connection string after opening.
    EXPECT_EQ(cn->Target().odbcString, "") << "what may hold a password is not kept";
    EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup"), 3) << c.cs;
    cn->Close();
    EXPECT_EQ(cn->State(), adStateClosed);
  }
  // A DSN missing from odbc.ini, given with a password. IM002 is the ODBC state for a data source
  // that was not found. The failed Open also leaves the connection string empty.
  auto cn = std::make_shared<Connection>();
  try {
    cn->Open("DSN=GibtEsNicht;PWD=geheim");
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.source, "MSDASQL");
  }
  ASSERT_FALSE(cn->Errors().empty());
  EXPECT_EQ(cn->Errors()[0].sqlState, "IM002");
  EXPECT_EQ(cn->ConnectionString(), "");
}

TEST_F(OdbcProviderTest, ExecutesWithParametersAndReadsTypedValues) {
  auto cn = Open();
  // Adding 0.5 to the day number puts the value at noon on that date, so the time part of the
  // TIMESTAMP column is checked on the way back.
  const double day = runtime::DayNumberFromDate(2024, 2, 29);
  EXPECT_EQ(cn->Execute("INSERT INTO person(Name, typ, seit, lohn) VALUES(?, ?, ?, ?)",
                        {Variant("Jörg"), Variant(std::int16_t{1}), Variant::Date(day + 0.5),
                         Variant(12.5)}),
            1);
  // typ is bound as Null, and seit and lohn are not named at all. All three read back as null in
  // the second row.
  EXPECT_EQ(
      cn->Execute("INSERT INTO person(Name, typ) VALUES(?, ?)", {Variant("Ann"), Variant::Null()}),
      1);
  // Two dup rows have a = 1, so the UPDATE returns 2. No row has a = 99, so the DELETE returns 0.
  EXPECT_EQ(cn->Execute("UPDATE dup SET b = 'z' WHERE a = 1"), 2);
  EXPECT_EQ(cn->Execute("DELETE FROM dup WHERE a = 99"), 0);

  auto rs = cn->OpenRecordset("SELECT id, Name, typ, seit, lohn FROM person ORDER BY id");
  // A server cursor reports -1 for an unknown count. The client cursor further down reports the
  // real count, 3.
  EXPECT_EQ(rs->RecordCount(), -1);
  // "name" finds the column declared as Name, so field lookup ignores case.
  EXPECT_EQ(rs->Fields("name").Value(), Variant("Jörg"));
  EXPECT_EQ(rs->Fields("typ").Value(), Variant(std::int16_t{1}));
  EXPECT_EQ(rs->Fields("typ").Type(), adSmallInt);
  EXPECT_EQ(rs->Fields("seit").Value(), Variant::Date(day + 0.5));
  EXPECT_EQ(rs->Fields("lohn").Value(), Variant(12.5));
  rs->MoveNext();
  EXPECT_TRUE(rs->Fields("typ").Value().IsNull());
  EXPECT_TRUE(rs->Fields("seit").Value().IsNull());
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());

  // The client-cursor recordset comes from a connection of its own. Ordered by a, the last row is
  // (2,'y').
  auto fixed =
      Open("DSN=KalivoTest", CursorLocation::Client)->OpenRecordset("SELECT * FROM dup ORDER BY a");
  EXPECT_EQ(fixed->RecordCount(), 3);
  fixed->MoveLast();
  EXPECT_EQ(fixed->Fields("b").Value(), Variant("y"));
}

TEST_F(OdbcProviderTest, AFailingStatementFillsTheErrorCollection) {
  auto cn = Open();
  try {
    cn->Execute("SELECT * FROM nirgends");
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.source, "MSDASQL");
    EXPECT_NE(e.description.find("nirgends"), std::string::npos) << e.description;
  }
  ASSERT_FALSE(cn->Errors().empty());
  EXPECT_FALSE(cn->Errors()[0].sqlState.empty());
  // Inserting NULL into the NOT NULL Name column raises an error number. The successful DELETE
  // that follows empties the error collection again.
  EXPECT_NE(ErrorOf([&] { cn->Execute("INSERT INTO person(id, Name) VALUES(1, NULL)"); }), 0);
  cn->Execute("DELETE FROM dup WHERE a = 2");
  EXPECT_TRUE(cn->Errors().empty());
}

TEST_F(OdbcProviderTest, ChangesRowsByKeyAndRefusesAmbiguousOnes) {
  auto cn = Open();
  // Rows 7 and 8 share the name 'alt', so only the key tells them apart. A count of 1 for 'neu'
  // shows that row 8 was left alone.
  cn->Execute("INSERT INTO person(id, Name) VALUES(7, 'alt'), (8, 'alt')");
  auto rs = cn->OpenRecordset("SELECT * FROM person WHERE id = 7", CursorType::Static,
                              LockType::Optimistic);
  rs->SetValue("Name", Variant("neu"));
  rs->Update();
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM person WHERE Name = 'neu'"), 1);

  // Without a key, two identical rows cannot be told apart: nothing is deleted.
  auto dup =
      cn->OpenRecordset("SELECT * FROM dup ORDER BY a", CursorType::Static, LockType::Optimistic);
  // The first row, (1,'x'), has an identical twin, so Delete fails with E_FAIL and all three rows
  // remain. The last row, (2,'y'), is unique and its delete goes through.
  EXPECT_EQ(ErrorOf([&] { dup->Delete(); }), platform::E_FAIL);
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup"), 3);
  dup->MoveLast();
  dup->Delete();
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup WHERE a = 2"), 0);
}

TEST_F(OdbcProviderTest, TransactionsCommitAndRollBack) {
  auto cn = Open();
  cn->BeginTrans();
  cn->Execute("DELETE FROM dup");
  cn->RollbackTrans();
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup"), 3);
  cn->BeginTrans();
  // A nested BeginTrans is refused while the outer transaction stays open. After CommitTrans, a
  // second commit finds no transaction.
  EXPECT_EQ(ErrorOf([&] { cn->BeginTrans(); }), kErrFeatureNotAvailable);
  cn->Execute("DELETE FROM dup WHERE a = 2");
  cn->CommitTrans();
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup"), 2);
  EXPECT_EQ(ErrorOf([&] { cn->CommitTrans(); }), kErrNoTransaction);
}

// The driver cannot report row changes to the layer, so the connection counts what its
// statements and recordset changes report as affected.
TEST_F(OdbcProviderTest, ChangeCountAddsUpWhatTheStatementsReport) {
  // The expected counts are as follows. person has 2 inserted, 2 updated by the id >= 20
  // statement, and 1 deleted through the recordset. dup has 2 deleted by the a = 1 statement; the
  // a = 99 statement adds nothing. person is touched first and comes first.
  auto cn = Open();
  cn->BeginTrans();
  cn->BeginChangeCount();
  cn->Execute("INSERT INTO person(id, Name) VALUES(20, 'a'), (21, 'b')");
  cn->Execute("UPDATE person SET typ = 1 WHERE id >= 20");
  cn->Execute("DELETE FROM dup WHERE a = 1");
  cn->Execute("DELETE FROM dup WHERE a = 99");
  auto rs = cn->OpenRecordset("SELECT * FROM person WHERE id = 21", CursorType::Static,
                              LockType::Optimistic);
  rs->Delete();
  const std::vector<TableChanges> counts = cn->EndChangeCount();
  // The counts are collected before the rollback. The rollback then brings dup back to three rows,
  // which the last check confirms.
  cn->RollbackTrans();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].table, "person");
  EXPECT_EQ(counts[0].inserted, 2);
  EXPECT_EQ(counts[0].updated, 2);
  EXPECT_EQ(counts[0].deleted, 1);
  EXPECT_EQ(counts[1].table, "dup");
  EXPECT_EQ(counts[1].deleted, 2);
  EXPECT_EQ(Count(*cn, "SELECT COUNT(*) FROM dup"), 3);
}

TEST_F(OdbcProviderTest, SchemaRowsetsAndCatalogue) {
  auto cn = Open();
  Variant any;
  // Schema restrictions are positional. The fourth restriction of Tables is the table type. For
  // Columns, the third is the table and the fourth the column, and "PERSON" still finds person.
  // For Indexes, the fifth is the table.
  auto tables = cn->OpenSchema(Schema::Tables, {any, any, any, Variant("TABLE")});
  std::vector<std::string> names;
  for (; !tables->IsEOF(); tables->MoveNext()) names.push_back((*tables)["TABLE_NAME"].ToString());
  EXPECT_EQ(names, (std::vector<std::string>{"dup", "person"}));

  auto cols = cn->OpenSchema(Schema::Columns, {any, any, Variant("PERSON"), Variant("name")});
  ASSERT_EQ(cols->RecordCount(), 1);
  // Name is the second column. It is NOT NULL, so IS_NULLABLE is false, and it holds 30 characters
  // from VARCHAR(30).
  EXPECT_EQ(cols->Fields("ORDINAL_POSITION").Value(), Variant(std::int32_t{2}));
  EXPECT_EQ(cols->Fields("IS_NULLABLE").Value(), Variant(false));
  EXPECT_EQ(cols->Fields("CHARACTER_MAXIMUM_LENGTH").Value(), Variant(std::int32_t{30}));

  auto idx = cn->OpenSchema(Schema::Indexes, {any, any, any, any, Variant("person")});
  std::vector<std::string> rows;
  for (; !idx->IsEOF(); idx->MoveNext())
    rows.push_back((*idx)["INDEX_NAME"].ToString() + "(" + (*idx)["COLUMN_NAME"].ToString() + ")" +
                   ((*idx)["PRIMARY_KEY"].ToBoolean() ? " pk" : ""));
  // The primary key shows up as an index named PrimaryKey on id, listed after ix_typ.
  EXPECT_EQ(rows, (std::vector<std::string>{"ix_typ(typ)", "PrimaryKey(id) pk"}));

  // Nullable comes from NOT NULL. The zero-length property starts false and Description starts
  // empty. A value containing quotes is stored and then overwritten. The table and column names
  // passed to the property calls ignore case, and typ keeps its own value.
  Catalog cat(cn);
  EXPECT_EQ(cat.Tables(), (std::vector<std::string>{"dup", "person"}));
  EXPECT_EQ(cat.Columns("person").size(), 5u);
  EXPECT_EQ(cat.GetColumnProperty("person", "Name", "Nullable"), Variant(false));
  // SQLite behind ODBC keeps the Jet column properties in the same table as the file database.
  const char* const zeroLength = "Jet OLEDB:Allow Zero Length";
  EXPECT_EQ(cat.GetColumnProperty("person", "Name", zeroLength), Variant(false));
  EXPECT_EQ(cat.GetColumnProperty("person", "Name", "Description"), Variant(""));
  cat.SetColumnProperty("person", "name", zeroLength, Variant(true));
  cat.SetColumnProperty("person", "Name", "Description", Variant("Nachname 'kurz'"));
  cat.SetColumnProperty("person", "Name", "Description", Variant("Nachname"));
  EXPECT_EQ(cat.GetColumnProperty("PERSON", "Name", zeroLength), Variant(true));
  EXPECT_EQ(cat.GetColumnProperty("person", "Name", "Description"), Variant("Nachname"));
  EXPECT_EQ(cat.GetColumnProperty("person", "typ", zeroLength), Variant(false));
  // Seed cannot be set on this column, and an unknown property name is refused with the same
  // error.
  EXPECT_EQ(ErrorOf([&] { cat.SetColumnProperty("person", "typ", "Seed", Variant(5)); }),
            kErrFeatureNotAvailable);
  EXPECT_EQ(ErrorOf([&] { cat.GetColumnProperty("person", "Name", "Farbe"); }),
            kErrFeatureNotAvailable);
}

TEST_F(OdbcProviderTest, ObserverSeesEachStatementAsTheDriverGotItOnceItsRowsAreRead) {
  auto cn = Open();
  std::vector<std::string> seen;
  // The callback receives the statement text as sent to the driver, plus a positive duration in
  // nanoseconds.
  ASSERT_TRUE(ObserveStatements(*cn, [&](std::string_view sql, std::int64_t ns) {
    EXPECT_GT(ns, 0) << sql;
    seen.emplace_back(sql);
  }));
  cn->Execute("INSERT INTO dup VALUES(3,'z')");
  auto rs = cn->OpenForwardOnly("SELECT TOP 2 a FROM dup ORDER BY a");
  // Opening the forward-only query does not yet report it. It appears only after its rows are read
  // and the recordset is closed.
  EXPECT_EQ(seen.size(), 1u) << "a query is reported once its rows are read";
  int rows = 0;
  for (; !rs->IsEOF(); rs->MoveNext()) ++rows;
  EXPECT_EQ(rows, 2);
  rs->Close();
  // The query is recorded as the driver got it, with TOP 2 rewritten to LIMIT 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"INSERT INTO dup VALUES(3,'z')",
                                            "SELECT a FROM dup ORDER BY a LIMIT 2"}));
  // An empty callback stops the observation, so the DELETE adds nothing to seen.
  ASSERT_TRUE(ObserveStatements(*cn, {}));
  cn->Execute("DELETE FROM dup WHERE a = 3");
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace db
