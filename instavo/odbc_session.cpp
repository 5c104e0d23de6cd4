/*
 * Wraps one ODBC connection for the version and configuration exports. The constructor allocates
 * the environment, selects ODBC 3 and connects without a prompt. Every failing call is turned into
 * a thrown OdbcError built from the first diagnostic record. Execute and Query prepare a statement
 * and bind positional parameters, each an int32, a string or a Timestamp, and Query returns every
 * column as text, with NULL as an empty optional. BeginTransaction turns autocommit off, and
 * Commit or Rollback turn it back on; the destructor rolls back a transaction that is still open.
 */
#include "instavo/odbc_session.h"

#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace instavo {

namespace {

// Splits the first diagnostic into message and origin. "[A][B]no such table" gives text "no such
// table" and an Origin of "[A][B]" in the detail. Without a handle or a record, the default text
// is used and State stays empty.
OdbcError ErrorOf(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc) {
  OdbcError error;
  error.returnCode = rc;
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
  SQLSMALLINT length = 0;
  std::string text = "Unbekannter ODBC-Fehler";
  if (handle != SQL_NULL_HANDLE && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native,
                                                               message, sizeof message, &length)))
    text = reinterpret_cast<char*>(message);
  // The bracketed names in front tell where the message comes from.
  size_t originEnd = 0;
  while (originEnd < text.size() && text[originEnd] == '[') {
    size_t close = text.find(']', originEnd);
    if (close == std::string::npos) break;
    originEnd = close + 1;
  }
  error.text = text.substr(originEnd);
  char detail[512];
  // native is cast to long so that it matches %ld whatever width SQLINTEGER has.
  std::snprintf(detail, sizeof detail, "State:%s,Native:%ld,Origin:%s",
                reinterpret_cast<char*>(state), static_cast<long>(native),
                text.substr(0, originEnd).c_str());
  error.detail = detail;
  return error;
}

// SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass, so an update or delete that matches no row is not an
// error.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw ErrorOf(type, handle, rc);
}

// Frees the statement when the unique_ptr leaves scope, including when Check throws.
struct StatementCloser {
  void operator()(void* stmt) const { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
};

// Holds the bound parameter values while the statement runs.
struct BoundParams {
  std::vector<SQLINTEGER> ints;
  std::vector<std::string> texts;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<SQLLEN> lengths;
};

std::unique_ptr<void, StatementCloser> Prepare(SQLHDBC dbc, const std::string& sql,
                                               const std::vector<OdbcParam>& params,
                                               BoundParams& bound) {
  SQLHSTMT raw = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &raw), SQL_HANDLE_DBC, dbc);
  // Owned before SQLPrepare, so a failing prepare still frees the handle.
  std::unique_ptr<void, StatementCloser> stmt(raw);
  Check(SQLPrepare(raw, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
        SQL_HANDLE_STMT, raw);
  // Reserve first: the driver keeps pointers into these vectors until execution.
  bound.ints.reserve(params.size());
  bound.texts.reserve(params.size());
  bound.stamps.reserve(params.size());
  // Sized to the parameter count up front so &lengths[i] stays valid; entries for int and
  // timestamp parameters stay 0 and are not used.
  bound.lengths.assign(params.size(), 0);
  for (size_t i = 0; i < params.size(); ++i) {
    // ODBC parameter numbers start at 1.
    SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (const auto* value = std::get_if<std::int32_t>(&params[i])) {
      bound.ints.push_back(*value);
      rc = SQLBindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            &bound.ints.back(), 0, nullptr);
    } else if (const auto* text = std::get_if<std::string>(&params[i])) {
      bound.texts.push_back(*text);
      bound.lengths[i] = static_cast<SQLLEN>(text->size());
      // An empty string still binds with column size 1 and length 0.
      rc = SQLBindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(text->size(), 1), 0, bound.texts.back().data(),
                            bound.lengths[i], &bound.lengths[i]);
    } else {
      const Timestamp& t = std::get<Timestamp>(params[i]);
      SQL_TIMESTAMP_STRUCT stamp{};
      stamp.year = static_cast<SQLSMALLINT>(t.year);
      stamp.month = static_cast<SQLUSMALLINT>(t.month);
      stamp.day = static_cast<SQLUSMALLINT>(t.day);
      stamp.hour = static_cast<SQLUSMALLINT>(t.hour);
      stamp.minute = static_cast<SQLUSMALLINT>(t.minute);
      stamp.second = static_cast<SQLUSMALLINT>(t.second);
      bound.stamps.push_back(stamp);
      // Column size 19 is the width of "yyyy-mm-dd hh:mm:ss"; with 0 decimal digits no fractional
      // seconds are sent.
      rc = SQLBindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                            19, 0, &bound.stamps.back(), 0, nullptr);
    }
    Check(rc, SQL_HANDLE_STMT, raw);
  }
  return stmt;
}

}  // namespace

// NULL gives 0; other text is parsed in base 10, so "503" gives 503 and non-numeric text gives 0.
std::int32_t OdbcRow::Int(size_t column) const {
  if (!values[column]) return 0;
  return static_cast<std::int32_t>(std::strtol(values[column]->c_str(), nullptr, 10));
}

OdbcSession::OdbcSession(const std::string& connect) {
  Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, env_);
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_);
  // Copied because SQLDriverConnect takes a non-const buffer.
  std::string text = connect;
  Check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                         0, nullptr, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc_);
  // Set only after a successful connect, so the destructor disconnects only a live connection.
  connected_ = true;
}

// Ends in dependency order: roll back, disconnect, then free the connection before the
// environment.
OdbcSession::~OdbcSession() {
  if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  if (connected_) SQLDisconnect(dbc_);
  if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcSession::BeginTransaction() {
  Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, dbc_);
  inTransaction_ = true;
}

void OdbcSession::Commit() {
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_);
  // Cleared before autocommit is switched back on, so the destructor does not roll back an already
  // committed transaction if that switch throws.
  inTransaction_ = false;
  Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
        SQL_HANDLE_DBC, dbc_);
}

void OdbcSession::Rollback() {
  // Does nothing outside a transaction; the flag is cleared before SQLEndTran so that a failing
  // rollback is not repeated by the destructor.
  if (!inTransaction_) return;
  inTransaction_ = false;
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_);
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void OdbcSession::Execute(const std::string& sql, const std::vector<OdbcParam>& params) {
  BoundParams bound;
  auto stmt = Prepare(dbc_, sql, params, bound);
  Check(SQLExecute(stmt.get()), SQL_HANDLE_STMT, stmt.get());
}

// Each column is read as text in 1024-byte chunks. A truncated chunk returns SQL_SUCCESS_WITH_INFO
// and holds 1023 characters plus the terminator, so a 2500-character value takes three passes:
// 1023, 1023 and 454.
std::vector<OdbcRow> OdbcSession::Query(const std::string& sql,
                                        const std::vector<OdbcParam>& params) {
  BoundParams bound;
  auto stmt = Prepare(dbc_, sql, params, bound);
  SQLHSTMT h = stmt.get();
  Check(SQLExecute(h), SQL_HANDLE_STMT, h);
  SQLSMALLINT columns = 0;
  Check(SQLNumResultCols(h, &columns), SQL_HANDLE_STMT, h);
  std::vector<OdbcRow> rows;
  for (;;) {
    SQLRETURN rc = SQLFetch(h);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, h);
    OdbcRow row;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      std::string value;
      char chunk[1024];
      SQLLEN indicator = 0;
      bool isNull = false;
      for (;;) {
        rc = SQLGetData(h, c, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) break;
        Check(rc, SQL_HANDLE_STMT, h);
        // NULL is reported on the first SQLGetData call, before any chunk text is appended.
        if (indicator == SQL_NULL_DATA) {
          isNull = true;
          break;
        }
        value += chunk;
        if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more follows
      }
      row.values.push_back(isNull ? std::nullopt : std::optional<std::string>(value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace instavo
