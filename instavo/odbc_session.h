#pragma once
// One ODBC connection through the driver manager, with bound parameters only: values never
// become part of a statement's text. Failures throw OdbcError with the driver's first
// diagnostic record. Closing a session with an open transaction rolls it back.

#include <sql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace instavo {

struct OdbcError {
  SQLRETURN returnCode = SQL_ERROR;
  std::string text;    // the driver's message without its origin prefix
  std::string detail;  // "State:..,Native:..,Origin:.."
};

// Local date and time for a timestamp parameter.
struct Timestamp {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

using OdbcParam = std::variant<std::int32_t, std::string, Timestamp>;

struct OdbcRow {
  std::vector<std::optional<std::string>> values;
  std::string Text(size_t column) const { return values[column].value_or(""); }
  std::int32_t Int(size_t column) const;  // NULL and non-numbers read as 0
};

class OdbcSession {
 public:
  explicit OdbcSession(const std::string& connect);
  ~OdbcSession();
  OdbcSession(const OdbcSession&) = delete;
  OdbcSession& operator=(const OdbcSession&) = delete;

  void BeginTransaction();
  void Commit();
  void Rollback();
  // Runs a statement with its "?" parameters.
  void Execute(const std::string& sql, const std::vector<OdbcParam>& params = {});
  std::vector<OdbcRow> Query(const std::string& sql, const std::vector<OdbcParam>& params = {});

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool inTransaction_ = false;
};

}  // namespace instavo
