#pragma once
// The statements of the programs are written for the file-database engine. This module turns
// them into the dialect of the engine that runs them (see Dialect) and analyses them. For the
// file database (SQLite):
//   SELECT TOP n ...           -> ... LIMIT n (at the end of that SELECT)
//   #2006-01-31#, #1/31/2006#  -> the date serial (days since 30.12.1899)
//   DISTINCTROW                -> dropped
//   text literals and text parameters compared with =, <>, <, >, BETWEEN or IN get the
//   collation that ignores case (umlauts included), as text comparisons of that engine do.
// Everything else is passed through unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.h"

namespace db::sql {

// Name of the collation registered on every SQLite connection of the layer.
inline constexpr const char* kNoCaseCollation = "NOCASE_DE";

// The engine a statement is translated for.
enum class Dialect {
  FileDatabase,  // SQLite with the layer's functions and collation (db/sqlite/functions.h)
  SqliteOdbc,    // SQLite behind an ODBC driver: only SQLite's own functions and collations
  PostgreSql,    // see TranslateForPostgres
  SqlServer,     // statements run as written
};

// The dialect of an ODBC data source by what its driver answers for SQL_DBMS_NAME ("SQLite",
// "PostgreSQL", "Microsoft SQL Server"); SqlServer for any other engine.
Dialect DialectForDbms(std::string_view dbmsName);

// PostgreSQL: text comparisons ignore case through this nondeterministic ICU collation (level 2:
// case folded, accents and umlauts kept apart). It must exist in the database;
// kPostgresCollationDdl creates it. Columns keep a deterministic collation, so that LIKE (which
// PostgreSQL refuses on nondeterministic collations) and the indexes keep working.
inline constexpr const char* kPostgresNoCaseCollation = "kalivo_nocase";
inline constexpr const char* kPostgresCollationDdl =
    "CREATE COLLATION IF NOT EXISTS kalivo_nocase "
    "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)";

enum class TokenKind {
  Space,
  Comment,
  Word,
  QuotedName,
  String,
  Number,
  Param,
  Date,
  Operator,
  Open,
  Close,
  Comma,
  Semicolon,
  Dot,
  Other
};

struct Token {
  TokenKind kind;
  std::string_view text;
};

std::vector<Token> Tokenize(std::string_view sql);

// The translated statement. `params` are the values bound to the "?" in order (may be null).
// Throws runtime::AppError (syntax error number) for constructs it cannot translate.
std::string TranslateForSqlite(std::string_view sql, const std::vector<runtime::Variant>* params);

// The statement for PostgreSQL, in addition to the TOP and DISTINCTROW rewrites above:
//   [name], `name`, "Name"     -> "name" (unquoted names of the schema are folded to lower case)
//   #2006-01-31 12:00#         -> TIMESTAMP '2006-01-31 12:00:00'
//   text comparisons           -> the literal or parameter gets COLLATE kalivo_nocase
//   a LIKE b                   -> a ILIKE b (case ignored as on the file database; a pattern
//                                 literal without letters stays LIKE, where case cannot matter)
//   a & b                      -> a || b
//   LEN, MID, INSTR, UCASE, LCASE, NZ(a[,b]), IIF(c,a,b), ISNULL(a), NOW(), DATE()
//                              -> length, substr, strpos, upper, lower, COALESCE(a, b|''),
//                                 CASE WHEN c THEN a ELSE b END, (a) IS NULL, LOCALTIMESTAMP,
//                                 CURRENT_DATE
//   DELETE * FROM t, DELETE t.* FROM t -> DELETE FROM t
std::string TranslateForPostgres(std::string_view sql,
                                 const std::vector<runtime::Variant>* params);

// The statement for `dialect` (the file database: TranslateForSqlite).
std::string Translate(std::string_view sql, const std::vector<runtime::Variant>* params,
                      Dialect dialect);

// Whether the order of the SELECT's rows is fixed by the statement itself: it sorts them
// (ORDER BY outside brackets), or it gives one row (every item of its select list an aggregate,
// without GROUP BY). Other results come in the order the engine reads them.
bool HasDefinedOrder(std::string_view sql);

// The SELECT `sql` limited to its first `rows` rows: a LIMIT after its last clause, when it is
// one statement that begins with SELECT and has no LIMIT, OFFSET, FETCH, FOR or INTO outside
// brackets. std::nullopt for any other statement.
std::optional<std::string> WithRowLimit(std::string_view sql, int rows);

// A SELECT that reads exactly one table without grouping, so that its rows can be changed.
struct SingleTableSelect {
  std::string table;      // as written, without quotes
  std::string tableName;  // as written, with its quotes
  std::string qualifier;  // alias or table as written (with its quotes), for "qualifier.col"
  std::size_t selectListStart = 0;  // byte offset where the select list begins
};
std::optional<SingleTableSelect> AnalyzeSingleTable(std::string_view sql);

// A SELECT of one table (AnalyzeSingleTable) whose rows come in the order the engine reads
// them, made to come in storage order whatever plan the server takes: `sql` sorted by the
// position of the rows (PostgreSQL's ctid), the order in which a single scan of the table meets
// them. Only for one statement without ORDER BY, LIMIT, OFFSET, FETCH, FOR or INTO outside
// brackets; std::nullopt for any other. The position exists only in a plain table, which the
// caller must make sure `table` (as written, with its quotes) is.
struct StorageOrderedSelect {
  std::string tableName;
  std::string sql;
};
std::optional<StorageOrderedSelect> InStorageOrder(std::string_view sql);

// First keyword of the statement, upper case ("SELECT", "UPDATE", ...); empty when none.
std::string StatementVerb(std::string_view sql);
// The table an INSERT, UPDATE or DELETE statement changes (as written, without quotes; also
// "DELETE * FROM t" and "DELETE t.* FROM t" of the file database's dialect); empty for any other
// statement.
std::string ChangedTable(std::string_view sql);
// What an UPDATE or DELETE of one table changes, so that the rows can be read before it runs.
// Forms: "UPDATE t [[AS] a] SET c = e, ... [WHERE w]" and "DELETE [*|t.*] FROM t [[AS] a]
// [WHERE w]"; names may be quoted.
struct ChangeStatement {
  struct Assignment {
    std::string column;      // without quotes or qualifier
    std::string expression;  // as written
  };
  std::string table;                    // as written, without quotes
  std::string source;                   // the table with its alias, as written
  std::vector<Assignment> assignments;  // UPDATE only, in the order written
  std::string where;                    // the condition as written; empty without WHERE
};
// std::nullopt for any other statement, and for joins, FROM lists, ORDER BY or LIMIT in a
// change, whose rows cannot be read this way.
std::optional<ChangeStatement> AnalyzeChange(std::string_view sql);
// The SELECT of the rows `change` changes: every column of the table ("*"), then for an UPDATE
// the new value of each assigned column, in the order of the assignments. It takes the
// statement's parameters in the statement's order.
std::string TargetRowsSelect(const ChangeStatement& change);
// True when the text after the first statement holds anything but blanks, comments and ";".
bool HasTrailingStatement(std::string_view tail);

// A date literal's text between the "#" characters as a serial; false when it is no date.
bool ParseDateLiteral(std::string_view text, double& serial);
// ISO text "yyyy-mm-dd[ hh:mm[:ss[.fff]]]" (also with "T") as a serial; false otherwise.
bool ParseIsoDate(std::string_view text, double& serial);

}  // namespace db::sql
