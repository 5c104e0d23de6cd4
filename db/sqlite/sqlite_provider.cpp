/*
 * Implements the SQLite provider of the db layer. OpenSqlite checks and opens the file, sets up
 * the connection and returns a SqliteProvider. The provider translates each statement with
 * sql::TranslateForSqlite, prepares and binds it, and either drains it or hands it to a
 * SqliteCursor. The cursor converts cells in ReadValue by the column's declared kind, falling back
 * to the storage class. Engine errors pass through SqliteProvider::Fail into the shared ErrorSink;
 * the provider also reads the schema, stores column properties in a table of its own, and reports
 * row changes and statement times through SQLite hooks.
 */
#include "db/sqlite/sqlite_provider.h"

// The pre-update hook is declared only when this is set; whether the library at hand has it is
// asked at run time (sqlite3_compileoption_used).
#ifndef SQLITE_ENABLE_PREUPDATE_HOOK
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#endif
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "db/engine_text.h"
#include "db/sql_dialect.h"
#include "db/sqlite/functions.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace db::detail {
namespace {

using runtime::Variant;

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// sqlite3_close_v2 defers the actual close until statements still open on the handle are
// finalized.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

constexpr const char* kSource = kJetProvider;

// Writes a text value into a Variant; text that is no UTF-8 is read as Windows-1252.
inline void AssignText(Variant& v, const char* p, size_t n) {
  if (auto text = Windows1252IfNotUtf8(std::string_view(p, n))) {
    v.AssignText(*text);
  } else {
    v.AssignText(std::string_view(p, n));
  }
}

// Converts by storage class alone. Integers that fit 32 bits become int32 and larger ones int64:
// 70000 stays int32, while 3000000000 becomes int64. BLOB bytes become a text value unchanged.
inline void AssignStorage(sqlite3_value* val, int type, Variant& v) {
  switch (type) {
    case SQLITE_INTEGER: {
      sqlite3_int64 x = sqlite3_value_int64(val);
      if (x >= std::numeric_limits<std::int32_t>::min() &&
          x <= std::numeric_limits<std::int32_t>::max())
        v = Variant(static_cast<std::int32_t>(x));
      else
        v = Variant(static_cast<std::int64_t>(x));
      return;
    }
    case SQLITE_FLOAT: v = Variant(sqlite3_value_double(val)); return;
    case SQLITE_TEXT: {
      const unsigned char* p = sqlite3_value_text(val);
      AssignText(v, reinterpret_cast<const char*>(p),
                 static_cast<size_t>(sqlite3_value_bytes(val)));
      return;
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(val);
      v.AssignText(std::string_view(static_cast<const char*>(p),
                                    static_cast<size_t>(sqlite3_value_bytes(val))));
      return;
    }
    default: v = Variant::Null(); return;
  }
}

// Formats 16 bytes as a braced, upper-case GUID, with dashes before output bytes 4, 6, 8 and 10.
std::string GuidText(const unsigned char* b) {
  static const char* hex = "0123456789ABCDEF";
  // Byte order of the classic GUID layout: the first three groups little-endian.
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out = "{";
  for (int k = 0; k < 16; ++k) {
    if (k == 4 || k == 6 || k == 8 || k == 10) out += '-';
    out += hex[b[order[k]] >> 4];
    out += hex[b[order[k]] & 15];
  }
  return out + "}";
}

// One cell by the column's declared kind; values that do not fit the kind come by storage
// class. The cell is read through one protected value per column (one call into the engine).
inline void ReadValue(sqlite3_stmt* st, int i, ValueKind kind, Variant& v) {
  // The value is owned by the statement and stays valid only until the next step.
  sqlite3_value* val = sqlite3_column_value(st, i);
  const int type = sqlite3_value_type(val);
  if (type == SQLITE_NULL) {
    v = Variant::Null();
    return;
  }
  switch (kind) {
    case ValueKind::Long:
    // Long and Storage columns take the storage class as it is.
    case ValueKind::Storage: break;
    case ValueKind::Text:
      // Numbers in a text column come back as their text form; only BLOBs fall back.
      if (type != SQLITE_BLOB) {
        const unsigned char* p = sqlite3_value_text(val);
        AssignText(v, reinterpret_cast<const char*>(p),
                   static_cast<size_t>(sqlite3_value_bytes(val)));
        return;
      }
      break;
    case ValueKind::Integer:
      if (type == SQLITE_INTEGER) {
        sqlite3_int64 x = sqlite3_value_int64(val);
        // Values outside the 16-bit range fall back to the storage conversion instead of being
        // cut.
        if (x >= -32768 && x <= 32767) {
          v = Variant(static_cast<std::int16_t>(x));
          return;
        }
      }
      break;
    case ValueKind::Byte:
      if (type == SQLITE_INTEGER) {
        sqlite3_int64 x = sqlite3_value_int64(val);
        if (x >= 0 && x <= 255) {
          v = Variant(static_cast<std::uint8_t>(x));
          return;
        }
      }
      break;
    case ValueKind::BigInt:
      if (type == SQLITE_INTEGER) {
        v = Variant(static_cast<std::int64_t>(sqlite3_value_int64(val)));
        return;
      }
      break;
    case ValueKind::Single:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        v = Variant(static_cast<float>(sqlite3_value_double(val)));
        return;
      }
      break;
    case ValueKind::Double:
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        v = Variant(sqlite3_value_double(val));
        return;
      }
      break;
    case ValueKind::Currency:
      if (type == SQLITE_INTEGER) {
        sqlite3_int64 x = sqlite3_value_int64(val);
        // Currency holds the value times 10000, so only integers below about 9.2e14 in size fit; 3
        // becomes 30000.
        if (x > -922337203685477 && x < 922337203685477) {
          v = Variant(runtime::Currency{x * 10000});
          return;
        }
      } else if (type == SQLITE_FLOAT) {
        // A float such as 1.23456 is scaled to 12345.6 and rounded to 12346; the bound keeps the
        // scaled value inside int64.
        double d = sqlite3_value_double(val) * 10000.0;
        if (std::fabs(d) < 9.2e18) {
          v = Variant(runtime::Currency{static_cast<std::int64_t>(std::llround(d))});
          return;
        }
      }
      break;
    case ValueKind::Date:
      // Numbers are taken as day numbers. Text is parsed only in ISO form; other text falls back
      // to its storage value.
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        v = Variant::Date(sqlite3_value_double(val));
        return;
      }
      if (type == SQLITE_TEXT) {
        double serial = 0;
        const unsigned char* p = sqlite3_value_text(val);
        std::string_view text(reinterpret_cast<const char*>(p),
                              static_cast<size_t>(sqlite3_value_bytes(val)));
        if (sql::ParseIsoDate(text, serial)) {
          v = Variant::Date(serial);
          return;
        }
      }
      break;
    case ValueKind::Boolean:
      // Any nonzero number is true, so the -1 that Bind writes for true reads back as true.
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        v = Variant(sqlite3_value_double(val) != 0.0);
        return;
      }
      break;
    case ValueKind::Guid:
      // Only a BLOB of exactly 16 bytes is taken as a GUID.
      if (type == SQLITE_BLOB && sqlite3_value_bytes(val) == 16) {
        v = Variant(GuidText(static_cast<const unsigned char*>(sqlite3_value_blob(val))));
        return;
      }
      break;
    case ValueKind::Binary: break;
  }
  AssignStorage(val, type, v);
}

class SqliteProvider;

// Walks the rows of one prepared statement. SqliteProvider::Start has already taken the first
// step, so Next hands out that saved result once before stepping again. kinds_ copies each
// column's ValueKind so that reading a row does not go through columns_. The cursor holds a
// reference to its provider for raising errors and must not outlive it.
class SqliteCursor : public Cursor {
 public:
  // `firstRc` is the result of the statement's first step, taken before the columns were
  // described (see SqliteProvider::Start).
  SqliteCursor(SqliteProvider& provider, Stmt stmt, std::vector<ColumnInfo> columns, int firstRc)
      : provider_(provider),
        stmt_(std::move(stmt)),
        columns_(std::move(columns)),
        firstRc_(firstRc) {
    kinds_.reserve(columns_.size());
    for (const ColumnInfo& c : columns_) kinds_.push_back(c.kind);
  }
  const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool Next() override;
  // row must already have one slot per column; the cursor does not resize it.
  void ReadRow(std::vector<Variant>& row) override {
    sqlite3_stmt* st = stmt_.get();
    const int n = static_cast<int>(kinds_.size());
    for (int i = 0; i < n; ++i)
      ReadValue(st, i, kinds_[static_cast<size_t>(i)], row[static_cast<size_t>(i)]);
  }
  bool ReadsSingleCells() const override { return true; }
  void ReadCell(int column, Variant& cell) override {
    ReadValue(stmt_.get(), column, kinds_[static_cast<size_t>(column)], cell);
  }

 private:
  SqliteProvider& provider_;
  Stmt stmt_;
  std::vector<ColumnInfo> columns_;
  std::vector<ValueKind> kinds_;
  // The result of the step taken in Start, given out by the first Next.
  int firstRc_;
  bool first_ = true;
  // Set after SQLITE_DONE or an error, so later Next calls return false without stepping a
  // finished statement.
  bool done_ = false;
};

// The engine's message in German for the failures a practice administrator meets, with the
// engine's own words in parentheses for the service partner.
std::string GermanDescription(int rc, const std::string& engineText) {
  // Gives the text after prefix only when engineText starts with it; rfind at position 0 tests
  // just the start.
  auto after = [&engineText](std::string_view prefix) -> std::optional<std::string> {
    if (engineText.rfind(prefix, 0) != 0) return std::nullopt;
    return engineText.substr(prefix.size());
  };
  std::string german;
  if (auto table = after("no such table: ")) {
    german = "Die Tabelle oder Abfrage '" + *table + "' wurde nicht gefunden.";
  } else if (auto column = after("no such column: ")) {
    german = "Das Feld '" + *column + "' ist unbekannt.";
  } else if (auto columns = after("UNIQUE constraint failed: ")) {
    german = "Der Wert ist in '" + *columns + "' bereits vorhanden (Schlüsselverletzung).";
  } else if (auto column2 = after("NOT NULL constraint failed: ")) {
    german = "Das Feld '" + *column2 + "' darf nicht leer (Null) sein.";
  } else if (engineText.find("syntax error") != std::string::npos) {
    german = "Syntaxfehler in der SQL-Anweisung.";
  } else {
    // Only the primary result code counts here, because extended codes keep it in the low byte:
    // SQLITE_IOERR_WRITE masks to SQLITE_IOERR.
    switch (rc & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED: german = "Die Datenbank ist durch einen anderen Vorgang gesperrt."; break;
      case SQLITE_READONLY: german = "Die Datenbank ist schreibgeschützt."; break;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB: german = "Die Datenbankdatei ist beschädigt oder keine Datenbank."; break;
      case SQLITE_FULL: german = "Der Datenträger ist voll."; break;
      case SQLITE_IOERR: german = "Fehler beim Lesen oder Schreiben der Datenbankdatei."; break;
      case SQLITE_CANTOPEN: german = "Die Datenbankdatei kann nicht geöffnet werden."; break;
      // Other codes keep the engine's text alone, without a German part.
      default: return engineText;
    }
  }
  return german + " (" + engineText + ")";
}

// The Provider for one SQLite connection: it owns the handle and raises every error through the
// ErrorSink passed in, which must outlive it. Caller statements go through Translate and
// PrepareTranslated, which binds them, and then either Drain (Execute) or Start and Describe
// (Query). The provider's own statements skip translation through Exec and ForEachRow.
class SqliteProvider : public Provider {
 public:
  SqliteProvider(Db db, ErrorSink& errors) : db_(std::move(db)), errors_(errors) {}

  const std::string& Name() const override { return name_; }
  std::string DbmsName() const override { return "SQLite"; }

  // Reads the message and extended code of the connection's last error, so no other call on the
  // handle may come between the failure and this. Constraint failures become an integrity error
  // (23000), 'no such table' a missing table, 'no such column' a missing parameter (07002), and
  // any other SQLITE_ERROR a command error. All remaining codes become E_FAIL.
  [[noreturn]] void Fail(int rc) {
    ErrorInfo info;
    info.source = name_;
    info.nativeError = sqlite3_extended_errcode(db_.get());
    info.description = sqlite3_errmsg(db_.get());
    const std::string engineText = info.description;
    switch (rc & 0xFF) {
      case SQLITE_CONSTRAINT:
        info.number = kErrIntegrityViolation;
        info.sqlState = "23000";
        break;
      case SQLITE_ERROR:
        if (info.description.rfind("no such table", 0) == 0) {
          info.number = kErrNoTable;
          info.sqlState = "42S02";
        } else if (info.description.rfind("no such column", 0) == 0) {
          info.number = kErrParamNotOptional;
          info.sqlState = "07002";
        } else {
          info.number = kErrErrorsInCommand;
          info.sqlState = "42000";
        }
        break;
      default:
        info.number = platform::E_FAIL;
        info.sqlState = "HY000";
        break;
    }
    info.description = GermanDescription(rc, engineText);
    errors_.Raise(std::move(info));
  }

  [[noreturn]] void Raise(std::int32_t number, std::string text, const char* state = "HY000") {
    errors_.Raise(ErrorInfo{number, std::move(text), name_, state, 0});
  }

  // Prepares an already translated statement; returns null with `rc` on failure.
  Stmt TryPrepare(const std::string& sql, int& rc, const char** tail) {
    sqlite3_stmt* raw = nullptr;
    // The length includes the terminating zero, which lets SQLite avoid copying the text; tail is
    // set to whatever follows the first statement.
    rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()) + 1, &raw, tail);
    return Stmt(raw);
  }

  Stmt PrepareTranslated(const std::string& sql, const std::vector<Variant>* params) {
    int rc = SQLITE_OK;
    const char* tail = nullptr;
    Stmt stmt = TryPrepare(sql, rc, &tail);
    if (rc != SQLITE_OK) Fail(rc);
    // SQLite reports OK with a null statement when the text holds only blanks or comments.
    if (!stmt) Raise(kErrErrorsInCommand, "Die SQL-Anweisung ist leer.", "42000");
    // Each call runs one statement; anything after it other than blanks or comments is refused.
    if (tail && sql::HasTrailingStatement(tail))
      Raise(kErrErrorsInCommand, "Zeichen nach dem Ende der SQL-Anweisung gefunden.", "42000");
    Bind(stmt.get(), params);
    return stmt;
  }

  // Translation errors such as TOP ... PERCENT are raised again through the sink as command errors
  // with state 42000.
  std::string Translate(const std::string& sql, const std::vector<Variant>* params) {
    try {
      return sql::TranslateForSqlite(sql, params);
    } catch (const runtime::AppError& e) {
      Raise(e.number, e.description, "42000");
    }
  }

  Stmt Prepare(const std::string& sql, const std::vector<Variant>* params) {
    return PrepareTranslated(Translate(sql, params), params);
  }

  // The number of values must match the placeholders exactly. Booleans bind as -1 or 0, integers
  // as int64 and dates as their day number. Currency binds as an integer when it has no fraction
  // and as a double otherwise: scaled 30000 binds 3, scaled 25000 binds 2.5. Text is copied by
  // SQLite, and any other variant type is a type mismatch.
  void Bind(sqlite3_stmt* st, const std::vector<Variant>* params) {
    int expected = sqlite3_bind_parameter_count(st);
    int given = params ? static_cast<int>(params->size()) : 0;
    if (given < expected)
      Raise(kErrParamNotOptional,
            "Für mindestens einen erforderlichen Parameter wurde kein Wert angegeben.", "07002");
    if (given > expected)
      Raise(kErrErrorsInCommand,
            "Es wurden mehr Parameterwerte angegeben, als die Anweisung Parameter hat.", "07001");
    for (int i = 0; i < given; ++i) {
      const Variant& v = (*params)[static_cast<size_t>(i)];
      int rc = SQLITE_OK;
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, runtime::EmptyValue> ||
                          std::is_same_v<T, runtime::NullValue>) {
              rc = sqlite3_bind_null(st, i + 1);
            } else if constexpr (std::is_same_v<T, bool>) {
              rc = sqlite3_bind_int(st, i + 1, x ? -1 : 0);
            } else if constexpr (std::is_integral_v<T>) {
              rc = sqlite3_bind_int64(st, i + 1, static_cast<sqlite3_int64>(x));
            } else if constexpr (std::is_floating_point_v<T>) {
              rc = sqlite3_bind_double(st, i + 1, static_cast<double>(x));
            } else if constexpr (std::is_same_v<T, runtime::Currency>) {
              if (x.scaled % 10000 == 0)
                rc = sqlite3_bind_int64(st, i + 1, x.scaled / 10000);
              else
                rc = sqlite3_bind_double(st, i + 1, static_cast<double>(x.scaled) / 10000.0);
            } else if constexpr (std::is_same_v<T, runtime::DateValue>) {
              rc = sqlite3_bind_double(st, i + 1, x.serial);
            } else if constexpr (std::is_same_v<T, std::string>) {
              rc =
                  sqlite3_bind_text64(st, i + 1, x.data(), x.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
              // -1 is no SQLite code, so it marks an unsupported variant type for the check below.
              rc = -1;
            }
          },
          v.Raw());
      if (rc == -1)
        errors_.Raise(ErrorInfo{runtime::kErrTypeMismatch,
                                runtime::RuntimeErrorText(runtime::kErrTypeMismatch), name_,
                                "07006", 0});
      if (rc != SQLITE_OK) Fail(rc);
    }
  }

  // Runs a statement of the layer's own (no translation, no rows).
  void Exec(const std::string& sql, const std::vector<Variant>* params = nullptr) {
    Stmt st = PrepareTranslated(sql, params);
    Drain(st.get());
  }

  // Steps to the end, throwing away any rows, and raises the first error code.
  void Drain(sqlite3_stmt* st) {
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW) Fail(rc);
    }
  }

  // Returns -1 for a statement that reads rows, the changed-row count for INSERT, UPDATE, DELETE,
  // REPLACE and WITH, and 0 for anything else, such as CREATE. The verb is taken from the
  // untranslated text.
  std::int64_t Execute(const std::string& sql, const std::vector<Variant>* params) override {
    Stmt st = Prepare(sql, params);
    // Checked before Drain: a read-only statement with result columns counts as a query even when
    // it returns no rows.
    bool reads = sqlite3_stmt_readonly(st.get()) != 0 && sqlite3_column_count(st.get()) > 0;
    Drain(st.get());
    if (reads) return -1;
    std::string verb = sql::StatementVerb(sql);
    if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE" ||
        verb == "WITH")
      return sqlite3_changes64(db_.get());
    return 0;
  }

  // Columns with a declared type get catalogue type, size and kind from TypeFromDeclared;
  // expressions have none and are read by storage class. baseColumn holds the source column's name
  // and stays empty for expressions.
  std::vector<ColumnInfo> Describe(sqlite3_stmt* st) {
    int n = sqlite3_column_count(st);
    std::vector<ColumnInfo> cols(static_cast<size_t>(n));
    std::map<std::string, int> seen;
    for (int i = 0; i < n; ++i) {
      ColumnInfo& c = cols[static_cast<size_t>(i)];
      const char* name = sqlite3_column_name(st, i);
      c.name = name ? name : "";
      const char* decl = sqlite3_column_decltype(st, i);
      if (decl) {
        TypeInfo t = TypeFromDeclared(decl);
        c.type = t.catalogType;
        c.definedSize = t.definedSize;
        c.kind = t.kind;
      } else {
        c.type = adEmpty;
        c.kind = ValueKind::Storage;
      }
      const char* origin = sqlite3_column_origin_name(st, i);
      c.baseColumn = origin ? origin : "";
      // Counted ignoring case, so 'Nr' and 'nr' are duplicates.
      ++seen[runtime::ToLowerText(c.name)];
    }
    // Names that occur more than once are qualified with their table, as the file database
    // names them ("termine.nr", "patient.nr").
    for (int i = 0; i < n; ++i) {
      ColumnInfo& c = cols[static_cast<size_t>(i)];
      const char* table = sqlite3_column_table_name(st, i);
      // Expression columns have no table and keep their name even when it is duplicated.
      if (seen[runtime::ToLowerText(c.name)] > 1 && table)
        c.name = std::string(table) + "." + c.name;
    }
    return cols;
  }

  // Takes the first step of a prepared statement. A statement prepared against a schema that
  // another connection has changed since is compiled anew by its first step, so only after it
  // do the declared types and origins tell the truth.
  int Start(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    // Any other code is raised before a cursor exists.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return rc;
  }

  std::unique_ptr<Cursor> Query(const std::string& sql,
                                const std::vector<Variant>* params) override {
    Stmt st = Prepare(sql, params);
    int first = Start(st.get());
    std::vector<ColumnInfo> cols = Describe(st.get());
    return std::make_unique<SqliteCursor>(*this, std::move(st), std::move(cols), first);
  }

  // For a SELECT from one table, qualifier._rowid_ is put in front of the select list, so column 0
  // is a hidden key for updates: 'SELECT * FROM termine' is prepared as 'SELECT termine._rowid_, *
  // FROM termine'. If that form fails to prepare, gives column 0 no source table or has a second
  // statement, the translated statement runs as it is. The plan then stays empty.
  std::unique_ptr<Cursor> QueryUpdatable(const std::string& sql, UpdatePlan& plan) override {
    plan = UpdatePlan{};
    // Translated without parameter values, so comparisons with ? get no collation.
    std::string translated = Translate(sql, nullptr);
    auto single = sql::AnalyzeSingleTable(translated);
    if (single) {
      std::string withKey = translated.substr(0, single->selectListStart) + single->qualifier +
                            "._rowid_, " + translated.substr(single->selectListStart);
      int rc = SQLITE_OK;
      const char* tail = nullptr;
      Stmt st = TryPrepare(withKey, rc, &tail);
      // A step that fails still raises through Start; SQLITE_DONE only fills the slot when nothing
      // was prepared.
      int first = rc == SQLITE_OK && st ? Start(st.get()) : SQLITE_DONE;
      const char* table = st ? sqlite3_column_table_name(st.get(), 0) : nullptr;
      if (rc == SQLITE_OK && st && table && !(tail && sql::HasTrailingStatement(tail))) {
        std::vector<ColumnInfo> cols = Describe(st.get());
        std::string base = table;
        // Columns from any other table, or from none, lose their base column; only columns of the
        // base table keep one.
        for (size_t i = 1; i < cols.size(); ++i) {
          const char* t = sqlite3_column_table_name(st.get(), static_cast<int>(i));
          if (!t || !runtime::EqualsIgnoreCase(t, base)) cols[i].baseColumn.clear();
        }
        cols[0].name = "_rowid_";
        cols[0].kind = ValueKind::BigInt;
        cols[0].baseColumn = "_rowid_";
        plan.table = base;
        // One hidden leading column, the key at index 0, which is unique because a rowid is.
        plan.hidden = 1;
        plan.keyColumns = {0};
        plan.keyIsUnique = true;
        return std::make_unique<SqliteCursor>(*this, std::move(st), std::move(cols), first);
      }
    }
    Stmt st = PrepareTranslated(translated, nullptr);
    int first = Start(st.get());
    std::vector<ColumnInfo> cols = Describe(st.get());
    return std::make_unique<SqliteCursor>(*this, std::move(st), std::move(cols), first);
  }

  // The pre-update hook sees every row change of the engine, also those of a DELETE without
  // WHERE (which it keeps from taking its shortcut) and of statements the layer runs itself.
  bool CountChanges(ChangeCounter* counter) override {
    // Asked once per process, since the hook exists only in a library built with it.
    static const bool available = sqlite3_compileoption_used("ENABLE_PREUPDATE_HOOK") != 0;
    if (!available) return false;
    if (counter) {
      // The counter is held by pointer and must stay alive until the hook is removed with a null
      // counter.
      sqlite3_preupdate_hook(db_.get(), &SqliteProvider::OnPreUpdate, counter);
    } else {
      sqlite3_preupdate_hook(db_.get(), nullptr, nullptr);
    }
    return true;
  }

  // Only tables of the main database are counted, so attached and temporary databases are ignored;
  // each call counts one row.
  static void OnPreUpdate(void* ctx, sqlite3*, int op, const char* database, const char* table,
                          sqlite3_int64, sqlite3_int64) {
    if (database == nullptr || std::strcmp(database, "main") != 0 || table == nullptr) return;
    auto* counter = static_cast<ChangeCounter*>(ctx);
    switch (op) {
      case SQLITE_INSERT: counter->Add(table, ChangeCounter::Kind::Insert, 1); break;
      case SQLITE_UPDATE: counter->Add(table, ChangeCounter::Kind::Update, 1); break;
      case SQLITE_DELETE: counter->Add(table, ChangeCounter::Kind::Delete, 1); break;
      default: break;
    }
  }

  // Level 1 is the outer transaction; deeper levels are savepoints named by their level, so Commit
  // and Rollback must get the level that Begin got.
  void Begin(int level) override {
    Exec(level == 1 ? std::string("BEGIN") : "SAVEPOINT kalivo_" + std::to_string(level));
  }
  void Commit(int level) override {
    Exec(level == 1 ? std::string("COMMIT") : "RELEASE kalivo_" + std::to_string(level));
  }
  void Rollback(int level) override {
    if (level == 1) {
      // A failed write or commit (disk full, I/O error) may have rolled back already.
      if (sqlite3_get_autocommit(db_.get()) != 0) return;
      Exec("ROLLBACK");
    } else {
      // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE follows to remove
      // it.
      Exec("ROLLBACK TO kalivo_" + std::to_string(level));
      Exec("RELEASE kalivo_" + std::to_string(level));
    }
  }

  // Every double quote is doubled: a"b becomes "a""b".
  std::string QuoteName(const std::string& name) const override {
    std::string out = "\"";
    for (char c : name) {
      out += c;
      if (c == '"') out += '"';
    }
    return out + "\"";
  }

  // --- schema -------------------------------------------------------------------------------

  template <class F>
  void ForEachRow(const std::string& sql, const std::vector<Variant>& params, F&& f) {
    Stmt st = PrepareTranslated(sql, &params);
    for (;;) {
      int rc = sqlite3_step(st.get());
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW) Fail(rc);
      f(st.get());
    }
  }

  // Reads a column as its UTF-8 bytes, or the empty string for NULL; the byte count is taken after
  // the text call.
  static std::string Text(sqlite3_stmt* st, int i) {
    const unsigned char* p = sqlite3_column_text(st, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
  }

  // Names beginning with sqlite_, in any case, and the properties table count as system tables.
  static bool IsSystemTable(const std::string& name) {
    return runtime::EqualsIgnoreCase(name.substr(0, std::min<size_t>(name.size(), 7)), "sqlite_") ||
           runtime::EqualsIgnoreCase(name, kColumnPropertiesTable);
  }

  // Lists tables and views, sorted with NOCASE_DE. With a name given, only entries equal to it
  // ignoring case are kept, so 'TERMINE' finds 'termine'.
  std::vector<SchemaTable> Tables(const std::optional<std::string>& name) override {
    std::vector<SchemaTable> out;
    ForEachRow(
        "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') ORDER BY name COLLATE "
        "NOCASE_DE",
        {}, [&](sqlite3_stmt* st) {
          std::string n = Text(st, 0);
          if (name && sqlite::CompareNoCase(n, *name) != 0) return;
          std::string type =
              Text(st, 1) == "view" ? "VIEW" : (IsSystemTable(n) ? "SYSTEM TABLE" : "TABLE");
          out.push_back({std::move(n), std::move(type)});
        });
    return out;
  }

  struct TableColumn {
    std::string name;
    std::string declared;
    bool notNull = false;
    int pk = 0;
    Variant defaultValue;
  };

  std::vector<TableColumn> TableColumns(const std::string& table) {
    std::vector<TableColumn> cols;
    ForEachRow("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
               {Variant(table)}, [&](sqlite3_stmt* st) {
                 TableColumn c;
                 c.name = Text(st, 0);
                 c.declared = Text(st, 1);
                 c.notNull = sqlite3_column_int(st, 2) != 0;
                 c.defaultValue = sqlite3_column_type(st, 3) == SQLITE_NULL ? Variant::Null()
                                                                            : Variant(Text(st, 3));
                 c.pk = sqlite3_column_int(st, 4);
                 cols.push_back(std::move(c));
               });
    return cols;
  }

  struct IndexEntry {
    std::string name;
    bool unique = false;
    std::string origin;
  };

  // origin is 'pk' for the index behind a PRIMARY KEY that is no rowid alias, 'u' for a UNIQUE
  // constraint and 'c' for CREATE INDEX.
  std::vector<IndexEntry> IndexList(const std::string& table) {
    std::vector<IndexEntry> out;
    ForEachRow("SELECT name, \"unique\", origin FROM pragma_index_list(?)", {Variant(table)},
               [&](sqlite3_stmt* st) {
                 out.push_back({Text(st, 0), sqlite3_column_int(st, 1) != 0, Text(st, 2)});
               });
    return out;
  }

  // The column that is an alias of the rowid (INTEGER PRIMARY KEY), or -1.
  int RowidColumn(const std::vector<TableColumn>& cols, const std::vector<IndexEntry>& indexes) {
    // A primary key with its own index is no rowid alias.
    for (const IndexEntry& e : indexes)
      if (e.origin == "pk") return -1;
    int found = -1, count = 0;
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].pk > 0) {
        ++count;
        found = static_cast<int>(i);
      }
    // Only a one-column key declared exactly INTEGER, in any case, aliases the rowid; 'INT' or a
    // two-column key does not.
    if (count != 1 ||
        !runtime::EqualsIgnoreCase(cols[static_cast<size_t>(found)].declared, "INTEGER"))
      return -1;
    return found;
  }

  // Ordinals start at 1. The rowid alias is reported as not nullable even without NOT NULL,
  // because SQLite always gives it a value.
  std::vector<SchemaColumn> Columns(const std::optional<std::string>& table) override {
    std::vector<SchemaColumn> out;
    for (const SchemaTable& t : Tables(table)) {
      std::vector<TableColumn> cols = TableColumns(t.name);
      // Views are not asked for indexes, and their columns have no pk position, so no rowid alias
      // is found for them.
      std::vector<IndexEntry> indexes =
          t.type == "VIEW" ? std::vector<IndexEntry>{} : IndexList(t.name);
      int rowid = RowidColumn(cols, indexes);
      for (size_t i = 0; i < cols.size(); ++i) {
        TypeInfo info = TypeFromDeclared(cols[i].declared);
        SchemaColumn c;
        c.table = t.name;
        c.name = cols[i].name;
        c.ordinal = static_cast<std::int32_t>(i + 1);
        c.nullable = !cols[i].notNull && static_cast<int>(i) != rowid;
        c.schemaType = info.schemaType;
        c.maxLength = info.maxLength;
        c.catalogType = info.catalogType;
        c.definedSize = info.definedSize;
        c.defaultValue = cols[i].defaultValue;
        out.push_back(std::move(c));
      }
    }
    return out;
  }

  // Lists the rowid alias first, as a one-column unique key named PrimaryKey, then each index's
  // columns with ordinals from 1. The rows are sorted by index name ignoring case, then by
  // ordinal.
  std::vector<SchemaIndexColumn> Indexes(const std::optional<std::string>& table) override {
    std::vector<SchemaIndexColumn> out;
    for (const SchemaTable& t : Tables(table)) {
      if (t.type == "VIEW") continue;
      std::vector<TableColumn> cols = TableColumns(t.name);
      std::vector<IndexEntry> indexes = IndexList(t.name);
      int rowid = RowidColumn(cols, indexes);
      std::vector<SchemaIndexColumn> rows;
      if (rowid >= 0)
        rows.push_back(
            {t.name, "PrimaryKey", cols[static_cast<size_t>(rowid)].name, 1, true, true});
      for (const IndexEntry& e : indexes) {
        bool pk = e.origin == "pk";
        ForEachRow("SELECT seqno, name FROM pragma_index_info(?)", {Variant(e.name)},
                   [&](sqlite3_stmt* st) {
                     if (sqlite3_column_type(st, 1) == SQLITE_NULL) return;  // expression column
                     // The automatic index of a PRIMARY KEY is listed as PrimaryKey, so the key
                     // has the same name with or without a rowid alias.
                     rows.push_back({t.name, pk ? std::string("PrimaryKey") : e.name, Text(st, 1),
                                     sqlite3_column_int(st, 0) + 1, pk, e.unique});
                   });
      }
      std::stable_sort(rows.begin(), rows.end(),
                       [](const SchemaIndexColumn& a, const SchemaIndexColumn& b) {
                         int c = sqlite::CompareNoCase(a.index, b.index);
                         return c != 0 ? c < 0 : a.ordinal < b.ordinal;
                       });
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }

  // --- catalogue properties -------------------------------------------------------------------

  // Canonical table and column names, or error 3265.
  std::pair<std::string, std::string> ResolveColumn(const std::string& table,
                                                    const std::string& column) {
    // Tables matches ignoring case, so its first hit gives the name as stored; the column is
    // matched the same way.
    std::vector<SchemaTable> tables = Tables(table);
    if (tables.empty())
      errors_.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Tabelle '" + table + "'");
    for (const TableColumn& c : TableColumns(tables.front().name))
      if (sqlite::CompareNoCase(c.name, column) == 0) return {tables.front().name, c.name};
    errors_.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Spalte '" + table + "." + column + "'");
  }

  // sqlite3_table_column_metadata reports AUTOINCREMENT only for an INTEGER PRIMARY KEY column
  // declared with it.
  bool IsAutoincrement(const std::string& table, const std::string& column) {
    int notNull = 0, pk = 0, autoinc = 0;
    int rc = sqlite3_table_column_metadata(db_.get(), nullptr, table.c_str(), column.c_str(),
                                           nullptr, nullptr, &notNull, &pk, &autoinc);
    if (rc != SQLITE_OK) Fail(rc);
    return autoinc != 0;
  }

  // The properties table is created on the first write, so readers check for it first.
  bool HasPropertiesTable() {
    bool found = false;
    ForEachRow("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE_DE",
               {Variant(kColumnPropertiesTable)}, [&](sqlite3_stmt*) { found = true; });
    return found;
  }

  // Converts value with the given member function and raises any conversion error as a catalogue
  // error through the sink.
  template <class F>
  F Convert(F (Variant::*conv)() const, const Variant& value) {
    try {
      return (value.*conv)();
    } catch (const runtime::AppError& e) {
      errors_.Raise(ErrorInfo{e.number, e.description, kSourceCatalog, {}, 0});
    }
  }

  // Autoincrement and Seed come from the engine, Nullable from Columns, and the zero-length and
  // Description properties from the properties table. Those two default to false and the empty
  // text when no row exists. Seed is the next value: sqlite_sequence's seq plus 1, or 1 when the
  // table has no entry yet. Values beyond 32 bits come back as int64.
  Variant GetColumnProperty(const std::string& table, const std::string& column,
                            const std::string& property) override {
    auto [t, c] = ResolveColumn(table, column);
    if (runtime::EqualsIgnoreCase(property, "Autoincrement")) return Variant(IsAutoincrement(t, c));
    if (runtime::EqualsIgnoreCase(property, "Seed")) {
      if (!IsAutoincrement(t, c)) return Variant::Null();
      std::int64_t seed = 1;
      ForEachRow("SELECT seq FROM sqlite_sequence WHERE name = ?", {Variant(t)},
                 [&](sqlite3_stmt* st) { seed = sqlite3_column_int64(st, 0) + 1; });
      if (seed >= std::numeric_limits<std::int32_t>::min() &&
          seed <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(seed));
      return Variant(seed);
    }
    if (runtime::EqualsIgnoreCase(property, "Nullable")) {
      for (const SchemaColumn& sc : Columns(t))
        if (sc.name == c) return Variant(sc.nullable);
    }
    bool zeroLength = runtime::EqualsIgnoreCase(property, "Jet OLEDB:Allow Zero Length");
    if (zeroLength || runtime::EqualsIgnoreCase(property, "Description")) {
      Variant result = zeroLength ? Variant(false) : Variant(std::string());
      // Without the table nothing was ever set, so the defaults are returned.
      if (!HasPropertiesTable()) return result;
      ForEachRow(
          std::string("SELECT allow_zero_length, description FROM ") + kColumnPropertiesTable +
              " WHERE tname = ? COLLATE NOCASE_DE AND cname = ? COLLATE NOCASE_DE",
          {Variant(t), Variant(c)}, [&](sqlite3_stmt* st) {
            result = zeroLength ? Variant(sqlite3_column_int64(st, 0) != 0) : Variant(Text(st, 1));
          });
      return result;
    }
    errors_.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Eigenschaft '" + property + "'");
  }

  // Seed is stored as seq = seed - 1, because the engine hands out seq + 1 next: setting Seed to
  // 100 stores 99. When the UPDATE changed no row, the table has no sequence entry yet and one is
  // inserted.
  void SetColumnProperty(const std::string& table, const std::string& column,
                         const std::string& property, const Variant& value) override {
    auto [t, c] = ResolveColumn(table, column);
    if (runtime::EqualsIgnoreCase(property, "Seed")) {
      if (!IsAutoincrement(t, c))
        Raise(kErrFeatureNotAvailable,
              "Die Eigenschaft 'Seed' gibt es nur für Autowert-Spalten (" + t + "." + c + ").");
      std::int64_t seed = Convert(&Variant::ToLongLong, value);
      std::vector<Variant> update{Variant(seed - 1), Variant(t)};
      Exec("UPDATE sqlite_sequence SET seq = ? WHERE name = ?", &update);
      // Still the UPDATE's count, as Exec runs nothing else on the handle.
      if (sqlite3_changes64(db_.get()) == 0) {
        std::vector<Variant> p{Variant(t), Variant(seed - 1)};
        Exec("INSERT INTO sqlite_sequence(name, seq) VALUES(?, ?)", &p);
      }
      return;
    }
    bool zeroLength = runtime::EqualsIgnoreCase(property, "Jet OLEDB:Allow Zero Length");
    // The properties table is created if it is absent, with one row per table and column. An
    // existing row is updated by rowid; otherwise a new row is inserted, leaving the other
    // property at its default.
    if (zeroLength || runtime::EqualsIgnoreCase(property, "Description")) {
      Variant stored =
          zeroLength
              ? Variant(static_cast<std::int32_t>(Convert(&Variant::ToBoolean, value) ? 1 : 0))
              : Variant(Convert(&Variant::ToString, value));
      const std::string table_ = kColumnPropertiesTable;
      const std::string column_ = zeroLength ? "allow_zero_length" : "description";
      Exec("CREATE TABLE IF NOT EXISTS " + table_ +
           "(tname TEXT NOT NULL, cname TEXT NOT NULL, allow_zero_length INTEGER NOT NULL DEFAULT "
           "0, "
           "description TEXT NOT NULL DEFAULT '', PRIMARY KEY(tname, cname))");
      std::optional<std::int64_t> rowid;
      ForEachRow("SELECT rowid FROM " + table_ +
                     " WHERE tname = ? COLLATE NOCASE_DE AND cname = ? COLLATE NOCASE_DE",
                 {Variant(t), Variant(c)},
                 [&](sqlite3_stmt* st) { rowid = sqlite3_column_int64(st, 0); });
      if (rowid) {
        std::vector<Variant> p{stored, Variant(*rowid)};
        Exec("UPDATE " + table_ + " SET " + column_ + " = ? WHERE rowid = ?", &p);
      } else {
        std::vector<Variant> p{Variant(t), Variant(c), stored};
        Exec("INSERT INTO " + table_ + "(tname, cname, " + column_ + ") VALUES(?, ?, ?)", &p);
      }
      return;
    }
    // These two cannot be changed on an existing column; any other name is unknown.
    if (runtime::EqualsIgnoreCase(property, "Autoincrement") ||
        runtime::EqualsIgnoreCase(property, "Nullable"))
      Raise(kErrFeatureNotAvailable, "Die Eigenschaft '" + property +
                                         "' einer bestehenden Spalte kann nicht geändert werden.");
    errors_.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Eigenschaft '" + property + "'");
  }

  // Installs the profile callback, or removes it for an empty observer, and returns whether SQLite
  // accepted the call.
  bool ObserveStatements(StatementObserver observer) override {
    observer_ = std::move(observer);
    int rc = observer_
                 ? sqlite3_trace_v2(db_.get(), SQLITE_TRACE_PROFILE, &SqliteProvider::Profile, this)
                 : sqlite3_trace_v2(db_.get(), 0, nullptr, nullptr);
    return rc == SQLITE_OK;
  }

 private:
  // SQLite's profile callback: `p` is the statement, `x` its time in nanoseconds.
  static int Profile(unsigned type, void* self, void* p, void* x) {
    auto& provider = *static_cast<SqliteProvider*>(self);
    if (type == SQLITE_TRACE_PROFILE && provider.observer_) {
      // sqlite3_sql gives the text as prepared, so observers see the translated SQL with its ?
      // placeholders.
      const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
      provider.observer_(sql ? std::string_view(sql) : std::string_view(),
                         static_cast<std::int64_t>(*static_cast<sqlite3_int64*>(x)));
    }
    return 0;
  }

  Db db_;
  ErrorSink& errors_;
  // Reported as the provider's name and as the source of its errors.
  std::string name_ = kSource;
  StatementObserver observer_;
};

// done_ is set before a failing step is raised, so a caller that catches the error gets false from
// the next call.
bool SqliteCursor::Next() {
  if (done_) return false;
  int rc = first_ ? firstRc_ : sqlite3_step(stmt_.get());
  first_ = false;
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc == SQLITE_DONE) return false;
  provider_.Fail(rc);
}

// Opening errors come before any provider exists, so they are raised directly on the sink with
// state HY000.
[[noreturn]] void RaiseOpen(ErrorSink& errors, std::int32_t number, const std::string& text) {
  errors.Raise(ErrorInfo{number, text, kSource, "HY000", 0});
}

// One helper thread per core beyond the first, at most three: more runs in flight only cost
// memory once the cores are busy.
int SorterHelperThreads() {
  // hardware_concurrency may return 0, which gives no helpers, as one core does; 8 cores give 3,
  // and 2 cores give 1.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0;
}

// Paths that SQLite would read as URIs ("file:...") are made plain relative paths.
std::string PlainPath(const std::string& path) {
  // 'file:data.db' becomes './file:data.db', which SQLite does not read as a URI.
  if (path.size() >= 5 && runtime::EqualsIgnoreCase(path.substr(0, 5), "file:")) return "./" + path;
  return path;
}

}  // namespace

// Raises E_FAIL when the path is missing, is a directory, cannot be opened or holds no database.
// Read-only targets open without write access. The connection gets extended result codes, a busy
// wait of 5 seconds, sorter helper threads and the functions of RegisterFunctions, and then the
// schema is read once.
std::unique_ptr<Provider> OpenSqlite(const ConnectionTarget& target, ErrorSink& errors) {
  const std::string& path = target.filePath;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec))
    RaiseOpen(errors, platform::E_FAIL, "Die Datei '" + path + "' wurde nicht gefunden.");
  sqlite3* raw = nullptr;
  // A connection is used by one thread at a time, so SQLite's own connection mutex is left out.
  int flags =
      (target.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(PlainPath(path).c_str(), &raw, flags, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    RaiseOpen(errors, platform::E_FAIL,
              "Die Datei '" + path + "' kann nicht geöffnet werden: " + msg);
  }
  // With extended codes, the engine reports distinct values such as SQLITE_IOERR_WRITE; Fail and
  // GermanDescription mask them with 0xFF.
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  // Large sorts (ORDER BY, GROUP BY, DISTINCT without a fitting index) sort their runs on
  // helper threads of the engine while this thread goes on reading, one per further core.
  // Each helper holds at most one run (the size of the page cache) in memory; the statements
  // and their results stay on the caller's thread.
  sqlite3_limit(raw, SQLITE_LIMIT_WORKER_THREADS, SorterHelperThreads());
  if (sqlite::RegisterFunctions(raw) != SQLITE_OK)
    RaiseOpen(
        errors, platform::E_FAIL,
        std::string("Interner Fehler beim Einrichten der Verbindung: ") + sqlite3_errmsg(raw));
  // Reading the schema tells a database from any other file.
  rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Only the primary code counts: NOTADB means the file is something other than a database; any
    // other failure is reported as unreadable.
    if ((rc & 0xFF) == SQLITE_NOTADB)
      RaiseOpen(errors, platform::E_FAIL, "Nicht erkennbares Datenbankformat '" + path + "'.");
    RaiseOpen(errors, platform::E_FAIL,
              "Die Datei '" + path + "' kann nicht gelesen werden: " + sqlite3_errmsg(raw));
  }
  return std::make_unique<SqliteProvider>(std::move(db), errors);
}

void CreateSqliteFile(const std::string& path, ErrorSink& errors) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec))
    RaiseOpen(errors, kErrDuplicateDataSource, "Die Datenbank '" + path + "' existiert bereits.");
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(PlainPath(path).c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(raw, "PRAGMA user_version = 0; VACUUM", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    RaiseOpen(errors, platform::E_FAIL,
              "Die Datenbank '" + path + "' kann nicht angelegt werden: " + msg);
  }
}

}  // namespace db::detail
