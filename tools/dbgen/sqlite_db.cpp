/*
 * Wraps one SQLite connection and its prepared statements so the builder can run SQL without
 * checking return codes. Database opens the file and runs plain or single-value queries, and
 * Statement compiles one query, binds typed parameters by 1-based index and steps through the
 * rows. Every failing engine call throws runtime::AppError with platform::E_FAIL and a German text
 * that ends in the engine's own message. A Statement keeps a reference to its Database, so it must
 * not outlive the Database it was prepared on.
 */
#include "tools/dbgen/sqlite_db.h"

#include <sqlite3.h>

#include <limits>

#include "platform/error_codes.h"
#include "runtime/app_error.h"

namespace dbgen::detail {

namespace {

// Source name attached to every error raised in this file.
constexpr const char* kSource = "kalivo-dbgen";
// A failing engine call raises the classic provider error, platform::E_FAIL.

[[noreturn]] void Throw(sqlite3* db, const std::string& what) {
  // Builds for example "Datenbankfehler bei 'INSERT ...': " followed by the engine message; an
  // empty what drops the "bei" part. Without a handle there is no engine message, so the
  // out-of-memory text stands in.
  std::string text = "Datenbankfehler";
  if (!what.empty()) text += " bei " + what;
  text += ": ";
  text += db != nullptr ? sqlite3_errmsg(db) : "Speicher erschöpft";
  throw runtime::AppError(platform::E_FAIL, text, kSource);
}

}  // namespace

Database::Database(const std::string& path) : path_(path) {
  // NOMUTEX puts the connection in multi-thread mode: the engine does not serialise calls on it,
  // which holds as long as one thread uses it.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may hand back a handle even when it fails, so the message is read from it
    // before it is closed, and db_ is cleared so the destructor does not close it again.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "Speicher erschöpft";
    sqlite3_close(db_);
    db_ = nullptr;
    throw runtime::AppError(platform::E_FAIL,
                            "Die Datenbank '" + path + "' kann nicht geöffnet werden: " + message,
                            kSource);
  }
  // Another connection (the data layer in a test) may hold the file for a moment.
  sqlite3_busy_timeout(db_, 5000);
}

// sqlite3_close_v2 defers the close while statements are still unfinalized and does nothing for a
// null handle.
Database::~Database() { sqlite3_close_v2(db_); }

void Database::Fail(const std::string& what) const { Throw(db_, what); }

void Database::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // sqlite3_exec allocates the message, which must be released through sqlite3_free, so it is
    // copied into text first.
    std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw runtime::AppError(platform::E_FAIL, "Datenbankfehler bei '" + sql + "': " + text,
                            kSource);
  }
}

// Only the first row is read; any further rows are dropped when st is finalized.
runtime::Variant Database::Scalar(const std::string& sql) {
  Statement st(*this, sql);
  if (!st.Step()) return runtime::Variant::Null();
  return st.Value(0);
}

std::int64_t Database::ScalarInt(const std::string& sql, std::int64_t whenNull) {
  Statement st(*this, sql);
  // A query without a row and a NULL result both give whenNull. For example, MAX(id) over an empty
  // table is NULL, so the default 0 comes back.
  if (!st.Step() || st.IsNull(0)) return whenNull;
  return st.Int(0);
}

Statement::Statement(Database& db, const std::string& sql) : db_(db) {
  // Passing the byte length spares the engine a scan for the terminator.
  if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    Throw(db.handle(), "'" + sql + "'");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::Bind(int index, Null) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Throw(db_.handle(), "Parameter");
}

void Statement::Bind(int index, std::int32_t value) { Bind(index, std::int64_t{value}); }

void Statement::Bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Throw(db_.handle(), "Parameter");
}

void Statement::Bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) Throw(db_.handle(), "Parameter");
}

void Statement::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes the engine copy the bytes at once, so the view may point into a
  // temporary that dies after this call.
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    Throw(db_.handle(), "Parameter");
  }
}

void Statement::Bind(int index, std::optional<std::int32_t> value) {
  if (value) {
    Bind(index, *value);
  } else {
    Bind(index, kNull);
  }
}

void Statement::Bind(int index, const runtime::Variant& value) {
  using runtime::VarType;
  // Each kind maps to a storage class that Value reads back. Byte, Integer, Long and LongLong all
  // go in as 64-bit integers, and Single, Double and Currency go in as double.
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: Bind(index, kNull); return;
    case VarType::Boolean: Bind(index, std::int64_t{value.ToBoolean() ? 1 : 0}); return;
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: Bind(index, value.ToLongLong()); return;
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: Bind(index, value.ToDouble()); return;
    case VarType::Date: Bind(index, value.ToDate().serial); return;
    case VarType::String: Bind(index, std::string_view(std::get<std::string>(value.Raw()))); return;
    case VarType::Object: break;
  }
  throw runtime::AppError(runtime::kErrTypeMismatch);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The SQL text is copied before the reset so the message can quote it. The reset rewinds the
  // failed statement so it can be stepped again once the error is caught.
  const std::string sql = sqlite3_sql(stmt_) != nullptr ? sqlite3_sql(stmt_) : "";
  sqlite3_reset(stmt_);
  Throw(db_.handle(), "'" + sql + "'");
}

void Statement::Reset() {
  // Unlike Finish, this also drops every bound value, so a parameter left unbound reads as NULL on
  // the next run.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void Statement::Finish() {
  while (Step()) {}
  // Bindings stay: Run binds every parameter anew.
  sqlite3_reset(stmt_);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  // column_text is called before column_bytes so that the byte count matches the converted text;
  // taking the length from the engine keeps embedded zero bytes.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

runtime::Variant Statement::Value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL: return runtime::Variant::Null();
    // An integer that fits in 32 bits comes back as a 32-bit Variant, a larger one as 64-bit:
    // 70000 gives the 32-bit kind, 3000000000 the 64-bit one.
    case SQLITE_INTEGER: {
      const std::int64_t v = Int(column);
      if (v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max()) {
        return runtime::Variant(static_cast<std::int32_t>(v));
      }
      return runtime::Variant(v);
    }
    case SQLITE_FLOAT: return runtime::Variant(Real(column));
    // Text and blob columns both come back as text.
    default: return runtime::Variant(Text(column));
  }
}

}  // namespace dbgen::detail
