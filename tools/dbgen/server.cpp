#include "tools/dbgen/server.h"

#include <charconv>
#include <memory>

#include "db/ado.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "tools/dbgen/sqlite_db.h"

namespace dbgen::detail {
namespace {

constexpr const char* kSource = "kalivo-dbgen";

// Rows per INSERT statement and characters after which a statement is sent in any case: large
// enough that the round trips do not count, small enough to keep the statements in memory small.
constexpr int kRowsPerStatement = 2000;
constexpr std::size_t kStatementChars = 1 << 20;

std::string Upper(const std::string& s) { return runtime::ToUpperAscii(s); }

// The declared type's length in brackets ("TEXT(50)" -> "50"); empty without one.
std::string LengthOf(const std::string& declared) {
  const auto open = declared.find('(');
  const auto close = declared.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return declared.substr(open + 1, close - open - 1);
}

std::string ServerType(const ColumnDef& c) {
  const std::string t = Upper(c.type);
  if (c.counter) return "serial PRIMARY KEY";
  if (t.rfind("TEXT", 0) == 0 || t.rfind("VARCHAR", 0) == 0 || t.rfind("CHAR", 0) == 0) {
    const std::string length = LengthOf(t);
    return length.empty() ? "varchar(255)" : "varchar(" + length + ")";
  }
  if (t == "LONGTEXT" || t == "MEMO") return "text";
  if (t == "LONG" || t == "INTEGER") return "integer";
  if (t == "SHORT") return "smallint";
  if (t == "SINGLE") return "real";
  if (t == "DOUBLE") return "double precision";
  if (t == "DATETIME") return "timestamp";
  throw runtime::AppError(runtime::kErrInvalidCall,
                          "Für den Spaltentyp '" + c.type + "' gibt es keinen Servertyp.", kSource);
}

bool IsDateTime(const ColumnDef& c) { return Upper(c.type) == "DATETIME"; }

void AppendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
}

void AppendNumber(std::string& out, double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// One value of the file as a literal for the server: day serials of DATETIME columns become
// timestamps (milliseconds kept).
void AppendValue(std::string& out, const runtime::Variant& v, const ColumnDef& c) {
  if (v.IsNull()) {
    out += "NULL";
  } else if (v.IsString()) {
    AppendQuoted(out, v.ToString());
  } else if (IsDateTime(c)) {
    out += "TIMESTAMP ";
    AppendQuoted(out, runtime::FormatDate(v.ToDouble(), "yyyy-mm-dd hh:nn:ss"));
  } else if (v.Type() == runtime::VarType::Double) {
    AppendNumber(out, v.ToDouble());
  } else {
    out += v.ToString();
  }
}

void CopyRows(Database& file, db::Connection& server, const TableDef& table) {
  std::string columns;
  for (const ColumnDef& c : table.columns) columns += (columns.empty() ? "" : ", ") + c.name;
  Statement rows(file, "SELECT " + columns + " FROM " + table.name + " ORDER BY rowid");
  const std::string head = "INSERT INTO " + table.name + " (" + columns + ") VALUES ";
  std::string sql;
  int pending = 0;
  auto send = [&] {
    if (pending == 0) return;
    server.Execute(sql);
    pending = 0;
  };
  while (rows.Step()) {
    if (pending == 0) {
      sql = head;
    } else {
      sql += ", ";
    }
    sql += '(';
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) sql += ", ";
      AppendValue(sql, rows.Value(static_cast<int>(i)), table.columns[i]);
    }
    sql += ')';
    if (++pending == kRowsPerStatement || sql.size() >= kStatementChars) send();
  }
  send();
}

// The counters continue where the file's would: the sequence gets the file's AUTOINCREMENT
// state (sqlite_sequence), including a state a fault put below the highest value.
void CopyCounters(Database& file, db::Connection& server, const TableDef& table) {
  for (const ColumnDef& c : table.columns) {
    if (!c.counter) continue;
    Statement seq(file, "SELECT seq FROM sqlite_sequence WHERE name = ?1");
    seq.Bind(1, table.name);
    const std::string sequence = "pg_get_serial_sequence('" + table.name + "', '" +
                                 runtime::ToLowerText(c.name) + "')";
    if (seq.Step() && seq.Int(0) > 0)
      server.Execute("SELECT setval(" + sequence + ", " + std::to_string(seq.Int(0)) + ", true)");
  }
}

}  // namespace

std::vector<std::string> ServerTableStatements(const std::vector<TableDef>& tables) {
  std::vector<std::string> out;
  for (const TableDef& table : tables) {
    std::string sql = "CREATE TABLE " + table.name + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& c = table.columns[i];
      if (i > 0) sql += ", ";
      sql += c.name + " " + ServerType(c);
      if (c.notNull && !c.counter) sql += IsTextType(c.type) ? " NOT NULL DEFAULT ''" : " NOT NULL";
    }
    if (!table.primaryKey.empty()) sql += ", PRIMARY KEY (" + table.primaryKey + ")";
    out.push_back(sql + ")");
  }
  return out;
}

void CopyToServer(Database& file, const std::vector<TableDef>& tables,
                  const std::string& connection) {
  auto server = std::make_shared<db::Connection>();
  server->Open(connection);
  {
    auto rs = server->OpenRecordset("SELECT version() AS v");
    if (rs->IsEOF() || !runtime::StartsWithIgnoreCase((*rs)["v"].ToString(), "PostgreSQL"))
      throw runtime::AppError(runtime::kErrInvalidCall,
                              "kalivo-dbgen --odbc füllt nur PostgreSQL-Datenbanken.", kSource);
  }
  db::Catalog catalog(server);
  for (const std::string& existing : catalog.Tables())
    for (const TableDef& table : tables)
      if (runtime::EqualsIgnoreCase(existing, table.name))
        throw runtime::AppError(runtime::kErrInvalidCall,
                                "Die Serverdatenbank enthält bereits die Tabelle '" + existing +
                                    "'; kalivo-dbgen füllt nur eine Datenbank ohne diese "
                                    "Tabellen und überschreibt nichts.",
                                kSource);
  server->BeginTrans();
  try {
    for (const std::string& sql : ServerTableStatements(tables)) server->Execute(sql);
    for (const TableDef& table : tables) {
      CopyRows(file, *server, table);
      CopyCounters(file, *server, table);
    }
    for (const std::string& sql : CreateIndexStatements(tables)) server->Execute(sql);
    server->CommitTrans();
  } catch (...) {
    if (server->TransactionLevel() > 0) server->RollbackTrans();
    throw;
  }
}

}  // namespace dbgen::detail
