// Connection: opening files, statements, parameters, errors, transactions, other connections
// and schema rowsets, each against a small file built with plain SQLite.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/ado.h"
#include "db/connection_string.h"
#include "db/errors.h"
#include "db/test_files.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/testing/error_of.h"

namespace db {
namespace {

using runtime::Variant;
using runtime::VarType;

using runtime::testing::ErrorOf;

// The tests use the base's file_, dir_, Fixture, Open, Count and Scalar.
class ConnectionTest : public testing::FileDatabaseTest {};

TEST_F(ConnectionTest, OpensAndClosesAFile) {
  auto cn = std::make_shared<Connection>();
  EXPECT_EQ(cn->State(), adStateClosed);
  cn->Open(file_);
  EXPECT_EQ(cn->State(), adStateOpen);
  EXPECT_EQ(cn->Version(), "2.8");
  EXPECT_EQ(cn->Provider(), "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(cn->ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file_);
  EXPECT_EQ(cn->Target().engine, Engine::SQLiteFile);
  EXPECT_EQ(cn->Target().filePath, file_);
  EXPECT_EQ(cn->Target().dbmsName, "SQLite");
  // Opening an already open connection is refused with kErrObjectOpen.
  EXPECT_EQ(ErrorOf([&] { cn->Open(file_); }), kErrObjectOpen);
  cn->Close();
  // A second Close on a closed connection must not throw.
  cn->Close();
  EXPECT_EQ(cn->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { cn->Execute("DELETE FROM x"); }), kErrObjectClosed);
  // The failure on the closed connection also leaves exactly one entry in Errors.
  ASSERT_EQ(cn->Errors().size(), 1u);
  EXPECT_EQ(cn->Errors()[0].number, kErrObjectClosed);

  // The file name is in double quotes, and Mode=Read must make any write fail and show up in
  // Target().readOnly.
  cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file_ + "\";Mode=Read");
  EXPECT_NE(ErrorOf([&] { cn->Execute("CREATE TABLE x (a LONG)"); }), 0);
  EXPECT_TRUE(cn->Target().readOnly);
}

// A resolved target opens the file it names, also one whose name reads like key=value pairs.
TEST_F(ConnectionTest, OpensAResolvedTarget) {
  // Passed as a string, "a=b;c.db" would be split into pairs. FileDatabaseTarget keeps it as one
  // file name.
  const std::string odd = dir_.File("a=b;c.db");
  std::filesystem::copy_file(file_, odd);
  auto cn = std::make_shared<Connection>();
  cn->Open(FileDatabaseTarget(odd));
  EXPECT_EQ(cn->Target().filePath, odd);
  cn->Execute("CREATE TABLE marke (a LONG)");
  cn->Close();
  // Reopening from the reported string checks that QuotedValue quoted the name so that it resolves
  // back to the same file. The table created before Close proves that it is the same file.
  cn->Open(cn->ConnectionString());
  EXPECT_EQ(cn->Target().filePath, odd) << cn->ConnectionString();
  EXPECT_FALSE(cn->OpenSchema(Schema::Tables, {{}, {}, Variant("marke")})->IsEOF());
}

TEST_F(ConnectionTest, RefusesMissingAndForeignFiles) {
  auto cn = std::make_shared<Connection>();
  std::string missing = dir_.File("fehlt.db");
  try {
    cn->Open(missing);
    FAIL();
  } catch (const runtime::AppError& e) {
    // A missing file fails with E_FAIL from the Jet provider source, and the description contains
    // the path.
    EXPECT_EQ(e.number, platform::E_FAIL);
    EXPECT_NE(e.description.find(missing), std::string::npos);
    EXPECT_EQ(e.source, "Microsoft.Jet.OLEDB.4.0");
  }
  // A failed Open must not create the file it was asked for.
  EXPECT_FALSE(std::filesystem::exists(missing));
  ASSERT_EQ(cn->Errors().size(), 1u);
  EXPECT_EQ(cn->Errors()[0].source, "Microsoft.Jet.OLEDB.4.0");

  std::string text = dir_.File("text.db");
  // A text file that is long enough to have a header but is not a database must be rejected with
  // the "unrecognized format" description.
  std::ofstream(text)
      << "Dies ist keine Datenbank, sondern ein Text mit genug Zeichen für einen Kopf.";
  try {
    cn->Open(text);
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_NE(e.description.find("Nicht erkennbares Datenbankformat"), std::string::npos)
        << e.description;
  }
  // An unknown provider fails before anything is opened, and the connection stays closed.
  EXPECT_EQ(ErrorOf([&] { cn->Open("Provider=Nirgendwo.1;Data Source=" + file_); }),
            kErrProviderNotFound);
  EXPECT_EQ(cn->State(), adStateClosed);
}

TEST_F(ConnectionTest, ExecuteCountsRecordsAndBindsParameters) {
  Fixture(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, n LONG, s TEXT(20), d DATETIME, y YESNO, c "
      "CURRENCY)");
  auto cn = Open();
  const double day = runtime::DayNumberFromDate(2024, 2, 29);
  // Five parameter types go in and are read back unchanged below. Each INSERT reports one affected
  // row.
  EXPECT_EQ(cn->Execute("INSERT INTO t(n, s, d, y, c) VALUES(?, ?, ?, ?, ?)",
                        {Variant(std::int32_t{7}), Variant("Jörg's"), Variant::Date(day),
                         Variant(true), Variant(runtime::Currency{15000})}),
            1);
  EXPECT_EQ(
      cn->Execute("INSERT INTO t(n, s) VALUES(?, ?)", {Variant(std::int32_t{8}), Variant::Null()}),
      1);
  auto row = cn->OpenRecordset("SELECT * FROM t ORDER BY id");
  EXPECT_EQ(row->Fields("s").Value(), Variant("Jörg's"));
  EXPECT_EQ(row->Fields("d").Value(), Variant::Date(day));
  EXPECT_EQ(row->Fields("y").Value(), Variant(true));
  EXPECT_EQ(row->Fields("c").Value(), Variant(runtime::Currency{15000}));
  row->MoveNext();
  EXPECT_TRUE(row->Fields("s").Value().IsNull());

  // Execute returns the affected row count: 2 for the UPDATE, 0 for a DELETE that matches nothing,
  // 0 for DDL, and -1 for a statement that returns rows.
  EXPECT_EQ(cn->Execute("UPDATE t SET n = n + 1"), 2);
  EXPECT_EQ(cn->Execute("DELETE FROM t WHERE n > ?", {Variant(std::int32_t{100})}), 0);
  EXPECT_EQ(cn->Execute("CREATE TABLE u (a LONG)"), 0);
  EXPECT_EQ(cn->Execute("SELECT * FROM t"), -1);
  // Two placeholders with only one value fails with kErrParamNotOptional.
  EXPECT_EQ(ErrorOf([&] {
              cn->Execute("DELETE FROM t WHERE n = ? AND s = ?", {Variant(std::int32_t{1})});
            }),
            kErrParamNotOptional);
  // Two statements in one text are refused with kErrErrorsInCommand.
  EXPECT_EQ(ErrorOf([&] { cn->Execute("DELETE FROM u; DROP TABLE t"); }), kErrErrorsInCommand);
  // Still 2, the two rows inserted above, so the refused statements changed nothing.
  EXPECT_EQ(Count(*cn, "1 = 1"), 2);
}

TEST_F(ConnectionTest, AFailingStatementFillsTheErrorCollection) {
  Fixture("CREATE TABLE t(id LONG PRIMARY KEY, s TEXT(5)); INSERT INTO t VALUES(1, 'a');");
  auto cn = Open();
  struct Case {
    const char* sql;
    std::int32_t number;
    const char* state;
    const char* german;  // start of the description
  };
  // Each failure maps to its own number, SQLSTATE and German description; the first case keeps the
  // engine's text in parentheses.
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
      // rfind(c.german, 0) == 0 checks that the description starts with the expected text.
      EXPECT_EQ(e.description.rfind(c.german, 0), 0u) << e.description;
      // Each failure replaces the collection, so exactly one error is present.
      ASSERT_EQ(cn->Errors().size(), 1u) << c.sql;
      EXPECT_EQ(cn->Errors()[0].number, c.number) << c.sql;
      EXPECT_EQ(cn->Errors()[0].sqlState, c.state) << c.sql;
      EXPECT_EQ(cn->Errors()[0].description, e.description) << c.sql;
    }
  }
  // A statement that succeeds empties the collection again.
  cn->Execute("UPDATE t SET s = 'c'");
  EXPECT_TRUE(cn->Errors().empty());
}

TEST_F(ConnectionTest, TransactionsCommitRollBackAndNest) {
  Fixture("CREATE TABLE t(a LONG)");
  auto cn = Open();
  // Committing with no open transaction fails with kErrNoTransaction.
  EXPECT_EQ(ErrorOf([&] { cn->CommitTrans(); }), kErrNoTransaction);
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(1)");
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(2)");
  // The inner rollback discards only value 2, and the outer commit then keeps value 1. The third
  // transaction is rolled back, dropping value 3, so exactly one row remains, with a = 1.
  cn->RollbackTrans();
  cn->CommitTrans();
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(3)");
  cn->RollbackTrans();
  EXPECT_EQ(Count(*cn, "1 = 1"), 1);
  EXPECT_EQ(Count(*cn, "a = 1"), 1);
  cn->BeginTrans();
  cn->Execute("INSERT INTO t VALUES(4)");
  // Closing with a transaction still open discards value 4, as the fresh Open then shows.
  cn->Close();  // abandons the open transaction
  cn->Open(file_);
  EXPECT_EQ(Count(*cn, "a = 4"), 0);
}

TEST_F(ConnectionTest, ChangeCountSeesEveryRowTheEngineChanges) {
  Fixture(
      "CREATE TABLE t(a LONG, s TEXT); CREATE TABLE u(a LONG);"
      "CREATE TABLE w(id INTEGER PRIMARY KEY AUTOINCREMENT, a LONG);"
      "INSERT INTO t VALUES(1,'x'),(2,'y'),(3,'z'); INSERT INTO u VALUES(1),(2),(3),(4);");
  auto cn = Open();
  cn->Execute("CREATE TEMP TABLE scratch(a LONG)");
  cn->BeginTrans();
  // The count starts inside the transaction and ends before the rollback, so the counted changes
  // never stay in the file.
  cn->BeginChangeCount();
  cn->Execute("UPDATE t SET s = 'q' WHERE a >= 2");
  cn->Execute("DELETE FROM u");  // no WHERE: every row counts all the same
  // One INSERT ... SELECT inserts three rows into w, one for each row of t.
  cn->Execute("INSERT INTO w(a) SELECT a FROM t");
  cn->Execute("INSERT INTO scratch VALUES(1)");  // the engine's temporary tables do not count
  auto rs =
      cn->OpenRecordset("SELECT * FROM t WHERE a = 1", CursorType::Static, LockType::Optimistic);
  rs->SetValue("s", Variant("r"));
  rs->Update();
  // The recordset's Update and Delete count as well. Its row is a = 1, which the UPDATE above did
  // not touch, so t ends with 2 + 1 = 3 updates and 1 delete.
  rs->Delete();
  const std::vector<TableChanges> counts = cn->EndChangeCount();
  cn->RollbackTrans();
  // Only tables with changes are reported. u shows 4 deletes from the unfiltered DELETE, and the
  // temporary table scratch does not appear.
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].table, "t");
  EXPECT_EQ(counts[0].updated, 3);
  EXPECT_EQ(counts[0].deleted, 1);
  EXPECT_EQ(counts[0].inserted, 0);
  EXPECT_EQ(counts[1].table, "u");
  EXPECT_EQ(counts[1].deleted, 4);
  EXPECT_EQ(counts[2].table, "w");
  EXPECT_EQ(counts[2].inserted, 3);
  // Three again, the rows t started with, so the rollback undid both the delete and the updates.
  EXPECT_EQ(Count(*cn, "1 = 1"), 3);

  // After the end nothing is counted; a new count starts from nothing.
  cn->Execute("UPDATE t SET s = 'n'");
  cn->BeginChangeCount();
  EXPECT_TRUE(cn->EndChangeCount().empty());
  // The rollback above closed the only transaction, so the level is back to zero.
  EXPECT_EQ(cn->TransactionLevel(), 0);
}

TEST_F(ConnectionTest, SeesSchemaChangesOfOtherConnections) {
  Fixture("CREATE TABLE t(n TEXT(50)); INSERT INTO t VALUES('a');");
  auto cn = Open();
  EXPECT_EQ(cn->OpenRecordset("SELECT n FROM t")->Fields("n").DefinedSize(), 50);
  // The fixture rewrites t through a separate writer while cn stays open. Each new recordset must
  // then report the new column: size 8, type adWChar.
  Fixture("DROP TABLE t; CREATE TABLE t(n CHAR(8)); INSERT INTO t VALUES('b');");
  // Both lock types are checked, a read-only and a writable one, so both recordset paths must see
  // the new schema.
  for (LockType lock : {LockType::ReadOnly, LockType::Optimistic}) {
    auto rs = cn->OpenRecordset("SELECT TOP 1 n FROM t", CursorType::ForwardOnly, lock);
    EXPECT_EQ(rs->Fields("n").DefinedSize(), 8);
    EXPECT_EQ(rs->Fields("n").Type(), adWChar);
  }
}

TEST_F(ConnectionTest, ClosingTheConnectionClosesItsRecordsets) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1);");
  auto cn = Open();
  auto forward = cn->OpenRecordset("SELECT a FROM t");
  auto fixed = cn->OpenRecordset("SELECT a FROM t", CursorType::Static, LockType::Optimistic);
  // This edit is never passed to Update; the value read after the reopen shows that Close did not
  // write it.
  fixed->SetValue("a", Variant(std::int32_t{2}));
  auto closedBefore = cn->OpenRecordset("SELECT a FROM t");
  closedBefore->Close();
  // The Field reference outlives the Close; reading its value afterwards must fail with
  // kErrObjectClosed and must not crash.
  const Field& f = forward->Fields("a");
  EXPECT_EQ(forward->ActiveConnection(), cn);
  cn->Close();
  EXPECT_EQ(forward->State(), adStateClosed);
  EXPECT_EQ(fixed->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { f.Value(); }), kErrObjectClosed);
  // After the Close the recordset still names its connection until DetachConnection clears it.
  forward->DetachConnection();
  EXPECT_EQ(forward->ActiveConnection(), nullptr);
  cn->Open(file_);
  EXPECT_EQ(Scalar(*cn, "SELECT a FROM t"), Variant(std::int32_t{1}));
}

// --- schema rowsets ---------------------------------------------------------------------------

class SchemaTest : public testing::FileDatabaseTest {
 protected:
  void SetUp() override {
    FileDatabaseTest::SetUp();
    // Two tables with primary keys, one of them AUTOINCREMENT, a composite index, a unique index,
    // a view and the column-properties table. The schema tests below filter on these.
    Fixture(
        "CREATE TABLE termine(nr LONG NOT NULL, datum LONG, patientname TEXT(50), komm MEMO, "
        "PRIMARY KEY(nr));"
        "CREATE TABLE person(id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(30) NOT NULL, typ "
        "SHORT);"
        "CREATE INDEX ix_datum ON termine(datum, nr);"
        "CREATE UNIQUE INDEX ux_name ON person(Name);"
        "CREATE VIEW v AS SELECT * FROM person;"
        "CREATE TABLE kalivo_column_properties(tname TEXT NOT NULL, cname TEXT NOT NULL,"
        " allow_zero_length INTEGER NOT NULL DEFAULT 0, description TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY(tname, cname));");
  }

  // Reads one field from the current row to EOF and writes Null as "NULL". It leaves the recordset
  // at EOF, so a second read needs MoveFirst.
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
  // Rows come sorted by name. sqlite_sequence exists because of AUTOINCREMENT.
  EXPECT_EQ(Column(*all, "TABLE_NAME"),
            (V{"kalivo_column_properties", "person", "sqlite_sequence", "termine", "v"}));
  all->MoveFirst();
  EXPECT_EQ(Column(*all, "TABLE_TYPE"),
            (V{"SYSTEM TABLE", "TABLE", "SYSTEM TABLE", "TABLE", "VIEW"}));
  Variant any;
  auto tables = cn->OpenSchema(Schema::Tables, {any, any, any, Variant("TABLE")});
  EXPECT_EQ(Column(*tables, "TABLE_NAME"), (V{"person", "termine"}));
  // The name restriction matches ignoring case: "TERMINE" finds termine.
  auto one = cn->OpenSchema(Schema::Tables, {any, any, Variant("TERMINE"), Variant("TABLE")});
  EXPECT_EQ(Column(*one, "TABLE_NAME"), (V{"termine"}));
  auto own =
      cn->OpenSchema(Schema::Tables, {any, any, Variant(kColumnPropertiesTable), Variant("TABLE")});
  EXPECT_EQ(own->RecordCount(), 0);
}

TEST_F(SchemaTest, ColumnsReportTheDeclaredTypes) {
  struct Case {
    const char* declared;
    std::int32_t dataType;
    std::int32_t maxLength;  // -1: Null
    int catalogType;
  };
  // Each declared type gives a DATA_TYPE, a maximum length (-1 meaning Null) and a Catalog type.
  // Sized TEXT and VARCHAR get a different Catalog type from the fixed CHAR and from unsized TEXT.
  // An empty declaration and DECIMAL are mapped like BLOB and DOUBLE.
  const Case cases[] = {
      {"TEXT(50)", 130, 50, 202},  {"VARCHAR(20)", 130, 20, 202},
      {"CHAR(5)", 130, 5, 130},    {"MEMO", 203, 0, 203},
      {"LONGTEXT", 203, 0, 203},   {"BYTE", 17, -1, 17},
      {"SHORT", 2, -1, 2},         {"SMALLINT", 2, -1, 2},
      {"LONG", 3, -1, 3},          {"INT", 3, -1, 3},
      {"INTEGER", 3, -1, 3},       {"SINGLE", 4, -1, 4},
      {"REAL", 4, -1, 4},          {"DOUBLE", 5, -1, 5},
      {"FLOAT", 5, -1, 5},         {"CURRENCY", 6, -1, 6},
      {"DATETIME", 7, -1, 7},      {"DATE", 7, -1, 7},
      {"YESNO", 11, -1, 11},       {"BIT", 11, -1, 11},
      {"GUID", 72, -1, 72},        {"MEDIUMINT", 3, -1, 3},
      {"TEXT", 130, 0, 130},       {"CLOB", 130, 0, 130},
      {"BLOB", 128, -1, 128},      {"", 128, -1, 128},
      {"DECIMAL(10,2)", 5, -1, 5},
  };
  // Everything goes into one table, with columns c0, c1, … in case order, so the ordinal positions
  // can be checked as i + 1.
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
    // No column here is declared NOT NULL, so every one is nullable.
    EXPECT_EQ(rs->Fields("IS_NULLABLE").Value(), Variant(true)) << c.declared;
    EXPECT_EQ(catalog[i].type, c.catalogType) << c.declared;
  }

  auto person = cn->OpenSchema(Schema::Columns, {any, any, Variant("person")});
  // id is an INTEGER PRIMARY KEY and Name is NOT NULL, so only typ is nullable; the booleans are
  // compared as the German text that ToString gives.
  EXPECT_EQ(Column(*person, "IS_NULLABLE"), (std::vector<std::string>{"Falsch", "Falsch", "Wahr"}));
  // The fourth restriction is the column name, again matched ignoring case.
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
                   (*all)["COLUMN_NAME"].ToString() + "," + (*all)["ORDINAL_POSITION"].ToString() +
                   ")" + ((*all)["PRIMARY_KEY"].ToBoolean() ? " pk" : "") +
                   ((*all)["UNIQUE"].ToBoolean() ? " u" : ""));
  // A primary key is reported as an index named "PrimaryKey", with one row for each key column.
  // The expected order is by table and then by index name ignoring case: ix_datum comes before
  // PrimaryKey.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "kalivo_column_properties.PrimaryKey(tname,1) pk u",
                      "kalivo_column_properties.PrimaryKey(cname,2) pk u",
                      "person.PrimaryKey(id,1) pk u",
                      "person.ux_name(Name,1) u",
                      "termine.ix_datum(datum,1)",
                      "termine.ix_datum(nr,2)",
                      "termine.PrimaryKey(nr,1) pk u",
                  }));
  // The third restriction is the index name and the fifth is the table name. Both match ignoring
  // case, and ix_datum covers two columns.
  auto byIndex = cn->OpenSchema(Schema::Indexes, {any, any, Variant("IX_DATUM")});
  EXPECT_EQ(byIndex->RecordCount(), 2);
  auto byTable = cn->OpenSchema(Schema::Indexes, {any, any, any, any, Variant("Person")});
  // person has two indexes of one column each: its primary key and ux_name.
  EXPECT_EQ(byTable->RecordCount(), 2);
  auto both =
      cn->OpenSchema(Schema::Indexes, {any, any, Variant("PrimaryKey"), any, Variant("termine")});
  // Restricting both index and table leaves termine's single-column primary key.
  ASSERT_EQ(both->RecordCount(), 1);
  EXPECT_EQ(both->Fields("COLUMN_NAME").Value(), Variant("nr"));
}

}  // namespace
}  // namespace db
