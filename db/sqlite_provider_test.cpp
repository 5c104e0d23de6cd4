// The file database through the ADO-shaped objects: values, cursors, changes, errors, dialect
// and schema rowsets, each against a small file built with plain SQLite.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/ado.h"
#include "db/errors.h"
#include "db/test_files.h"
#include "runtime/testing/error_of.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"

namespace db {
namespace {

using runtime::Variant;
using runtime::VarType;

using runtime::testing::ErrorOf;

class SqliteProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("praxis.db");
    testing::SqliteExec(file_, "PRAGMA user_version = 1");
  }
  void Fixture(const std::string& sql) { testing::SqliteExec(file_, sql); }
  std::shared_ptr<Connection> Open(CursorLocation location = CursorLocation::Server) {
    auto cn = std::make_shared<Connection>();
    cn->SetCursorLocation(location);
    cn->Open(file_);
    return cn;
  }
  static Variant Scalar(Connection& cn, const std::string& sql) {
    auto rs = cn.OpenRecordset(sql);
    return rs->Fields(0).Value();
  }
  static std::int64_t Count(Connection& cn, const std::string& where, const std::string& table = "t") {
    return Scalar(cn, "SELECT COUNT(*) FROM " + table + " WHERE " + where).ToLongLong();
  }

  testing::TempDir dir_;
  std::string file_;
};

TEST_F(SqliteProviderTest, OpensAndClosesAFile) {
  auto cn = std::make_shared<Connection>();
  EXPECT_EQ(cn->State(), adStateClosed);
  cn->Open(file_);
  EXPECT_EQ(cn->State(), adStateOpen);
  EXPECT_EQ(cn->Version(), "2.8");
  EXPECT_EQ(cn->Provider(), "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(cn->ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_);
  EXPECT_EQ(ErrorOf([&] { cn->Open(file_); }), kErrObjectOpen);
  cn->Close();
  cn->Close();
  EXPECT_EQ(cn->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { cn->Execute("DELETE FROM x"); }), kErrObjectClosed);
  ASSERT_EQ(cn->Errors().size(), 1u);
  EXPECT_EQ(cn->Errors()[0].number, kErrObjectClosed);

  cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file_ + "\";Mode=Read");
  EXPECT_NE(ErrorOf([&] { cn->Execute("CREATE TABLE x (a LONG)"); }), 0);
}

TEST_F(SqliteProviderTest, RefusesMissingAndForeignFiles) {
  auto cn = std::make_shared<Connection>();
  std::string missing = dir_.File("fehlt.db");
  try {
    cn->Open(missing);
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, kErrFail);
    EXPECT_NE(e.description.find(missing), std::string::npos);
    EXPECT_EQ(e.source, "Microsoft.Jet.OLEDB.4.0");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  ASSERT_EQ(cn->Errors().size(), 1u);
  EXPECT_EQ(cn->Errors()[0].source, "Microsoft.Jet.OLEDB.4.0");

  std::string text = dir_.File("text.db");
  std::ofstream(text) << "Dies ist keine Datenbank, sondern ein Text mit genug Zeichen für einen Kopf.";
  try {
    cn->Open(text);
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_NE(e.description.find("Nicht erkennbares Datenbankformat"), std::string::npos) << e.description;
  }
  EXPECT_EQ(ErrorOf([&] { cn->Open("Provider=Nirgendwo.1;Data Source=" + file_); }), kErrProviderNotFound);
  EXPECT_EQ(cn->State(), adStateClosed);
}

TEST_F(SqliteProviderTest, FieldValuesFollowTheDeclaredType) {
  Fixture(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, b BYTE, s SHORT, l LONG, r SINGLE, d DOUBLE, c CURRENCY,"
      " dn DATETIME, di DATETIME, y1 YESNO, y2 YESNO, tx TEXT(20), ch CHAR(5), m MEMO, g GUID, n NUMERIC,"
      " bl BLOB, big LONG);"
      "INSERT INTO t VALUES(1, 200, -5, 100000, 1.5, 2.25, 12.3456, 38748.25, '2006-01-31 06:00:00', -1, 0,"
      " 'Müller', 'ab', 'lang', '{0A}', 7, x'4142', 5000000000);"
      "INSERT INTO t(id) VALUES(2);");
  auto cn = Open();
  auto rs = cn->OpenRecordset("SELECT * FROM t ORDER BY id");
  const double day = runtime::DayNumberFromDate(2006, 1, 31);
  struct Case {
    const char* field;
    Variant value;
    int type;
    std::int64_t size;
  };
  const Case cases[] = {
      {"ID", Variant(std::int32_t{1}), adInteger, 4},
      {"b", Variant(std::uint8_t{200}), adUnsignedTinyInt, 1},
      {"s", Variant(std::int16_t{-5}), adSmallInt, 2},
      {"l", Variant(std::int32_t{100000}), adInteger, 4},
      {"r", Variant(1.5f), adSingle, 4},
      {"d", Variant(2.25), adDouble, 8},
      {"c", Variant(runtime::Currency{123456}), adCurrency, 8},
      {"dn", Variant::Date(day + 0.25), adDate, 8},
      {"di", Variant::Date(day + 0.25), adDate, 8},
      {"y1", Variant(true), adBoolean, 2},
      {"y2", Variant(false), adBoolean, 2},
      {"tx", Variant("Müller"), adVarWChar, 20},
      {"ch", Variant("ab"), adWChar, 5},
      {"m", Variant("lang"), adLongVarWChar, 536870910},
      {"g", Variant("{0A}"), adGUID, 16},
      {"n", Variant(std::int32_t{7}), adDouble, 8},
      {"bl", Variant("AB"), adBinary, 0},
      {"big", Variant(std::int64_t{5000000000}), adInteger, 4},  // too big for LONG: kept whole
  };
  for (const Case& c : cases) {
    const Field& f = rs->Fields(c.field);
    EXPECT_EQ(f.Value(), c.value) << c.field;
    EXPECT_EQ(f.Type(), c.type) << c.field;
    EXPECT_EQ(f.DefinedSize(), c.size) << c.field;
  }
  rs->MoveNext();
  for (const Case& c : cases) {
    if (std::string(c.field) != "ID") {
      EXPECT_TRUE(rs->Fields(c.field).Value().IsNull()) << c.field;
    }
  }
}

TEST_F(SqliteProviderTest, ComputedColumnsFollowTheStoredValue) {
  Fixture("CREATE TABLE t(a LONG, s TEXT(10)); INSERT INTO t VALUES(2, 'x'), (40, NULL);");
  auto cn = Open();
  struct Case {
    const char* sql;
    Variant value;
    int type;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) AS cnt FROM t", Variant(std::int32_t{2}), adInteger},
      {"SELECT Max(a) AS m FROM t", Variant(std::int32_t{40}), adInteger},
      {"SELECT MAX(a) * 100000000 FROM t", Variant(std::int64_t{4000000000}), adBigInt},
      {"SELECT a * 1.5 FROM t WHERE a = 2", Variant(3.0), adDouble},
      {"SELECT s || 'y' FROM t WHERE a = 2", Variant("xy"), adVarWChar},
      {"SELECT MAX(s) FROM t WHERE a = 40", Variant::Null(), adEmpty},
  };
  for (const Case& c : cases) {
    auto rs = cn->OpenRecordset(c.sql);
    EXPECT_EQ(rs->Fields(0).Value(), c.value) << c.sql;
    EXPECT_EQ(rs->Fields(0).Type(), c.type) << c.sql;
  }
}

TEST_F(SqliteProviderTest, ForwardOnlyRecordsetsStream) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1),(2),(3); CREATE TABLE e(a LONG);");
  auto cn = Open();
  auto rs = cn->OpenRecordset("SELECT a FROM t ORDER BY a");
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_FALSE(rs->IsBOF());
  rs->MoveFirst();  // not moved yet: allowed
  std::vector<std::int32_t> seen;
  for (; !rs->IsEOF(); rs->MoveNext()) seen.push_back((*rs)["A"].ToLong());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(ErrorOf([&] { rs->Fields("a").Value(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveFirst(); }), kErrCantFetchBackwards);
  EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), kErrCantFetchBackwards);
  EXPECT_EQ(ErrorOf([&] { rs->Fields("b"); }), kErrItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs->Fields(1); }), kErrItemNotFound);
  EXPECT_EQ(rs->Fields(0).Name(), "a");

  auto empty = cn->OpenRecordset("SELECT a FROM e");
  EXPECT_TRUE(empty->IsBOF());
  EXPECT_TRUE(empty->IsEOF());
  EXPECT_EQ(empty->FieldCount(), 1);
  rs->Close();
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { rs->IsEOF(); }), kErrObjectClosed);
}

TEST_F(SqliteProviderTest, StaticRecordsetsCountAndMoveBothWays) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1),(2),(3);");
  for (CursorLocation location : {CursorLocation::Server, CursorLocation::Client}) {
    auto cn = Open(location);
    CursorType type = location == CursorLocation::Client ? CursorType::ForwardOnly : CursorType::Static;
    auto rs = cn->OpenRecordset("SELECT a FROM t ORDER BY a", type);
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{3}));
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{2}));
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), kErrNoCurrentRecord);
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{1}));
  }
  auto cn = Open();
  auto empty = cn->OpenRecordset("SELECT a FROM t WHERE a > 9", CursorType::Static);
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_TRUE(empty->IsBOF() && empty->IsEOF());
  EXPECT_EQ(ErrorOf([&] { empty->MoveLast(); }), kErrNoCurrentRecord);
}

TEST_F(SqliteProviderTest, ChangesReachOnlyTheCurrentRowAmongExactDuplicates) {
  Fixture("CREATE TABLE t(a LONG, b TEXT(10), d DATETIME); INSERT INTO t VALUES(1,'x',1),(1,'x',1),(2,'y',1);");
  auto cn = Open();
  auto rs = cn->OpenRecordset("SELECT * FROM t WHERE a = 1", CursorType::Static, LockType::Optimistic);
  ASSERT_EQ(rs->RecordCount(), 2);
  rs->SetValue("B", Variant("z"));
  EXPECT_EQ(rs->Fields("b").Value(), Variant("z"));
  rs->SetValue("d", Variant("31.01.2006"));
  rs->Update();
  EXPECT_EQ(Count(*cn, "b = 'z'"), 1);
  EXPECT_EQ(Count(*cn, "b = 'x'"), 1);
  EXPECT_EQ(Scalar(*cn, "SELECT d FROM t WHERE b = 'z'"), Variant::Date(runtime::DayNumberFromDate(2006, 1, 31)));

  rs->MoveNext();
  rs->Delete();
  EXPECT_EQ(ErrorOf([&] { rs->Fields("b").Value(); }), kErrNoCurrentRecord);
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(Count(*cn, "a = 1"), 1);
  EXPECT_EQ(Count(*cn, "b = 'z'"), 1);
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
  rs->MovePrevious();
  EXPECT_EQ(rs->Fields("b").Value(), Variant("z"));

  // Moving off a changed row writes it; CancelUpdate drops a change.
  rs->SetValue("b", Variant("w"));
  rs->MoveNext();
  EXPECT_EQ(Count(*cn, "b = 'w'"), 1);
  rs->MoveFirst();
  rs->SetValue("b", Variant("v"));
  rs->CancelUpdate();
  EXPECT_EQ(rs->Fields("b").Value(), Variant("w"));
  rs->SetValue("b", Variant::Null());
  EXPECT_EQ(ErrorOf([&] { rs->Close(); }), kErrIllegalOperation);
  rs->Update();
  EXPECT_EQ(Count(*cn, "b IS NULL"), 1);
}

TEST_F(SqliteProviderTest, RefusesChangesItCannotMake) {
  Fixture("CREATE TABLE t(a LONG, b TEXT(10)); INSERT INTO t VALUES(1,'x'); CREATE TABLE u(a LONG);"
          "INSERT INTO u VALUES(1);");
  auto cn = Open();
  struct Case {
    const char* sql;
    LockType lock;
    const char* field;
    Variant value;
    std::int32_t error;
  };
  const Case cases[] = {
      {"SELECT * FROM t", LockType::ReadOnly, "b", Variant("y"), kErrFeatureNotAvailable},
      {"SELECT t.a, b FROM t INNER JOIN u ON t.a = u.a", LockType::Optimistic, "b", Variant("y"), kErrFail},
      {"SELECT a, a * 2 AS d FROM t", LockType::Optimistic, "d", Variant(std::int32_t{4}), kErrMultipleStep},
      {"SELECT * FROM t", LockType::Optimistic, "a", Variant("abc"), runtime::kErrTypeMismatch},
      {"SELECT * FROM t", LockType::Optimistic, "c", Variant("y"), kErrItemNotFound},
  };
  for (const Case& c : cases) {
    auto rs = cn->OpenRecordset(c.sql, CursorType::Static, c.lock);
    EXPECT_EQ(ErrorOf([&] { rs->SetValue(c.field, c.value); }), c.error) << c.sql;
    ASSERT_FALSE(cn->Errors().empty());
    EXPECT_EQ(cn->Errors()[0].number, c.error) << c.sql;
  }
  auto rs = cn->OpenRecordset("SELECT * FROM t", CursorType::Static, LockType::Optimistic);
  cn->Execute("DELETE FROM t");
  rs->SetValue("b", Variant("y"));
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), kErrRowNotLocated);
  rs->CancelUpdate();
  EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), kErrRowNotLocated);
}

TEST_F(SqliteProviderTest, ExecuteCountsRecordsAndBindsParameters) {
  Fixture("CREATE TABLE t(id INTEGER PRIMARY KEY, n LONG, s TEXT(20), d DATETIME, y YESNO, c CURRENCY)");
  auto cn = Open();
  const double day = runtime::DayNumberFromDate(2024, 2, 29);
  EXPECT_EQ(cn->Execute("INSERT INTO t(n, s, d, y, c) VALUES(?, ?, ?, ?, ?)",
                        {Variant(std::int32_t{7}), Variant("Jörg's"), Variant::Date(day), Variant(true),
                         Variant(runtime::Currency{15000})}),
            1);
  EXPECT_EQ(cn->Execute("INSERT INTO t(n, s) VALUES(?, ?)", {Variant(std::int32_t{8}), Variant::Null()}), 1);
  auto row = cn->OpenRecordset("SELECT * FROM t ORDER BY id");
  EXPECT_EQ(row->Fields("s").Value(), Variant("Jörg's"));
  EXPECT_EQ(row->Fields("d").Value(), Variant::Date(day));
  EXPECT_EQ(row->Fields("y").Value(), Variant(true));
  EXPECT_EQ(row->Fields("c").Value(), Variant(runtime::Currency{15000}));
  row->MoveNext();
  EXPECT_TRUE(row->Fields("s").Value().IsNull());

  EXPECT_EQ(cn->Execute("UPDATE t SET n = n + 1"), 2);
  EXPECT_EQ(cn->Execute("DELETE FROM t WHERE n > ?", {Variant(std::int32_t{100})}), 0);
  EXPECT_EQ(cn->Execute("CREATE TABLE u (a LONG)"), 0);
  EXPECT_EQ(cn->Execute("SELECT * FROM t"), -1);
  EXPECT_EQ(ErrorOf([&] { cn->Execute("DELETE FROM t WHERE n = ? AND s = ?", {Variant(std::int32_t{1})}); }),
            kErrParamNotOptional);
  EXPECT_EQ(ErrorOf([&] { cn->Execute("DELETE FROM u; DROP TABLE t"); }), kErrErrorsInCommand);
  EXPECT_EQ(Count(*cn, "1 = 1"), 2);
}

TEST_F(SqliteProviderTest, AFailingStatementFillsTheErrorCollection) {
  Fixture("CREATE TABLE t(id LONG PRIMARY KEY, s TEXT(5)); INSERT INTO t VALUES(1, 'a');");
  auto cn = Open();
  struct Case {
    const char* sql;
    std::int32_t number;
    const char* state;
    const char* german;  // start of the description
  };
  const Case cases[] = {
      {"SELECT * FROM nirgends", kErrNoTable, "42S02",
       "Die Tabelle oder Abfrage 'nirgends' wurde nicht gefunden. (no such table: nirgends)"},
      {"SELECT spalte FROM t", kErrParamNotOptional, "07002", "Das Feld 'spalte' ist unbekannt."},
      {"SELEC * FROM t", kErrErrorsInCommand, "42000", "Syntaxfehler in der SQL-Anweisung."},
      {"INSERT INTO t VALUES(1, 'b')", kErrIntegrityViolation, "23000",
       "Der Wert ist in 't.id' bereits vorhanden (Schlüsselverletzung)."},
  };
  for (const Case& c : cases) {
    try {
      cn->Execute(c.sql);
      ADD_FAILURE() << c.sql;
    } catch (const runtime::AppError& e) {
      EXPECT_EQ(e.number, c.number) << c.sql;
      EXPECT_EQ(e.source, "Microsoft.Jet.OLEDB.4.0") << c.sql;
      EXPECT_EQ(e.description.rfind(c.german, 0), 0u) << e.description;
      ASSERT_EQ(cn->Errors().size(), 1u) << c.sql;
      EXPECT_EQ(cn->Errors()[0].number, c.number) << c.sql;
      EXPECT_EQ(cn->Errors()[0].sqlState, c.state) << c.sql;
      EXPECT_EQ(cn->Errors()[0].description, e.description) << c.sql;
    }
  }
  cn->Execute("UPDATE t SET s = 'c'");
  EXPECT_TRUE(cn->Errors().empty());
}

TEST_F(SqliteProviderTest, TransactionsCommitRollBackAndNest) {
  Fixture("CREATE TABLE t(a LONG)");
  auto cn = Open();
  EXPECT_EQ(ErrorOf([&] { cn->CommitTrans(); }), kErrNoTransaction);
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(1)");
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(2)");
  cn->RollbackTrans();
  cn->CommitTrans();
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(3)");
  cn->RollbackTrans();
  EXPECT_EQ(Count(*cn, "1 = 1"), 1);
  EXPECT_EQ(Count(*cn, "a = 1"), 1);
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(4)");
  cn->Close();  // abandons the open transaction
  cn->Open(file_);
  EXPECT_EQ(Count(*cn, "a = 4"), 0);
}

TEST_F(SqliteProviderTest, TextComparisonsIgnoreCaseIncludingUmlauts) {
  Fixture("CREATE TABLE t(n TEXT(20)); INSERT INTO t VALUES('Müller'),('MÜLLER'),('Mueller'),('müll'),"
          "('Öztürk '),(NULL);");
  auto cn = Open();
  struct Case {
    const char* where;
    std::int64_t count;
  };
  const Case cases[] = {
      {"n = 'müller'", 2},        {"n <> 'MÜLLER'", 3},         {"n LIKE 'mü%'", 3},
      {"n LIKE '_ÜLLER'", 2},     {"n LIKE 'm_ller'", 2},       {"n LIKE '%'", 5},
      {"n IN ('MÜLL', 'x')", 1},  {"n LIKE '% '", 1},           {"n LIKE 'ö%'", 1},
      {"NOT (n LIKE 'M%')", 1},   {"n BETWEEN 'MÜ' AND 'müz'", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(*cn, c.where), c.count) << c.where;
  auto rs = cn->OpenRecordset("SELECT COUNT(*) FROM t WHERE n = 'MUELLER'");
  EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{1}));
  EXPECT_EQ(cn->Execute("UPDATE t SET n = 'x' WHERE n = ?", {Variant("MÜLLER")}), 2);
}

TEST_F(SqliteProviderTest, SpeaksTheFileDatabaseDialect) {
  Fixture("CREATE TABLE t(a LONG, n TEXT(20), d DATETIME); INSERT INTO t VALUES(3,'Müller',38748),"
          "(1,'ab ',38749),(2,NULL,38750);");
  auto cn = Open();
  struct Case {
    const char* sql;
    Variant first;
  };
  const Case cases[] = {
      {"SELECT TOP 1 a FROM t ORDER BY a DESC", Variant(std::int32_t{3})},
      {"SELECT COUNT (*) AS cnt FROM (SELECT TOP 2 a FROM t)", Variant(std::int32_t{2})},
      {"SELECT LEN(n) FROM t WHERE a = 3", Variant(std::int32_t{6})},
      {"SELECT COUNT(*) FROM t WHERE LEN(n) = 3 AND n LIKE '% '", Variant(std::int32_t{1})},
      {"SELECT Max(a) AS maxvalue FROM t", Variant(std::int32_t{3})},
      {"SELECT a FROM t WHERE d = #1/31/2006#", Variant(std::int32_t{3})},
      {"SELECT NZ(n, 'leer') FROM t WHERE a = 2", Variant("leer")},
      {"SELECT UCASE(n) FROM t WHERE a = 3", Variant("MÜLLER")},
      {"SELECT IIF(a > 2, 'gross', 'klein') FROM t WHERE a = 3", Variant("gross")},
      {"SELECT COUNT(*) FROM t WHERE a BETWEEN 2 AND 3 AND NOT EXISTS (SELECT 1 FROM t u WHERE u.a = t.a + 5)",
       Variant(std::int32_t{2})},
  };
  for (const Case& c : cases) EXPECT_EQ(Scalar(*cn, c.sql), c.first) << c.sql;
  auto rs = cn->OpenRecordset("SELECT TOP 2 a FROM t ORDER BY a", CursorType::Static);
  EXPECT_EQ(rs->RecordCount(), 2);
}

TEST_F(SqliteProviderTest, RepeatedColumnNamesAreQualifiedByTable) {
  Fixture("CREATE TABLE termine(nr LONG, patientnr LONG); CREATE TABLE patient(nr LONG, patientnr LONG, Name TEXT(9));"
          "INSERT INTO termine VALUES(10, 21); INSERT INTO patient VALUES(5, 2, 'A');");
  auto cn = Open();
  auto rs = cn->OpenRecordset(
      "SELECT termine.nr, patient.nr, name FROM termine INNER JOIN patient ON termine.patientnr = "
      "(patient.patientnr * 10 + 1)");
  EXPECT_EQ(rs->Fields("termine.nr").Value(), Variant(std::int32_t{10}));
  EXPECT_EQ(rs->Fields("PATIENT.NR").Value(), Variant(std::int32_t{5}));
  EXPECT_EQ(rs->Fields("Name").Value(), Variant("A"));
  EXPECT_EQ(ErrorOf([&] { rs->Fields("nr"); }), kErrItemNotFound);
}

TEST_F(SqliteProviderTest, SeesSchemaChangesOfOtherConnections) {
  Fixture("CREATE TABLE t(n TEXT(50)); INSERT INTO t VALUES('a');");
  auto cn = Open();
  EXPECT_EQ(cn->OpenRecordset("SELECT n FROM t")->Fields("n").DefinedSize(), 50);
  Fixture("DROP TABLE t; CREATE TABLE t(n CHAR(8)); INSERT INTO t VALUES('b');");
  for (LockType lock : {LockType::ReadOnly, LockType::Optimistic}) {
    auto rs = cn->OpenRecordset("SELECT TOP 1 n FROM t", CursorType::ForwardOnly, lock);
    EXPECT_EQ(rs->Fields("n").DefinedSize(), 8);
    EXPECT_EQ(rs->Fields("n").Type(), adWChar);
  }
}

TEST_F(SqliteProviderTest, ClosingTheConnectionClosesItsRecordsets) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1);");
  auto cn = Open();
  auto forward = cn->OpenRecordset("SELECT a FROM t");
  auto fixed = cn->OpenRecordset("SELECT a FROM t", CursorType::Static, LockType::Optimistic);
  fixed->SetValue("a", Variant(std::int32_t{2}));
  auto closedBefore = cn->OpenRecordset("SELECT a FROM t");
  closedBefore->Close();
  const Field& f = forward->Fields("a");
  EXPECT_EQ(forward->ActiveConnection(), cn);
  cn->Close();
  EXPECT_EQ(forward->State(), adStateClosed);
  EXPECT_EQ(fixed->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { f.Value(); }), kErrObjectClosed);
  forward->DetachConnection();
  EXPECT_EQ(forward->ActiveConnection(), nullptr);
  cn->Open(file_);
  EXPECT_EQ(Scalar(*cn, "SELECT a FROM t"), Variant(std::int32_t{1}));
}

// --- schema rowsets ---------------------------------------------------------------------------

class SchemaTest : public SqliteProviderTest {
 protected:
  void SetUp() override {
    SqliteProviderTest::SetUp();
    Fixture(
        "CREATE TABLE termine(nr LONG NOT NULL, datum LONG, patientname TEXT(50), komm MEMO, PRIMARY KEY(nr));"
        "CREATE TABLE person(id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(30) NOT NULL, typ SHORT);"
        "CREATE INDEX ix_datum ON termine(datum, nr);"
        "CREATE UNIQUE INDEX ux_name ON person(Name);"
        "CREATE VIEW v AS SELECT * FROM person;"
        "CREATE TABLE kalivo_column_properties(tname TEXT NOT NULL, cname TEXT NOT NULL,"
        " allow_zero_length INTEGER NOT NULL DEFAULT 0, description TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY(tname, cname));");
  }

  static std::vector<std::string> Column(Recordset& rs, const char* name) {
    std::vector<std::string> out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const Variant& v = rs.Fields(name).Value();
      out.push_back(v.IsNull() ? "NULL" : v.ToString());
    }
    return out;
  }
};

TEST_F(SchemaTest, TablesWithRestrictions) {
  auto cn = Open();
  using V = std::vector<std::string>;
  auto all = cn->OpenSchema(Schema::Tables);
  EXPECT_EQ(Column(*all, "TABLE_NAME"), (V{"kalivo_column_properties", "person", "sqlite_sequence", "termine", "v"}));
  all->MoveFirst();
  EXPECT_EQ(Column(*all, "TABLE_TYPE"), (V{"SYSTEM TABLE", "TABLE", "SYSTEM TABLE", "TABLE", "VIEW"}));
  Variant any;
  auto tables = cn->OpenSchema(Schema::Tables, {any, any, any, Variant("TABLE")});
  EXPECT_EQ(Column(*tables, "TABLE_NAME"), (V{"person", "termine"}));
  auto one = cn->OpenSchema(Schema::Tables, {any, any, Variant("TERMINE"), Variant("TABLE")});
  EXPECT_EQ(Column(*one, "TABLE_NAME"), (V{"termine"}));
  auto own = cn->OpenSchema(Schema::Tables, {any, any, Variant(kColumnPropertiesTable), Variant("TABLE")});
  EXPECT_EQ(own->RecordCount(), 0);
}

TEST_F(SchemaTest, ColumnsReportTheDeclaredTypes) {
  struct Case {
    const char* declared;
    std::int32_t dataType;
    std::int32_t maxLength;  // -1: Null
    int catalogType;
  };
  const Case cases[] = {
      {"TEXT(50)", 130, 50, 202}, {"VARCHAR(20)", 130, 20, 202}, {"CHAR(5)", 130, 5, 130},
      {"MEMO", 203, 0, 203},      {"LONGTEXT", 203, 0, 203},     {"BYTE", 17, -1, 17},
      {"SHORT", 2, -1, 2},        {"SMALLINT", 2, -1, 2},        {"LONG", 3, -1, 3},
      {"INT", 3, -1, 3},          {"INTEGER", 3, -1, 3},         {"SINGLE", 4, -1, 4},
      {"REAL", 4, -1, 4},         {"DOUBLE", 5, -1, 5},          {"FLOAT", 5, -1, 5},
      {"CURRENCY", 6, -1, 6},     {"DATETIME", 7, -1, 7},        {"DATE", 7, -1, 7},
      {"YESNO", 11, -1, 11},      {"BIT", 11, -1, 11},           {"GUID", 72, -1, 72},
      {"MEDIUMINT", 3, -1, 3},    {"TEXT", 130, 0, 130},         {"CLOB", 130, 0, 130},
      {"BLOB", 128, -1, 128},     {"", 128, -1, 128},            {"DECIMAL(10,2)", 5, -1, 5},
  };
  std::string ddl = "CREATE TABLE types(";
  for (size_t i = 0; i < std::size(cases); ++i)
    ddl += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
  Fixture(ddl + ")");
  auto cn = Open();
  Variant any;
  auto rs = cn->OpenSchema(Schema::Columns, {any, any, Variant("TYPES")});
  ASSERT_EQ(rs->RecordCount(), static_cast<std::int64_t>(std::size(cases)));
  std::vector<CatalogColumn> catalog = Catalog(cn).Columns("types");
  for (size_t i = 0; i < std::size(cases); ++i, rs->MoveNext()) {
    const Case& c = cases[i];
    EXPECT_EQ(rs->Fields("COLUMN_NAME").Value(), Variant("c" + std::to_string(i)));
    EXPECT_EQ(rs->Fields("ORDINAL_POSITION").Value(), Variant(static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(rs->Fields("DATA_TYPE").Value(), Variant(c.dataType)) << c.declared;
    const Variant& len = rs->Fields("CHARACTER_MAXIMUM_LENGTH").Value();
    EXPECT_EQ(len, c.maxLength < 0 ? Variant::Null() : Variant(c.maxLength)) << c.declared;
    EXPECT_EQ(rs->Fields("IS_NULLABLE").Value(), Variant(true)) << c.declared;
    EXPECT_EQ(catalog[i].type, c.catalogType) << c.declared;
  }

  auto person = cn->OpenSchema(Schema::Columns, {any, any, Variant("person")});
  EXPECT_EQ(Column(*person, "IS_NULLABLE"), (std::vector<std::string>{"Falsch", "Falsch", "Wahr"}));
  auto one = cn->OpenSchema(Schema::Columns, {any, any, Variant("termine"), Variant("KOMM")});
  ASSERT_EQ(one->RecordCount(), 1);
  EXPECT_EQ(one->Fields("ORDINAL_POSITION").Value(), Variant(std::int32_t{4}));
  EXPECT_EQ(one->Fields("TABLE_NAME").Value(), Variant("termine"));
}

TEST_F(SchemaTest, IndexesNameThePrimaryKey) {
  auto cn = Open();
  Variant any;
  auto all = cn->OpenSchema(Schema::Indexes);
  std::vector<std::string> rows;
  for (; !all->IsEOF(); all->MoveNext())
    rows.push_back((*all)["TABLE_NAME"].ToString() + "." + (*all)["INDEX_NAME"].ToString() + "(" +
                   (*all)["COLUMN_NAME"].ToString() + "," + (*all)["ORDINAL_POSITION"].ToString() + ")" +
                   ((*all)["PRIMARY_KEY"].ToBoolean() ? " pk" : "") + ((*all)["UNIQUE"].ToBoolean() ? " u" : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "kalivo_column_properties.PrimaryKey(tname,1) pk u",
                      "kalivo_column_properties.PrimaryKey(cname,2) pk u",
                      "person.PrimaryKey(id,1) pk u",
                      "person.ux_name(Name,1) u",
                      "termine.ix_datum(datum,1)",
                      "termine.ix_datum(nr,2)",
                      "termine.PrimaryKey(nr,1) pk u",
                  }));
  auto byIndex = cn->OpenSchema(Schema::Indexes, {any, any, Variant("IX_DATUM")});
  EXPECT_EQ(byIndex->RecordCount(), 2);
  auto byTable = cn->OpenSchema(Schema::Indexes, {any, any, any, any, Variant("Person")});
  EXPECT_EQ(byTable->RecordCount(), 2);
  auto both = cn->OpenSchema(Schema::Indexes, {any, any, Variant("PrimaryKey"), any, Variant("termine")});
  ASSERT_EQ(both->RecordCount(), 1);
  EXPECT_EQ(both->Fields("COLUMN_NAME").Value(), Variant("nr"));
}

}  // namespace
}  // namespace db
