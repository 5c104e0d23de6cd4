// The data layer against a real PostgreSQL 15 server through the psqlODBC driver: the statements
// of the programs, written for the file database, give the file database's answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/ado.h"
#include "db/connection_string.h"
#include "platform/testing/private_postgres.h"
#include "runtime/app_error.h"

namespace db {
namespace {

using platform::testing::PrivatePostgres;
using runtime::Variant;

// Each test gets its own database on one shared server. The database is named t_ plus the test
// name in lower case. Four rows are seeded and receive ids 1 to 4 from serial.
class PostgresProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Shared returns null and fills why when no server can be had. The ASSERT then ends the test
    // with that reason.
    server_ = PrivatePostgres::Shared(&why);
    ASSERT_NE(server_, nullptr) << why;
    const std::string name =
        std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string lowered;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char c : name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(server_->CreateDatabase(lowered, &why)) << why;
    database_ = lowered;
    cn_ = std::make_shared<Connection>();
    cn_->Open(server_->OdbcString(database_));
    cn_->Execute(
        "CREATE TABLE person (id serial PRIMARY KEY, name varchar(50), kuerzel varchar(10), "
        "geboren timestamp, typ smallint)");
    // Rows 1 and 2 differ only in case. Row 3 starts with an umlaut. Row 4 leaves kuerzel and
    // geboren null.
    for (const char* row : {"('Müller', 'MÜ', '1970-05-01 08:30', 0)", "('müller', 'mü', NULL, 1)",
                            "('Ärztin', 'ÄR', '1980-01-31', 0)", "('Zahn', NULL, NULL, 1)"})
      cn_->Execute(std::string("INSERT INTO person (name, kuerzel, geboren, typ) VALUES ") + row);
  }

  // The first column of the statement's first row.
  Variant Scalar(const std::string& sql) {
    auto rs = cn_->OpenRecordset(sql);
    // An empty result yields Null instead of reading a field past EOF.
    return rs->IsEOF() ? Variant::Null() : rs->Fields(0).Value();
  }

  PrivatePostgres* server_ = nullptr;
  std::string database_;  // this test's own database on the shared server
  std::shared_ptr<Connection> cn_;
};

TEST_F(PostgresProvider, StatementsOfTheFileDatabaseGiveItsAnswers) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  // Worked example: comparing names ignoring case matches rows 1 and 2, so <> leaves rows 3 and 4.
  // In kuerzel IN, two rows match the first code and one the second, giving 3. Only row 3's date
  // falls between 1975 and 1 February 1980. NZ turns row 4's null into an empty string before the
  // & joins it with the bar.
  const Case cases[] = {
      // Text compares ignoring case, umlauts included, but "ä" stays apart from "a".
      {"SELECT COUNT(*) FROM person WHERE name = 'MÜLLER'", "2"},
      {"SELECT COUNT(*) FROM person WHERE name <> 'müller'", "2"},
      {"SELECT COUNT(*) FROM person WHERE name = 'arztin'", "0"},
      {"SELECT COUNT(*) FROM person WHERE kuerzel IN ('mü', 'är')", "3"},
      {"SELECT COUNT(*) FROM person WHERE name LIKE 'mü%'", "2"},
      {"SELECT COUNT(*) FROM person WHERE name LIKE 'ÄR%'", "1"},
      // Two columns compared: a name that differs only in case is no difference.
      {"SELECT COUNT(*) FROM person WHERE upper(name) <> name", "4"},
      {"SELECT TOP 1 name FROM person ORDER BY id DESC", "Zahn"},
      {"SELECT [Name] FROM [Person] WHERE id = 3", "Ärztin"},
      {"SELECT COUNT(*) FROM person WHERE geboren >= #1975-01-01# AND geboren < #2/1/1980#", "1"},
      {"SELECT NZ(kuerzel) & '|' FROM person WHERE id = 4", "|"},
      {"SELECT IIF(ISNULL(geboren), 'offen', 'bekannt') FROM person WHERE id = 2", "offen"},
      {"SELECT LEN(name) FROM person WHERE id = 3", "6"},
      {"SELECT UCASE(MID(name, 2, 3)) FROM person WHERE id = 1", "ÜLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // An AppError becomes a recorded failure, so the remaining cases still run.
    try {
      EXPECT_EQ(Scalar(c.sql).ToString(), c.expected);
    } catch (const runtime::AppError& e) {
      ADD_FAILURE() << e.description;
    }
  }
}

TEST_F(PostgresProvider, ChangesAndTheirCountsGoThroughTheSameTranslation) {
  cn_->BeginChangeCount();
  // Matching 'MÜ' ignores case, so rows 1 and 2 change. DELETE * is the file database's form, and
  // the parameter 'ZAHN' removes row 4. Both changes land in one person entry.
  EXPECT_EQ(cn_->Execute("UPDATE [Person] SET typ = 2 WHERE kuerzel = 'MÜ'"), 2);
  EXPECT_EQ(cn_->Execute("DELETE * FROM PERSON WHERE name = ?", {Variant("ZAHN")}), 1);
  const auto counts = cn_->EndChangeCount();
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].table, "person") << "the name the server keeps, as the file reports it";
  EXPECT_EQ(counts[0].updated, 2);
  EXPECT_EQ(counts[0].deleted, 1);

  // A rolled back transaction leaves no trace.
  cn_->BeginTrans();
  cn_->Execute("DELETE FROM person");
  cn_->RollbackTrans();
  // Of the four seeded rows, one was deleted above and three remain. The rollback keeps all three.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM person").ToString(), "3");
}

TEST_F(PostgresProvider, CatalogueShowsTypesLengthsNullabilityAndIndexes) {
  cn_->Execute("CREATE INDEX person_typ ON person (typ)");
  auto cols =
      cn_->OpenSchema(Schema::Columns, {Variant::Null(), Variant::Null(), Variant("person")});
  auto text = [](const Variant& v) { return v.IsNull() ? std::string() : v.ToString(); };
  std::string seen;
  for (; !cols->IsEOF(); cols->MoveNext())
    seen += text((*cols)["COLUMN_NAME"]) + ":" + text((*cols)["DATA_TYPE"]) + ":" +
            text((*cols)["CHARACTER_MAXIMUM_LENGTH"]) + ":" + text((*cols)["IS_NULLABLE"]) + " ";
  // The DATA_TYPE values are ADO type codes: 3 is integer, 129 is char, 135 is timestamp and 2 is
  // smallint. Only the text columns have a length. The primary key id is the only non-nullable
  // column. The booleans print as the runtime's German words.
  EXPECT_EQ(seen,
            "id:3::Falsch name:129:50:Wahr kuerzel:129:10:Wahr geboren:135::Wahr typ:2::Wahr ");
  auto ix = cn_->OpenSchema(Schema::Indexes, {Variant::Null(), Variant::Null(), Variant::Null(),
                                              Variant::Null(), Variant("person")});
  std::string indexes;
  for (; !ix->IsEOF(); ix->MoveNext())
    indexes += (*ix)["INDEX_NAME"].ToString() + "(" + (*ix)["COLUMN_NAME"].ToString() + ") ";
  // The primary key is reported as an index named PrimaryKey and is listed after the created
  // index.
  EXPECT_EQ(indexes, "person_typ(typ) PrimaryKey(id) ");
}

TEST_F(PostgresProvider, StreamedResultsOfAnySizeComeWhole) {
  // Up to 10000 rows come in one piece, larger results through the server cursor.
  cn_->Execute("CREATE TABLE zahl (n integer)");
  cn_->Execute("INSERT INTO zahl SELECT generate_series(1, 12000)");
  // The limits straddle the 10000-row boundary. With ORDER BY n DESC, the first row equals the
  // limit. For 10001, the sum is 10001 * 10002 / 2 = 50015001. For 0, the loop never runs and
  // first stays 0.
  for (int limit : {0, 1, 9999, 10000, 10001, 12000}) {
    SCOPED_TRACE(limit);
    auto rs = cn_->OpenForwardOnly("SELECT n FROM zahl WHERE n <= " + std::to_string(limit) +
                                   " ORDER BY n DESC");
    std::int64_t rows = 0, sum = 0, first = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), ++rows) {
      if (rows == 0) first = rs->Fields(0).Value().ToLongLong();
      sum += rs->Fields(0).Value().ToLongLong();
    }
    EXPECT_EQ(rows, limit);
    EXPECT_EQ(first, limit);
    EXPECT_EQ(sum, std::int64_t{limit} * (limit + 1) / 2);
  }
}

TEST_F(PostgresProvider, UnsortedResultsComeInStorageOrderAlsoWhereTheServerWouldSplitTheScan) {
  cn_->Execute("CREATE TABLE zahl (n integer)");
  cn_->Execute("INSERT INTO zahl SELECT generate_series(1, 200000)");
  // Through the cursor the programs use by default, and without it where the connection string
  // says so (then every result comes whole).
  for (const std::string& odbc :
       {server_->OdbcString(database_), server_->OdbcString(database_) + ";UseDeclareFetch=0"}) {
    SCOPED_TRACE(odbc);
    auto cn = std::make_shared<Connection>();
    cn->Open(odbc);
    // A server that splits even this table's scan among parallel workers.
    for (const char* setting :
         {"parallel_setup_cost = 0", "parallel_tuple_cost = 0", "min_parallel_table_scan_size = 0",
          "max_parallel_workers_per_gather = 2"})
      cn->Execute(std::string("SET ") + setting);
    for (const char* sql :
         {"SELECT n FROM zahl WHERE n % 3 = 0", "SELECT n FROM zahl WHERE n % 30000 = 0"}) {
      SCOPED_TRACE(sql);
      for (auto rs : {cn->OpenRecordset(sql, CursorType::Static, LockType::ReadOnly),
                      cn->OpenForwardOnly(sql)}) {
        std::int64_t previous = 0, rows = 0;
        for (; !rs->IsEOF(); rs->MoveNext(), ++rows) {
          const std::int64_t n = rs->Fields(0).Value().ToLongLong();
          // Each value must exceed the one before it, which is insertion order for the series. The
          // ASSERT leaves at the first value out of order.
          ASSERT_GT(n, previous);
          previous = n;
        }
        EXPECT_GT(rows, 0);
      }
    }
  }
}

TEST_F(PostgresProvider, FewUnsortedRowsComeInStorageOrderNotInTheOrderOfAKey) {
  cn_->Execute("CREATE TABLE zahl (n integer)");
  cn_->Execute("INSERT INTO zahl SELECT generate_series(1, 200000)");
  // The changed rows move behind all others; a view has no positions of its own.
  cn_->Execute("UPDATE zahl SET n = n WHERE n IN (30000, 90000)");
  cn_->Execute("CREATE VIEW zahl_sicht AS SELECT n FROM zahl");
  for (const char* setting :
       {"parallel_setup_cost = 0", "parallel_tuple_cost = 0", "min_parallel_table_scan_size = 0"})
    cn_->Execute(std::string("SET ") + setting);
  const std::vector<std::int64_t> expected = {60000, 120000, 150000, 180000, 30000, 90000};
  // The same six values in the same order are expected from the table, from the table joined with
  // the view through EXISTS, and from the view alone.
  for (const char* sql : {"SELECT n FROM zahl WHERE n % 30000 = 0",
                          "SELECT z.n FROM zahl AS z WHERE z.n % 30000 = 0 AND EXISTS "
                          "(SELECT 1 FROM zahl_sicht s WHERE s.n = z.n)",
                          "SELECT n FROM zahl_sicht WHERE n % 30000 = 0"}) {
    SCOPED_TRACE(sql);
    for (auto rs : {cn_->OpenRecordset(sql, CursorType::Static, LockType::ReadOnly),
                    cn_->OpenForwardOnly(sql)}) {
      std::vector<std::int64_t> seen;
      for (; !rs->IsEOF(); rs->MoveNext()) seen.push_back(rs->Fields(0).Value().ToLongLong());
      EXPECT_EQ(seen, expected);
    }
  }
  // A result of one aggregated row has no positions to sort by, wherever the aggregate stands.
  for (const char* sql : {"SELECT COALESCE(MAX(n), 0) AS m FROM zahl WHERE n % 30000 = 0",
                          "SELECT string_agg(n::text, ',') AS m FROM zahl WHERE n > 199998"}) {
    SCOPED_TRACE(sql);
    for (auto rs : {cn_->OpenRecordset(sql, CursorType::Static, LockType::ReadOnly),
                    cn_->OpenForwardOnly(sql)}) {
      ASSERT_FALSE(rs->IsEOF());
      EXPECT_FALSE(rs->Fields(0).Value().IsNull());
    }
  }
}

TEST_F(PostgresProvider, ASecondSessionOpenedLikeTheFirstWorksBesideIt) {
  auto second = std::make_shared<Connection>();
  // OpenLike takes over the first connection's connection string. The differing backend pids show
  // that it runs in a separate session.
  second->OpenLike(*cn_);
  EXPECT_EQ(second->ConnectionString(), cn_->ConnectionString());
  EXPECT_EQ(second->Target().dbmsName, "PostgreSQL");
  auto value = [](Connection& cn, const std::string& sql) {
    return cn.OpenRecordset(sql)->Fields(0).Value().ToString();
  };
  EXPECT_NE(value(*second, "SELECT pg_backend_pid()"), value(*cn_, "SELECT pg_backend_pid()"));
  // A change the first session has not committed yet stays its own.
  cn_->BeginTrans();
  // typ = 1 covers rows 2 and 4. The second session still counts 4 rows until the commit, and 2
  // after it.
  cn_->Execute("DELETE FROM person WHERE typ = 1");
  EXPECT_EQ(value(*second, "SELECT COUNT(*) FROM person"), "4");
  cn_->CommitTrans();
  EXPECT_EQ(value(*second, "SELECT COUNT(*) FROM person"), "2");
  // Only an open connection can lend its way in.
  second->Close();
  auto third = std::make_shared<Connection>();
  try {
    // A closed connection cannot serve as the model. The call fails with error number 3704.
    third->OpenLike(*second);
    ADD_FAILURE() << "opened like a closed connection";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 3704);
  }
}

TEST_F(PostgresProvider, CatalogueFollowsTheConnectionsOwnChanges) {
  // The catalogue is read once and kept; every change through the connection reads it anew.
  auto columns = [&] {
    std::string names;
    for (const CatalogColumn& c : Catalog(cn_).Columns("person")) names += c.name + " ";
    return names;
  };
  EXPECT_EQ(columns(), "id name kuerzel geboren typ ");
  EXPECT_EQ(Catalog(cn_).Tables(), std::vector<std::string>{"person"});
  cn_->Execute("ALTER TABLE person ADD COLUMN nr serial");
  cn_->Execute("CREATE TABLE raum (id integer)");
  EXPECT_EQ(columns(), "id name kuerzel geboren typ nr ");
  EXPECT_EQ(Catalog(cn_).Tables(), (std::vector<std::string>{"person", "raum"}));
  // The serial column nr reports Autoincrement as true, which prints as Wahr.
  EXPECT_EQ(Catalog(cn_).GetColumnProperty("person", "nr", "Autoincrement").ToString(), "Wahr");
  cn_->BeginTrans();
  // The dropped column is gone inside the transaction and returns after the rollback.
  cn_->Execute("ALTER TABLE person DROP COLUMN nr");
  EXPECT_EQ(columns(), "id name kuerzel geboren typ ");
  cn_->RollbackTrans();
  EXPECT_EQ(columns(), "id name kuerzel geboren typ nr ");
}

}  // namespace
}  // namespace db
