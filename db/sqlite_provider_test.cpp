// The file database provider: case-insensitive comparison and the file database dialect.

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

class SqliteProviderTest : public testing::FileDatabaseTest {};

// The NULL row matches no predicate, so even LIKE '%' counts only the five text rows.
TEST_F(SqliteProviderTest, TextComparisonsIgnoreCaseIncludingUmlauts) {
  Fixture(
      "CREATE TABLE t(n TEXT(20)); INSERT INTO t VALUES('Müller'),('MÜLLER'),('Mueller'),('müll'),"
      "('Öztürk '),(NULL);");
  auto cn = Open();
  struct Case {
    const char* where;
    std::int64_t count;
  };
  // Counts ignore case for umlauts too: 'müller' matches Müller and MÜLLER but not Mueller (2),
  // and 'mü%' adds müll (3).
  const Case cases[] = {
      {"n = 'müller'", 2},
      {"n <> 'MÜLLER'", 3},
      {"n LIKE 'mü%'", 3},
      {"n LIKE '_ÜLLER'", 2},
      {"n LIKE 'm_ller'", 2},
      {"n LIKE '%'", 5},
      {"n IN ('MÜLL', 'x')", 1},
      {"n LIKE '% '", 1},
      {"n LIKE 'ö%'", 1},
      {"NOT (n LIKE 'M%')", 1},
      {"n BETWEEN 'MÜ' AND 'müz'", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(*cn, c.where), c.count) << c.where;
  // 'MUELLER' matches only 'Mueller', so case folding does not also equate Ü with UE; COUNT(*)
  // arrives as a 32-bit integer.
  auto rs = cn->OpenRecordset("SELECT COUNT(*) FROM t WHERE n = 'MUELLER'");
  EXPECT_EQ(rs->Fields(0).Value(), Variant(std::int32_t{1}));
  // A bound parameter compares the same way, so both Müller spellings change and Execute reports
  // two affected rows.
  EXPECT_EQ(cn->Execute("UPDATE t SET n = 'x' WHERE n = ?", {Variant("MÜLLER")}), 2);
}

TEST_F(SqliteProviderTest, SpeaksTheFileDatabaseDialect) {
  Fixture(
      "CREATE TABLE t(a LONG, n TEXT(20), d DATETIME); INSERT INTO t VALUES(3,'Müller',38748),"
      "(1,'ab ',38749),(2,NULL,38750);");
  auto cn = Open();
  struct Case {
    const char* sql;
    Variant first;
  };
  // LEN counts characters rather than bytes ('Müller' gives 6), and the trailing space of 'ab '
  // counts toward its 3.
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
      {"SELECT COUNT(*) FROM t WHERE a BETWEEN 2 AND 3 AND NOT EXISTS (SELECT 1 FROM t u WHERE u.a "
       "= t.a + 5)",
       Variant(std::int32_t{2})},
  };
  for (const Case& c : cases) EXPECT_EQ(Scalar(*cn, c.sql), c.first) << c.sql;
  // With a Static cursor RecordCount gives the row total after TOP 2, here 2.
  auto rs = cn->OpenRecordset("SELECT TOP 2 a FROM t ORDER BY a", CursorType::Static);
  EXPECT_EQ(rs->RecordCount(), 2);
}

}  // namespace
}  // namespace db
