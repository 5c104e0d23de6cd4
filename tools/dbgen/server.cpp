#include "tools/dbgen/server.h"

#include <libpq-fe.h>

#include <charconv>
#include <memory>

#include "db/ado.h"
#include "db/connection_string.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "tools/dbgen/sqlite_db.h"

namespace dbgen::detail {
namespace {

constexpr const char* kSource = "kalivo-dbgen";

// Bytes of COPY data handed to libpq at a time.
constexpr std::size_t kCopyChunk = 1 << 20;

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

void AppendNumber(std::string& out, double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// A text in COPY's text format: backslash, tab, line feed and carriage return escaped.
void AppendCopyText(std::string& out, std::string_view text) {
  for (char ch : text) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += ch;
    }
  }
}

// One value of the file in COPY's text format: day serials of DATETIME columns become
// timestamps, NULL is \N.
void AppendValue(std::string& out, const runtime::Variant& v, const ColumnDef& c) {
  if (v.IsNull()) {
    out += "\\N";
  } else if (v.IsString()) {
    AppendCopyText(out, v.ToString());
  } else if (IsDateTime(c)) {
    out += runtime::FormatDate(v.ToDouble(), "yyyy-mm-dd hh:nn:ss");
  } else if (v.Type() == runtime::VarType::Double) {
    AppendNumber(out, v.ToDouble());
  } else {
    out += v.ToString();
  }
}

// A libpq connection to the server that an ODBC connection reaches, with one transaction.
class Libpq {
 public:
  Libpq(const std::vector<std::pair<std::string, std::string>>& params) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(conn_) != CONNECTION_OK)
      Fail("Die Verbindung zum Server für das Laden der Zeilen ist gescheitert");
  }
  ~Libpq() { PQfinish(conn_); }
  Libpq(const Libpq&) = delete;
  Libpq& operator=(const Libpq&) = delete;

  void Exec(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      Fail("Die Anweisung '" + sql.substr(0, 80) + "' ist gescheitert");
  }

  // COPY `table` (`columns`) FROM STDIN; Put hands over rows in COPY's text format, End ends it.
  // The table must have been created in the same transaction: the rows are written frozen, as
  // rows that a long-lived database has read and vacuumed long ago (no first reader sets their
  // hint bits).
  void BeginCopy(const std::string& table, const std::string& columns) {
    PGresult* r = PQexec(
        conn_, ("COPY " + table + " (" + columns + ") FROM STDIN WITH (FREEZE)").c_str());
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    if (status != PGRES_COPY_IN) Fail("Das Laden der Tabelle " + table + " ist gescheitert");
  }
  void Put(const std::string& data) {
    if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1)
      Fail("Das Senden der Zeilen ist gescheitert");
  }
  void EndCopy(const std::string& table) {
    if (PQputCopyEnd(conn_, nullptr) != 1) Fail("Das Laden der Tabelle " + table + " ist gescheitert");
    bool failed = false;
    while (PGresult* r = PQgetResult(conn_)) {
      failed = failed || PQresultStatus(r) != PGRES_COMMAND_OK;
      PQclear(r);
    }
    if (failed) Fail("Das Laden der Tabelle " + table + " ist gescheitert");
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw runtime::AppError(runtime::kErrInvalidCall,
                            what + ": " + runtime::Trim(PQerrorMessage(conn_)), kSource);
  }
  PGconn* conn_ = nullptr;
};

void CopyRows(Database& file, Libpq& server, const TableDef& table) {
  std::string columns;
  for (const ColumnDef& c : table.columns) columns += (columns.empty() ? "" : ", ") + c.name;
  Statement rows(file, "SELECT " + columns + " FROM " + table.name + " ORDER BY rowid");
  server.BeginCopy(table.name, columns);
  std::string data;
  while (rows.Step()) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) data += '\t';
      AppendValue(data, rows.Value(static_cast<int>(i)), table.columns[i]);
    }
    data += '\n';
    if (data.size() >= kCopyChunk) {
      server.Put(data);
      data.clear();
    }
  }
  if (!data.empty()) server.Put(data);
  server.EndCopy(table.name);
}

// The counters continue where the file's would: the sequence gets the file's AUTOINCREMENT
// state (sqlite_sequence), including a state a fault put below the highest value.
void CopyCounters(Database& file, Libpq& server, const TableDef& table) {
  for (const ColumnDef& c : table.columns) {
    if (!c.counter) continue;
    Statement seq(file, "SELECT seq FROM sqlite_sequence WHERE name = ?1");
    seq.Bind(1, table.name);
    const std::string sequence = "pg_get_serial_sequence('" + table.name + "', '" +
                                 runtime::ToLowerText(c.name) + "')";
    if (seq.Step() && seq.Int(0) > 0)
      server.Exec("SELECT setval(" + sequence + ", " + std::to_string(seq.Int(0)) + ", true)");
  }
}

// The libpq parameters of the server database that `server` (an open ODBC connection) reaches:
// where the server itself says it is, and the password of the connection string (PWD or
// Password); without one libpq reads PGPASSWORD and ~/.pgpass.
std::vector<std::pair<std::string, std::string>> LibpqParameters(db::Connection& server,
                                                                 const std::string& connection) {
  auto rs = server.OpenRecordset(
      "SELECT current_database() AS db, current_user AS usr, current_setting('port') AS port, "
      "COALESCE(host(inet_server_addr()), "
      "split_part(current_setting('unix_socket_directories'), ',', 1)) AS host");
  std::vector<std::pair<std::string, std::string>> params{
      {"host", (*rs)["host"].ToString()},
      {"port", (*rs)["port"].ToString()},
      {"dbname", (*rs)["db"].ToString()},
      {"user", (*rs)["usr"].ToString()},
      {"client_encoding", "UTF8"},
      {"application_name", "kalivo-dbgen"}};
  const db::KeyValues pairs = db::ParseConnectionString(connection);
  const std::string password = db::FindKey(pairs, "PWD", db::FindKey(pairs, "Password"));
  if (!password.empty()) params.emplace_back("password", password);
  return params;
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
  // The rows go through libpq's COPY, the fastest way into PostgreSQL; everything happens in
  // one transaction of that connection, so that a failure leaves the database as it was.
  Libpq copy(LibpqParameters(*server, connection));
  server->Close();
  copy.Exec("BEGIN");
  for (const std::string& sql : ServerTableStatements(tables)) copy.Exec(sql);
  for (const TableDef& table : tables) {
    CopyRows(file, copy, table);
    CopyCounters(file, copy, table);
  }
  for (const std::string& sql : CreateIndexStatements(tables)) copy.Exec(sql);
  copy.Exec("COMMIT");
  // Statistics, as the server would have gathered them by itself a little later: a query that
  // runs before would be planned without knowing the tables' sizes.
  std::string names;
  for (const TableDef& table : tables) names += (names.empty() ? "" : ", ") + table.name;
  copy.Exec("ANALYZE " + names);
}

}  // namespace dbgen::detail
