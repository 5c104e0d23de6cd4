/*
 * Checks the SQL dialect layer case by case. Each test feeds statements written for the file
 * database into one function of db/sql_dialect.h and compares its result with the expected text or
 * value. Translation is checked for SQLite and PostgreSQL, and so is the choice of dialect by
 * engine name. Then come the helpers the providers build on: single-table selects, the table and
 * rows a change targets, date literals, defined order, row limits and sorting by storage position.
 * Every expectation carries its input as the failure message, so a failing row names itself.
 */
#include "db/sql_dialect.h"

#include <gtest/gtest.h>

#include "runtime/app_error.h"
#include "runtime/day_number.h"

namespace db::sql {
namespace {

using runtime::Variant;

// One translation case: the statement as written for the file database and the exact text the
// translator must return for it.
struct TranslateCase {
  const char* in;
  const char* out;
};

// TOP n moves to a LIMIT placed before any trailing comment or semicolon but after the last
// collation, and DISTINCTROW is dropped. Comparisons against string literals get COLLATE
// NOCASE_DE, and #...# date literals become day numbers: #2006-01-31# is 38748, and #2/1/2006
// 12:00 PM# is one day later plus half a day, 38749.5. A # inside a string literal is left alone.
TEST(SqlDialect, TranslatesToSqlite) {
  const TranslateCase cases[] = {
      {"SELECT TOP 1 patientname FROM termine", "SELECT patientname FROM termine LIMIT 1"},
      {"SELECT TOP 5 * FROM t ORDER BY x -- last", "SELECT * FROM t ORDER BY x LIMIT 5 -- last"},
      {"SELECT DISTINCT TOP 2 a FROM t;", "SELECT DISTINCT a FROM t LIMIT 2;"},
      {"SELECT a FROM t WHERE a IN (SELECT TOP 3 b FROM u ORDER BY b) AND c=1",
       "SELECT a FROM t WHERE a IN (SELECT b FROM u ORDER BY b LIMIT 3) AND c=1"},
      {"SELECT DISTINCTROW a FROM t", "SELECT a FROM t"},
      // The limit comes after the collation of the last value, where SQLite can read it.
      {"SELECT TOP 5 * FROM t WHERE name = 'a'",
       "SELECT * FROM t WHERE name = 'a' COLLATE NOCASE_DE LIMIT 5"},
      // Text comparisons ignore case; numbers and LIKE stay as they are.
      {"SELECT * FROM termine WHERE (status='w') AND NOT (komm LIKE '__:__%')",
       "SELECT * FROM termine WHERE (status='w' COLLATE NOCASE_DE) AND NOT (komm LIKE '__:__%')"},
      {"DELETE FROM b WHERE id=3 AND kommentar='x''y'",
       "DELETE FROM b WHERE id=3 AND kommentar='x''y' COLLATE NOCASE_DE"},
      {"SELECT 1 FROM t WHERE 'a' <> name", "SELECT 1 FROM t WHERE 'a' COLLATE NOCASE_DE <> name"},
      {"SELECT 1 FROM t WHERE n BETWEEN 'a' AND 'm' AND k = 2",
       "SELECT 1 FROM t WHERE n BETWEEN 'a' COLLATE NOCASE_DE AND 'm' COLLATE NOCASE_DE AND k = 2"},
      {"SELECT 1 FROM t WHERE status NOT IN ('w','o')",
       "SELECT 1 FROM t WHERE status COLLATE NOCASE_DE NOT IN ('w','o')"},
      {"SELECT 1 FROM t WHERE nr IN (1,2)", "SELECT 1 FROM t WHERE nr IN (1,2)"},
      // Two columns compared for inequality ignore case; joins on equality keep their indexes.
      {"SELECT a FROM t INNER JOIN u ON t.k=u.k WHERE t.name <> u.Name",
       "SELECT a FROM t INNER JOIN u ON t.k=u.k WHERE t.name COLLATE NOCASE_DE <> u.Name"},
      {"SELECT a FROM t WHERE [x y] != b", "SELECT a FROM t WHERE [x y] COLLATE NOCASE_DE != b"},
      {"SELECT a FROM t WHERE b <> NULL", "SELECT a FROM t WHERE b <> NULL"},
      {"SELECT a FROM t WHERE b <> (c)", "SELECT a FROM t WHERE b <> (c)"},
      {"INSERT INTO t VALUES(1,'a')", "INSERT INTO t VALUES(1,'a')"},
      // Definitions are never changed (a collation there would bind the file to this layer).
      {"CREATE TABLE t (a TEXT(10) DEFAULT 'x')", "CREATE TABLE t (a TEXT(10) DEFAULT 'x')"},
      {"SELECT * FROM t WHERE d >= #2006-01-31# AND d < #2/1/2006 12:00 PM#",
       "SELECT * FROM t WHERE d >= 38748 AND d < 38749.5"},
      {"SELECT '#1#' FROM t", "SELECT '#1#' FROM t"},
  };
  // Passing nullptr means no bound values, so only literals and column names decide which
  // comparisons get a collation.
  for (const TranslateCase& c : cases) EXPECT_EQ(TranslateForSqlite(c.in, nullptr), c.out) << c.in;
}

// Whether a ? is text is known only from the bound values: the text 'Müller' gets the collation,
// the 32-bit integer 5 does not.
TEST(SqlDialect, TextParametersCompareIgnoringCase) {
  std::vector<Variant> params{Variant("Müller"), Variant(std::int32_t{5})};
  EXPECT_EQ(TranslateForSqlite("SELECT 1 FROM t WHERE name = ? AND nr = ?", &params),
            "SELECT 1 FROM t WHERE name = ? COLLATE NOCASE_DE AND nr = ?");
}

// Names in brackets, backquotes or double quotes become lower-case double-quoted identifiers.
// File-database functions map to PostgreSQL ones: NZ with one argument becomes COALESCE with '',
// IIF becomes CASE and & becomes ||. Date literals become TIMESTAMP literals instead of day
// numbers, and DELETE * or DELETE t.* lose the star part.
TEST(SqlDialect, TranslatesToPostgres) {
  const TranslateCase cases[] = {
      {"SELECT TOP 1 patientname FROM termine", "SELECT patientname FROM termine LIMIT 1"},
      {"SELECT DISTINCTROW [Name], `fkChain` FROM [Alte Tabelle]",
       "SELECT \"name\", \"fkchain\" FROM \"alte tabelle\""},
      // Text comparisons ignore case through the collation; LIKE becomes ILIKE, except for a
      // pattern without letters, where case cannot matter.
      {"SELECT * FROM termine WHERE (status='w') AND NOT (komm LIKE '__:__%')",
       "SELECT * FROM termine WHERE (status='w' COLLATE kalivo_nocase) AND NOT (komm LIKE "
       "'__:__%')"},
      {"SELECT * FROM t WHERE a LIKE 'x%' OR b LIKE '%ä' OR c LIKE ? OR d LIKE e",
       "SELECT * FROM t WHERE a ILIKE 'x%' OR b ILIKE '%ä' OR c ILIKE ? OR d ILIKE e"},
      {"SELECT * FROM termine WHERE patientname <> Name",
       "SELECT * FROM termine WHERE patientname COLLATE kalivo_nocase <> Name"},
      {"SELECT COUNT(*) AS cnt FROM termine WHERE LEN(patientname)=5 AND patientname LIKE '% '",
       "SELECT COUNT(*) AS cnt FROM termine WHERE length(patientname)=5 AND patientname LIKE "
       "'% '"},
      {"SELECT NZ(a), NZ(b, 0), UCASE(c), LCASE(d), MID(e, 2, 3), INSTR(f, 'x') FROM t",
       "SELECT COALESCE(a, ''), COALESCE(b, 0), upper(c), lower(d), substr(e, 2, 3), strpos(f, "
       "'x') FROM t"},
      {"SELECT IIF(a > 1, 'gross', IIF(ISNULL(b), 'leer', b & '!')) FROM t",
       "SELECT CASE WHEN a > 1 THEN 'gross' ELSE CASE WHEN (b) IS NULL THEN 'leer' ELSE b || "
       "'!' END END FROM t"},
      {"SELECT * FROM t WHERE d >= #2006-01-31# AND d < #2/1/2006 6:30 PM# AND e < NOW()",
       "SELECT * FROM t WHERE d >= TIMESTAMP '2006-01-31 00:00:00' AND d < TIMESTAMP "
       "'2006-02-01 18:30:00' AND e < LOCALTIMESTAMP"},
      {"DELETE * FROM raum WHERE id > 3", "DELETE FROM raum WHERE id > 3"},
      {"DELETE termine.* FROM termine WHERE nr = 1", "DELETE FROM termine WHERE nr = 1"},
      // A column named like a function is no call; definitions stay as written.
      {"SELECT len, date FROM t", "SELECT len, date FROM t"},
      {"CREATE TABLE [T] (a VARCHAR(5) DEFAULT 'x')",
       "CREATE TABLE [T] (a VARCHAR(5) DEFAULT 'x')"},
  };
  for (const TranslateCase& c : cases)
    EXPECT_EQ(TranslateForPostgres(c.in, nullptr), c.out) << c.in;

  // A text parameter gets a type first: PostgreSQL gives an untyped one no collation.
  std::vector<Variant> params{Variant("Müller"), Variant(std::int32_t{5})};
  // Only the text parameter is cast; the integer 5 stays a bare ?.
  EXPECT_EQ(TranslateForPostgres("SELECT 1 FROM t WHERE name = ? AND nr = ?", &params),
            "SELECT 1 FROM t WHERE name = CAST(? AS VARCHAR) COLLATE kalivo_nocase AND nr = ?");
}

// The dialect follows the name the engine reports about itself. For SqliteOdbc the comparison gets
// the built-in NOCASE and LEN becomes length(), while TOP still becomes LIMIT. The SqlServer
// dialect returns the statement unchanged.
TEST(SqlDialect, PicksTheDialectByTheEngineThatAnswers) {
  EXPECT_EQ(DialectForDbms("SQLite"), Dialect::SqliteOdbc);
  EXPECT_EQ(DialectForDbms("PostgreSQL"), Dialect::PostgreSql);
  EXPECT_EQ(DialectForDbms("Microsoft SQL Server"), Dialect::SqlServer);
  // The SQLite driver has neither the layer's collation nor its LEN.
  EXPECT_EQ(Translate("SELECT TOP 2 a FROM t WHERE LEN(b)=3 AND c='x'", nullptr,
                      Dialect::SqliteOdbc),
            "SELECT a FROM t WHERE length(b)=3 AND c='x' COLLATE NOCASE LIMIT 2");
  EXPECT_EQ(Translate("SELECT TOP 2 a FROM t", nullptr, Dialect::SqlServer),
            "SELECT TOP 2 a FROM t");
}

// A percentage cannot become a fixed LIMIT, so the translator throws runtime::AppError instead of
// returning text.
TEST(SqlDialect, TopPercentIsRefused) {
  EXPECT_THROW(TranslateForSqlite("SELECT TOP 10 PERCENT * FROM t", nullptr), runtime::AppError);
}

// AnalyzeSingleTable accepts only a plain SELECT from one table. Joins, comma lists, DISTINCT,
// aggregates, GROUP BY and statements other than SELECT give no result. A subquery in the WHERE
// clause does not count as a second table.
TEST(SqlDialect, FindsSingleTableSelects) {
  struct Case {
    const char* sql;
    const char* table;  // nullptr: not a single-table select
    // The prefix a column reference must use: the alias if there is one, else the table as
    // written, quotes included.
    const char* qualifier;
  };
  const Case cases[] = {
      {"SELECT * FROM termine WHERE leistungsnr<90000", "termine", "termine"},
      {"SELECT nr,datum FROM termine AS t ORDER BY datum", "termine", "t"},
      {"SELECT * FROM [treat qm] x WHERE (SELECT COUNT(*) FROM u) > 0", "treat qm", "x"},
      {"SELECT * FROM \"a\"\"b\"", "a\"b", "\"a\"\"b\""},
      {"SELECT nr,datum FROM termine WHERE leistungsnr IN (1,2) ORDER BY datum, behandler, nr DESC",
       "termine", "termine"},
      {"SELECT * FROM termine INNER JOIN patient ON termine.patientnr=patient.nr", nullptr,
       nullptr},
      {"SELECT * FROM termine t LEFT JOIN patient p ON t.patientnr=p.nr", nullptr, nullptr},
      {"SELECT * FROM a, b", nullptr, nullptr},
      {"SELECT DISTINCT leistung FROM leistungzeit", nullptr, nullptr},
      {"SELECT COUNT(*) FROM termine", nullptr, nullptr},
      {"SELECT id FROM b GROUP BY id", nullptr, nullptr},
      {"UPDATE t SET a=1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto r = AnalyzeSingleTable(c.sql);
    if (!c.table) {
      EXPECT_FALSE(r.has_value()) << c.sql;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.sql;
    EXPECT_EQ(r->table, c.table) << c.sql;
    EXPECT_EQ(r->qualifier, c.qualifier) << c.sql;
    // selectListStart must point just past 'SELECT ', at offset 7 in every case here, where a
    // provider can insert a key column in front of the list.
    EXPECT_EQ(std::string(c.sql).substr(r->selectListStart, 1), std::string(c.sql).substr(7, 1))
        << c.sql;
  }
}

// ChangedTable gives the unquoted target of UPDATE, INSERT INTO or DELETE, in any case and after
// leading blanks and comments, including the DELETE * and DELETE t.* forms. Any other statement,
// and the empty text, give an empty string.
TEST(SqlDialect, NamesTheTableAStatementChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE termine SET a = 1", "termine"},
      {"  update [Alte Tabelle] set a = 1", "Alte Tabelle"},
      {"INSERT INTO leistungzeit VALUES(1)", "leistungzeit"},
      {"DELETE FROM journal WHERE id IN (SELECT id FROM x)", "journal"},
      {"DELETE * FROM raum WHERE nr > 3", "raum"},
      {"DELETE termine.* FROM termine WHERE nr = 1", "termine"},
      {"/* x */ DELETE FROM \"prio2\"", "prio2"},
      {"SELECT * FROM termine", ""},
      {"ALTER TABLE termine DROP COLUMN komm", ""},
      {"", ""},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(ChangedTable(sql), table) << sql;
}

// TargetRowsSelect keeps the table, alias and WHERE and selects every column. For an UPDATE it
// adds each assigned expression in parentheses, in assignment order. AnalyzeChange refuses
// statements with an extra FROM, a join, USING, ORDER BY or LIMIT, as well as those that are cut
// off, malformed or no UPDATE or DELETE.
TEST(SqlDialect, ReadsTheRowsAChangeTargets) {
  // The SELECT that reads the rows first; empty: refused.
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE termine SET status='o' WHERE datum > 5;",
       "SELECT *, ('o') FROM termine WHERE datum > 5"},
      {"update [Alte Tabelle] AS a set a.[x] = ?, \"y\"=f(1, ?) where a.z IN (1, 2)",
       "SELECT *, (?), (f(1, ?)) FROM [Alte Tabelle] AS a WHERE a.z IN (1, 2)"},
      {"UPDATE leistung SET assistent=0", "SELECT *, (0) FROM leistung"},
      {"DELETE FROM termine WHERE nr=3", "SELECT * FROM termine WHERE nr=3"},
      {"DELETE * FROM raum", "SELECT * FROM raum"},
      {"DELETE termine.* FROM termine t WHERE t.nr IN (SELECT nr FROM x ORDER BY nr)",
       "SELECT * FROM termine t WHERE t.nr IN (SELECT nr FROM x ORDER BY nr)"},
      {"UPDATE t SET a = 1 FROM u WHERE u.id = t.id", ""},
      {"UPDATE t INNER JOIN u ON u.id = t.id SET t.a = 1", ""},
      {"DELETE FROM t WHERE a = 1 ORDER BY a LIMIT 1", ""},
      {"DELETE FROM t USING u WHERE u.id = t.id", ""},
      {"UPDATE t SET a = 1 WHERE", ""},
      {"UPDATE t SET = 1", ""},
      {"INSERT INTO t VALUES (1)", ""},
  };
  for (const auto& [sql, select] : cases) {
    const auto change = AnalyzeChange(sql);
    // A refused statement compares as the empty string.
    EXPECT_EQ(change ? TargetRowsSelect(*change) : std::string(), select) << sql;
  }
  // Assignment columns lose their qualifier and brackets: t.[x] is read as x, even though t is not
  // the table's name.
  const auto change = AnalyzeChange("UPDATE [Alte Tabelle] SET t.[x] = 1, y=2");
  ASSERT_TRUE(change);
  EXPECT_EQ(change->table, "Alte Tabelle");
  ASSERT_EQ(change->assignments.size(), 2u);
  EXPECT_EQ(change->assignments[0].column, "x");
  EXPECT_EQ(change->assignments[1].column, "y");
}

// ISO dates take YYYY-MM-DD with an optional time after a blank or T. The other parser reads
// month/day/year, accepts a two-digit year and a 12-hour clock, and turns a time alone into a
// fraction of day zero (12:00 is 0.5). February 30 and the day.month.year order are rejected.
TEST(SqlDialect, ReadsDates) {
  struct Case {
    const char* text;
    bool iso;
    double serial;  // < -1e9: not a date
  };
  const double d = runtime::DayNumberFromDate(2006, 1, 31);
  const Case cases[] = {
      {"2006-01-31", true, d},
      {"2006-01-31 06:00:00", true, d + 0.25},
      {"2006-01-31T18:00", true, d + 0.75},
      {"2006-02-30", true, -2e9},
      {"1/31/2006", false, d},
      {"01/31/06 6:00 PM", false, d + 0.75},
      {"12:00", false, 0.5},
      {"31.01.2006", false, -2e9},
  };
  for (const Case& c : cases) {
    double serial = 0;
    bool ok = c.iso ? ParseIsoDate(c.text, serial) : ParseDateLiteral(c.text, serial);
    // A serial below -1e9 marks the cases that must fail.
    EXPECT_EQ(ok, c.serial > -1e9) << c.text;
    if (ok) {
      EXPECT_DOUBLE_EQ(serial, c.serial) << c.text;
    }
  }
}

// An order counts as defined when the outer statement has ORDER BY, or when aggregates alone make
// it return one row. An ORDER BY only inside a subquery, a GROUP BY, or an aggregate next to a
// plain column or inside an expression does not count.
TEST(SqlDialect, KnowsWhenTheStatementFixesTheOrder) {
  EXPECT_TRUE(HasDefinedOrder("SELECT a FROM t WHERE b IN (SELECT c FROM u) ORDER BY a"));
  EXPECT_TRUE(HasDefinedOrder("SELECT COUNT(nr) AS n, MAX(datum) FROM termine WHERE x = 1"));
  EXPECT_FALSE(HasDefinedOrder("SELECT * FROM termine WHERE behandler < 0"));
  EXPECT_FALSE(HasDefinedOrder("SELECT a, COUNT(*) FROM t GROUP BY a"));
  EXPECT_FALSE(HasDefinedOrder("SELECT COUNT(*) FROM t GROUP BY a"));
  EXPECT_FALSE(HasDefinedOrder("SELECT a FROM t WHERE b IN (SELECT c FROM u ORDER BY c)"));
  EXPECT_FALSE(HasDefinedOrder("SELECT COUNT(*) + 1, a FROM t"));
}

// WithRowLimit appends LIMIT n to the outermost statement, before a trailing comment and after the
// last part of a UNION. It gives nothing when the statement already has LIMIT or OFFSET, locks
// rows, selects INTO a table, holds a second statement, is no SELECT or begins with WITH.
TEST(SqlDialect, LimitsTheRowsOfASelect) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: no limit can be added
  };
  const Case cases[] = {
      {"SELECT * FROM t WHERE a = 1", "SELECT * FROM t WHERE a = 1 LIMIT 11"},
      {"SELECT a FROM t ORDER BY a -- last\n", "SELECT a FROM t ORDER BY a LIMIT 11 -- last\n"},
      {"SELECT a FROM t WHERE b IN (SELECT b FROM u LIMIT 2) UNION SELECT c FROM v",
       "SELECT a FROM t WHERE b IN (SELECT b FROM u LIMIT 2) UNION SELECT c FROM v LIMIT 11"},
      {"SELECT a FROM t LIMIT 5", nullptr},
      {"SELECT a FROM t OFFSET 5", nullptr},
      {"SELECT a FROM t FOR UPDATE", nullptr},
      {"SELECT a INTO u FROM t", nullptr},
      {"SELECT a FROM t; DELETE FROM t", nullptr},
      {"DELETE FROM t", nullptr},
      {"WITH x AS (SELECT 1) SELECT * FROM x", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> limited = WithRowLimit(c.in, 11);
    if (c.out)
      EXPECT_EQ(limited.value_or("(none)"), c.out) << c.in;
    else
      EXPECT_FALSE(limited) << c.in;
  }
}

// InStorageOrder appends ORDER BY qualifier.ctid to an unordered select of one unqualified table,
// using the alias when there is one, and reports the table name as written. Statements that return
// one row or already have a fixed order are left alone. So are joins, several tables, UNION,
// schema-qualified names, LIMIT, FOR UPDATE, DISTINCT, GROUP BY, window functions and a second
// statement.
TEST(SqlDialect, SortsAnUnorderedSelectOfOneTableByPosition) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: left as it is
    // The expected tableName; it stays empty for the cases that are left alone.
    const char* table = "";
  };
  const Case cases[] = {
      {"SELECT * FROM termine WHERE behandler < 0 -- last\n",
       "SELECT * FROM termine WHERE behandler < 0 ORDER BY termine.ctid -- last\n", "termine"},
      {"SELECT * FROM \"Termine\" AS t WHERE NOT EXISTS (SELECT id FROM person p WHERE "
       "t.behandler = p.id)",
       "SELECT * FROM \"Termine\" AS t WHERE NOT EXISTS (SELECT id FROM person p WHERE "
       "t.behandler = p.id) ORDER BY t.ctid",
       "\"Termine\""},
      {"SELECT a FROM t ORDER BY a", nullptr},
      {"SELECT COUNT(*) FROM t", nullptr},
      // an aggregate inside another function or of the server's own makes one row too
      {"SELECT COALESCE(MAX(nr), 0) FROM t WHERE a > 1", nullptr},
      {"SELECT 1 + count(*) AS n FROM t", nullptr},
      {"SELECT string_agg(a, ',') FROM t", nullptr},
      {"SELECT bool_or(a > 1) FROM t", nullptr},
      {"SELECT COALESCE(a, 0), UPPER(b) FROM t",
       "SELECT COALESCE(a, 0), UPPER(b) FROM t ORDER BY t.ctid", "t"},
      {"SELECT a, COUNT(*) FROM t GROUP BY a", nullptr},
      {"SELECT DISTINCT a FROM t", nullptr},
      {"SELECT a, ROW_NUMBER() OVER (ORDER BY b) FROM t", nullptr},
      {"SELECT a FROM t INNER JOIN u ON t.x = u.x", nullptr},
      {"SELECT a FROM t, u", nullptr},
      {"SELECT a FROM t UNION SELECT a FROM u", nullptr},
      {"SELECT a FROM s.t", nullptr},
      {"SELECT a FROM t LIMIT 5", nullptr},
      {"SELECT a FROM t FOR UPDATE", nullptr},
      {"SELECT a FROM t; SELECT b FROM u", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<StorageOrderedSelect> ordered = InStorageOrder(c.in);
    if (!c.out) {
      EXPECT_FALSE(ordered) << c.in;
      continue;
    }
    ASSERT_TRUE(ordered) << c.in;
    EXPECT_EQ(ordered->sql, c.out);
    EXPECT_EQ(ordered->tableName, c.table);
  }
}

}  // namespace
}  // namespace db::sql
