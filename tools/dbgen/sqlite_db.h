#pragma once
// A thin RAII layer over the SQLite C API for the builder: one connection, prepared statements
// with typed binding, and every engine failure turned into runtime::AppError with a German text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dbgen::detail {

// Marks a value to be bound as SQL NULL.
struct Null {};
inline constexpr Null kNull{};

// One connection, used from one thread.
class Database {
 public:
  // Opens (and creates when missing) the file.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }
  void Exec(const std::string& sql);
  // The first column of the first row; Null without a row.
  runtime::Variant Scalar(const std::string& sql);
  std::int64_t ScalarInt(const std::string& sql, std::int64_t whenNull = 0);

  [[noreturn]] void Fail(const std::string& what) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

class Statement {
 public:
  Statement(Database& db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, Null);
  void Bind(int index, std::int32_t value);
  void Bind(int index, std::int64_t value);
  void Bind(int index, double value);
  void Bind(int index, std::string_view value);
  void Bind(int index, const char* value) { Bind(index, std::string_view(value)); }
  void Bind(int index, const std::string& value) { Bind(index, std::string_view(value)); }
  void Bind(int index, std::optional<std::int32_t> value);
  // Classic value kinds: Null/Empty as NULL, numbers as numbers, Boolean as 1/0, dates as
  // their day serial, text as text. An object raises error 13.
  void Bind(int index, const runtime::Variant& value);

  // Binds the arguments to ?1, ?2, ... and runs the statement to its end (insert, update).
  template <typename... Args>
  void Run(const Args&... args) {
    [[maybe_unused]] int index = 0;
    (Bind(++index, args), ...);
    Finish();
  }

  // Query use: Step() until it returns false; Reset() before binding anew.
  bool Step();
  void Reset();
  // Runs a statement whose parameters are bound, then rewinds it for the next row (the
  // bindings stay until bound anew).
  void Finish();

  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  runtime::Variant Value(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace dbgen::detail
