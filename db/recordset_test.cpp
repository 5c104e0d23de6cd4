// Recordset: typed values, cursors, moving, changing rows and column naming, each against a
// small file built with plain SQLite.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/ado.h"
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

// Adds nothing to its base; each test builds its own file with Fixture and opens connections with
// Open.
class RecordsetTest : public testing::FileDatabaseTest {};

// One row fills every declared type and a second row sets only id. Each case pairs a column with
// the Variant, type constant and DefinedSize it must read as. For c, 12.3456 is expected as
// Currency{123456}, which is four decimal places scaled by 10000. For big, 5000000000 is above
// 2147483647, so the value stays int64 while the type and size follow the declared LONG.
TEST_F(RecordsetTest, FieldValuesFollowTheDeclaredType) {
  Fixture(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, b BYTE, s SHORT, l LONG, r SINGLE, d DOUBLE, c "
      "CURRENCY,"
      " dn DATETIME, di DATETIME, y1 YESNO, y2 YESNO, tx TEXT(20), ch CHAR(5), m MEMO, g GUID, n "
      "NUMERIC,"
      " bl BLOB, big LONG);"
      "INSERT INTO t VALUES(1, 200, -5, 100000, 1.5, 2.25, 12.3456, 38748.25, '2006-01-31 "
      "06:00:00', -1, 0,"
      " 'Müller', 'ab', 'lang', '{0A}', 7, x'4142', 5000000000);"
      "INSERT INTO t(id) VALUES(2);");
  auto cn = Open();
  auto rs = cn->OpenRecordset("SELECT * FROM t ORDER BY id");
  // dn stores a day serial and di stores ISO text. Both are expected to read as this day plus
  // 0.25, because 06:00 is a quarter of a day.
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
  // Streaming c.field into each expectation names the column whose check failed.
  for (const Case& c : cases) {
    const Field& f = rs->Fields(c.field);
    EXPECT_EQ(f.Value(), c.value) << c.field;
    EXPECT_EQ(f.Type(), c.type) << c.field;
    EXPECT_EQ(f.DefinedSize(), c.size) << c.field;
  }
  // The second row was inserted with only id, so every other column must read Null while its type
  // is still expected to come from the declaration.
  rs->MoveNext();
  for (const Case& c : cases) {
    if (std::string(c.field) != "ID") {
      EXPECT_TRUE(rs->Fields(c.field).Value().IsNull()) << c.field;
    }
  }
}

// An expression column takes its type from the value it yields. MAX(a) * 100000000 is 40 *
// 100000000 = 4000000000, which is past the 32-bit range and so becomes adBigInt. MAX over a NULL
// text gives Null with adEmpty.
TEST_F(RecordsetTest, ComputedColumnsFollowTheStoredValue) {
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

// On the connection Open returns, OpenRecordset without a cursor type behaves as forward-only: no
// count, and no moving backwards.
TEST_F(RecordsetTest, ForwardOnlyRecordsetsStream) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1),(2),(3); CREATE TABLE e(a LONG);");
  auto cn = Open();
  auto rs = cn->OpenRecordset("SELECT a FROM t ORDER BY a");
  // A streamed result does not know its row count, so RecordCount reports -1.
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_FALSE(rs->IsBOF());
  // MoveFirst is refused only after the cursor has left the first row (see the
  // kErrCantFetchBackwards check below).
  rs->MoveFirst();  // not moved yet: allowed
  std::vector<std::int32_t> seen;
  for (; !rs->IsEOF(); rs->MoveNext()) seen.push_back((*rs)["A"].ToLong());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
  // Past the end there is no current record, so both reading a value and moving further fail.
  // Moving back fails with a different error.
  EXPECT_EQ(ErrorOf([&] { rs->Fields("a").Value(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveFirst(); }), kErrCantFetchBackwards);
  EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), kErrCantFetchBackwards);
  // Field indexes start at 0; with one column, index 1 fails just like an unknown name.
  EXPECT_EQ(ErrorOf([&] { rs->Fields("b"); }), kErrItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs->Fields(1); }), kErrItemNotFound);
  EXPECT_EQ(rs->Fields(0).Name(), "a");

  // An empty result is at BOF and EOF at once, yet it still reports the columns of the statement.
  auto empty = cn->OpenRecordset("SELECT a FROM e");
  EXPECT_TRUE(empty->IsBOF());
  EXPECT_TRUE(empty->IsEOF());
  EXPECT_EQ(empty->FieldCount(), 1);
  // After Close, every call fails with kErrObjectClosed, even IsEOF.
  rs->Close();
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { rs->IsEOF(); }), kErrObjectClosed);
}

TEST_F(RecordsetTest, ForwardOnlyFieldsShowTheCurrentRowWhicheverTheyReadAndWhen) {
  // The file database reads a cell only when its field asks: a field skipped on one row, or
  // asked twice, still shows the current row, and a column without a declared type still
  // takes its type from each row's value.
  Fixture("CREATE TABLE t(a LONG, b TEXT(10), c); "
          "INSERT INTO t VALUES(1, 'eins', 10), (2, 'zwei', 'x'), (3, NULL, 2.5);");
  auto cn = Open();
  auto rs = cn->OpenForwardOnly("SELECT a, b, c FROM t ORDER BY a");
  // These Field references are taken once and are expected to follow the recordset across moves.
  const Field& a = rs->Fields("a");
  const Field& b = rs->Fields("b");
  const Field& c = rs->Fields("c");
  EXPECT_EQ(a.Value(), Variant(std::int32_t{1}));
  // Column c has no declared type, so its type follows each row: 10 gives adInteger, 'x' gives
  // adVarWChar and 2.5 gives adDouble.
  EXPECT_EQ(c.Type(), adInteger);
  rs->MoveNext();  // b of the first row is never read
  EXPECT_EQ(b.Value(), Variant("zwei"));
  EXPECT_EQ(b.Value(), Variant("zwei"));
  EXPECT_EQ(c.Type(), adVarWChar);
  rs->MoveNext();
  EXPECT_EQ(c.Type(), adDouble);
  EXPECT_TRUE(b.Value().IsNull());
  EXPECT_EQ(a.Value(), Variant(std::int32_t{3}));
  EXPECT_EQ(c.Value(), Variant(2.5));
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
  // A Field kept past the end fails like the recordset does, and after Close it reports
  // kErrObjectClosed instead.
  EXPECT_EQ(ErrorOf([&] { b.Value(); }), kErrNoCurrentRecord);
  rs->Close();
  EXPECT_EQ(ErrorOf([&] { a.Value(); }), kErrObjectClosed);
}

TEST_F(RecordsetTest, OpenForwardOnlyStepsTheStatementAlsoOnAClientConnection) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1),(2),(3);");
  auto cn = Open(CursorLocation::Client);
  // The third row fails in the engine: a recordset that held every row would fail at once.
  const std::string sql =
      "SELECT CASE WHEN a = 3 THEN abs(-9223372036854775807 - 1) ELSE a END AS v FROM t";
  // abs of the smallest 64-bit integer overflows in SQLite. OpenRecordset on a client connection
  // fails at once because it reads every row. OpenForwardOnly reads rows 1 and 2 and fails only
  // when stepping onto row 3.
  EXPECT_NE(ErrorOf([&] { cn->OpenRecordset(sql); }), 0);
  auto rs = cn->OpenForwardOnly(sql);
  // Even on a client connection a forward-only recordset reports no count.
  EXPECT_EQ(rs->RecordCount(), -1);
  EXPECT_EQ((*rs)["v"], Variant(std::int32_t{1}));
  rs->MoveNext();
  EXPECT_EQ((*rs)["v"], Variant(std::int32_t{2}));
  EXPECT_EQ(ErrorOf([&] { rs->MoveFirst(); }), kErrCantFetchBackwards);
  EXPECT_NE(ErrorOf([&] { rs->MoveNext(); }), 0);

  auto plain = cn->OpenForwardOnly("SELECT a FROM t ORDER BY a");
  std::vector<std::int32_t> seen;
  for (; !plain->IsEOF(); plain->MoveNext()) seen.push_back((*plain)["a"].ToLong());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
  // Delete at EOF has no row to remove.
  EXPECT_EQ(ErrorOf([&] { plain->Delete(); }), kErrNoCurrentRecord);
}

TEST_F(RecordsetTest, StaticRecordsetsCountAndMoveBothWays) {
  Fixture("CREATE TABLE t(a LONG); INSERT INTO t VALUES(1),(2),(3);");
  // The client location is asked for ForwardOnly, yet it is still expected to count 3 rows and
  // move both ways.
  for (CursorLocation location : {CursorLocation::Server, CursorLocation::Client}) {
    auto cn = Open(location);
    CursorType type =
        location == CursorLocation::Client ? CursorType::ForwardOnly : CursorType::Static;
    auto rs = cn->OpenRecordset("SELECT a FROM t ORDER BY a", type);
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{3}));
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{2}));
    rs->MovePrevious();
    rs->MovePrevious();
    // Three MovePrevious calls from the last row pass the first row and land on BOF; one more is
    // refused.
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), kErrNoCurrentRecord);
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{1}));
  }
  auto cn = Open();
  // An empty static result counts 0, is at BOF and EOF, and MoveLast fails.
  auto empty = cn->OpenRecordset("SELECT a FROM t WHERE a > 9", CursorType::Static);
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_TRUE(empty->IsBOF() && empty->IsEOF());
  EXPECT_EQ(ErrorOf([&] { empty->MoveLast(); }), kErrNoCurrentRecord);
}

TEST_F(RecordsetTest, ChangesReachOnlyTheCurrentRowAmongExactDuplicates) {
  // The first two rows are identical, so a change must reach only the row under the cursor and not
  // its twin.
  Fixture(
      "CREATE TABLE t(a LONG, b TEXT(10), d DATETIME); INSERT INTO t "
      "VALUES(1,'x',1),(1,'x',1),(2,'y',1);");
  auto cn = Open();
  auto rs =
      cn->OpenRecordset("SELECT * FROM t WHERE a = 1", CursorType::Static, LockType::Optimistic);
  ASSERT_EQ(rs->RecordCount(), 2);
  // The new value shows in the field before Update writes it.
  rs->SetValue("B", Variant("z"));
  EXPECT_EQ(rs->Fields("b").Value(), Variant("z"));
  // Text in day.month.year order assigned to a DATETIME column is stored as the date 2006-01-31.
  rs->SetValue("d", Variant("31.01.2006"));
  rs->Update();
  EXPECT_EQ(Count(*cn, "b = 'z'"), 1);
  EXPECT_EQ(Count(*cn, "b = 'x'"), 1);
  EXPECT_EQ(Scalar(*cn, "SELECT d FROM t WHERE b = 'z'"),
            Variant::Date(runtime::DayNumberFromDate(2006, 1, 31)));

  // Deleting the second duplicate leaves the cursor on no record, lowers RecordCount to 1, and
  // leaves the changed row in the table.
  rs->MoveNext();
  rs->Delete();
  EXPECT_EQ(ErrorOf([&] { rs->Fields("b").Value(); }), kErrNoCurrentRecord);
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(Count(*cn, "a = 1"), 1);
  EXPECT_EQ(Count(*cn, "b = 'z'"), 1);
  // From the deleted row, MoveNext reaches EOF and MovePrevious returns to the surviving row.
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
  // Close is refused while a change is still pending; Update then writes the Null.
  EXPECT_EQ(ErrorOf([&] { rs->Close(); }), kErrIllegalOperation);
  rs->Update();
  EXPECT_EQ(Count(*cn, "b IS NULL"), 1);
}

TEST_F(RecordsetTest, RefusesChangesItCannotMake) {
  Fixture(
      "CREATE TABLE t(a LONG, b TEXT(10)); INSERT INTO t VALUES(1,'x'); CREATE TABLE u(a LONG);"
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
      {"SELECT t.a, b FROM t INNER JOIN u ON t.a = u.a", LockType::Optimistic, "b", Variant("y"),
       platform::E_FAIL},
      {"SELECT a, a * 2 AS d FROM t", LockType::Optimistic, "d", Variant(std::int32_t{4}),
       kErrMultipleStep},
      {"SELECT * FROM t", LockType::Optimistic, "a", Variant("abc"), runtime::kErrTypeMismatch},
      {"SELECT * FROM t", LockType::Optimistic, "c", Variant("y"), kErrItemNotFound},
  };
  // Each refused SetValue both raises its error and leaves that error first in the connection's
  // Errors().
  for (const Case& c : cases) {
    auto rs = cn->OpenRecordset(c.sql, CursorType::Static, c.lock);
    EXPECT_EQ(ErrorOf([&] { rs->SetValue(c.field, c.value); }), c.error) << c.sql;
    ASSERT_FALSE(cn->Errors().empty());
    EXPECT_EQ(cn->Errors()[0].number, c.error) << c.sql;
  }
  // The row is deleted behind the open recordset. SetValue is still accepted, but Update and
  // Delete cannot find the row; CancelUpdate drops the pending change in between.
  auto rs = cn->OpenRecordset("SELECT * FROM t", CursorType::Static, LockType::Optimistic);
  cn->Execute("DELETE FROM t");
  rs->SetValue("b", Variant("y"));
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), kErrRowNotLocated);
  rs->CancelUpdate();
  EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), kErrRowNotLocated);
}

// Both tables have nr, so each is named by its table, and a bare "nr" is not found. The join
// matches 21 = 2 * 10 + 1.
TEST_F(RecordsetTest, RepeatedColumnNamesAreQualifiedByTable) {
  Fixture(
      "CREATE TABLE termine(nr LONG, patientnr LONG); CREATE TABLE patient(nr LONG, patientnr "
      "LONG, Name TEXT(9));"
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

}  // namespace
}  // namespace db
