#include "db/odbc/odbc_provider.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>

#include "db/engine_text.h"
#include "db/sql_dialect.h"
#include "db/sqlite/functions.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/text.h"

namespace db::detail {
namespace {

using runtime::Variant;

class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE h) : type_(type), h_(h) {}
  Handle(Handle&& o) noexcept : type_(o.type_), h_(o.h_) { o.h_ = SQL_NULL_HANDLE; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Reset();
      type_ = o.type_;
      h_ = o.h_;
      o.h_ = SQL_NULL_HANDLE;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  SQLHANDLE get() const { return h_; }
  SQLSMALLINT type() const { return type_; }

 private:
  void Reset() {
    if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, h_);
    h_ = SQL_NULL_HANDLE;
  }
  SQLSMALLINT type_ = 0;
  SQLHANDLE h_ = SQL_NULL_HANDLE;
};

std::int32_t NumberForState(const std::string& state) {
  if (state.rfind("23", 0) == 0) return kErrIntegrityViolation;
  if (state == "42S02") return kErrNoTable;
  if (state == "07002") return kErrParamNotOptional;
  if (state.rfind("42", 0) == 0 || state == "37000") return kErrErrorsInCommand;
  if (state == "28000") return kErrAuthFailed;
  return platform::E_FAIL;
}

std::vector<ErrorInfo> Diagnostics(SQLSMALLINT type, SQLHANDLE h, const std::string& source) {
  std::vector<ErrorInfo> out;
  for (SQLSMALLINT i = 1; i < 64; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[2048] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
    if (!SQL_SUCCEEDED(rc)) break;
    ErrorInfo e;
    e.sqlState = reinterpret_cast<const char*>(state);
    e.nativeError = native;
    e.description = std::string(reinterpret_cast<const char*>(msg),
                                static_cast<std::size_t>(std::clamp<int>(len, 0, sizeof msg - 1)));
    e.source = source;
    e.number = NumberForState(e.sqlState);
    out.push_back(std::move(e));
  }
  return out;
}

double SerialOf(const SQL_TIMESTAMP_STRUCT& ts) {
  if (!runtime::IsValidDate(ts.year, ts.month, ts.day)) return 0.0;
  double day = runtime::DayNumberFromDate(ts.year, ts.month, ts.day);
  double t = (ts.hour * 3600.0 + ts.minute * 60.0 + ts.second + ts.fraction / 1e9) / 86400.0;
  return day >= 0 ? day + t : day - t;
}

SQL_TIMESTAMP_STRUCT TimestampOf(double serial) {
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  long long ms = std::llround(frac * 86400000.0);
  long long days = static_cast<long long>(whole);
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    days += serial < 0 ? -1 : 1;
  }
  runtime::CivilDate d = runtime::DateFromDayNumber(static_cast<std::int32_t>(days));
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(d.year);
  ts.month = static_cast<SQLUSMALLINT>(d.month);
  ts.day = static_cast<SQLUSMALLINT>(d.day);
  ts.hour = static_cast<SQLUSMALLINT>(ms / 3600000);
  ts.minute = static_cast<SQLUSMALLINT>(ms / 60000 % 60);
  ts.second = static_cast<SQLUSMALLINT>(ms / 1000 % 60);
  ts.fraction = static_cast<SQLUINTEGER>(ms % 1000 * 1000000);
  return ts;
}

// Exact decimal text ("-12.3456") as a currency value; false when it is none.
bool ParseCurrency(const std::string& s, runtime::Currency& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  std::int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (whole > 922337203685476) return false;
    whole = whole * 10 + (s[i] - '0');
    any = true;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      if (fracDigits < 4) {
        frac = frac * 10 + (s[i] - '0');
        ++fracDigits;
      }
      any = true;
    }
  }
  if (!any || i != s.size()) return false;
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  std::int64_t scaled = whole * 10000 + frac;
  out.scaled = neg ? -scaled : scaled;
  return true;
}

struct TypeMap {
  int fieldType;
  int schemaType;
  ValueKind kind;
  bool text;
};

TypeMap MapSqlType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
  switch (sqlType) {
    case SQL_CHAR: return {adChar, adChar, ValueKind::Text, true};
    case SQL_VARCHAR: return {adVarChar, adChar, ValueKind::Text, true};
    case SQL_LONGVARCHAR: return {adLongVarChar, adChar, ValueKind::Text, true};
    case SQL_WCHAR: return {adWChar, adWChar, ValueKind::Text, true};
    case SQL_WVARCHAR: return {adVarWChar, adWChar, ValueKind::Text, true};
    case SQL_WLONGVARCHAR: return {adLongVarWChar, adWChar, ValueKind::Text, true};
    case SQL_TINYINT: return {adUnsignedTinyInt, adUnsignedTinyInt, ValueKind::Byte, false};
    case SQL_SMALLINT: return {adSmallInt, adSmallInt, ValueKind::Integer, false};
    case SQL_INTEGER: return {adInteger, adInteger, ValueKind::Long, false};
    case SQL_BIGINT: return {adBigInt, adBigInt, ValueKind::BigInt, false};
    case SQL_BIT: return {adBoolean, adBoolean, ValueKind::Boolean, false};
    case SQL_REAL: return {adSingle, adSingle, ValueKind::Single, false};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {adDouble, adDouble, ValueKind::Double, false};
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      if (digits == 4 && (size == 19 || size == 10))
        return {adCurrency, adCurrency, ValueKind::Currency, false};
      if (digits == 0 && size <= 9) return {adInteger, adNumeric, ValueKind::Long, false};
      return {adNumeric, adNumeric, ValueKind::Double, false};
    case SQL_TYPE_DATE:
    case SQL_DATE: return {adDate, 133, ValueKind::Date, false};
    case SQL_TYPE_TIME:
    case SQL_TIME: return {adDate, 134, ValueKind::Date, false};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return {adDBTimeStamp, adDBTimeStamp, ValueKind::Date, false};
    case SQL_GUID: return {adGUID, adGUID, ValueKind::Guid, false};
    case SQL_BINARY: return {adBinary, adBinary, ValueKind::Binary, false};
    case SQL_VARBINARY: return {204, 204, ValueKind::Binary, false};
    case SQL_LONGVARBINARY: return {adLongVarBinary, adLongVarBinary, ValueKind::Binary, false};
    default: return {adVarWChar, adWChar, ValueKind::Text, true};
  }
}

// Parameter buffers; they must stay where they are until the statement has run.
struct BoundParam {
  std::vector<char> buf;
  SQLLEN ind = 0;
};

class OdbcProvider;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Rows a PostgreSQL cursor hands over at a time: memory stays small, round trips few.
constexpr int kRowsPerFetch = 2000;
// Rows of a streamed result that psqlODBC may hold whole (a few MB at most; see Query).
constexpr int kWholeRows = 10000;

class OdbcCursor : public Cursor {
 public:
  OdbcCursor(OdbcProvider& p, Handle stmt, std::vector<ColumnInfo> cols,
             std::vector<SQLSMALLINT> sqlTypes)
      : p_(p), stmt_(std::move(stmt)), cols_(std::move(cols)), sqlTypes_(std::move(sqlTypes)) {}
  ~OdbcCursor() override;
  const std::vector<ColumnInfo>& Columns() const override { return cols_; }
  SQLHSTMT Statement() const { return stmt_.get(); }
  bool Next() override;
  void ReadRow(std::vector<Variant>& row) override;

 private:
  bool ReadText(SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out);
  template <class T>
  bool ReadFixed(SQLUSMALLINT col, SQLSMALLINT ctype, T& out);

  OdbcProvider& p_;
  Handle stmt_;
  std::vector<ColumnInfo> cols_;
  std::vector<SQLSMALLINT> sqlTypes_;
  bool done_ = false;

 public:
  // Set while a statement observer is registered: the statement and its time in the driver.
  std::string observedSql;
  std::int64_t observedNs = -1;
};

class OdbcProvider : public Provider {
 public:
  OdbcProvider(std::string name, ErrorSink& errors) : name_(std::move(name)), errors_(errors) {}

  ~OdbcProvider() override {
    if (dbc_.get() != SQL_NULL_HANDLE && connected_) {
      if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
      SQLDisconnect(dbc_.get());
    }
  }

  const std::string& Name() const override { return name_; }
  std::string DbmsName() const override { return dbmsName_; }

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE h) {
    errors_.Raise(Diagnostics(type, h, name_));
  }

  void Check(SQLRETURN rc, const Handle& h) {
    if (!SQL_SUCCEEDED(rc)) Fail(h.type(), h.get());
  }

  void Connect(const std::string& odbcString) {
    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
      errors_.Raise(ErrorInfo{platform::E_FAIL,
                              "Der ODBC-Treiber-Manager steht nicht zur Verfügung.", name_, "HY000",
                              0});
    env_ = Handle(SQL_HANDLE_ENV, env);
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          env_);
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), env_);
    dbc_ = Handle(SQL_HANDLE_DBC, dbc);
    DriverConnect(odbcString);
    SQLCHAR quote[8] = {};
    SQLSMALLINT qlen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &qlen)) &&
        qlen > 0 && quote[0] != ' ')
      quote_ = std::string(reinterpret_cast<const char*>(quote), static_cast<std::size_t>(qlen));
    SQLCHAR dbms[256] = {};
    SQLSMALLINT dlen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &dlen)))
      dbmsName_ = reinterpret_cast<const char*>(dbms);
    dialect_ = sql::DialectForDbms(dbmsName_);
    if (dialect_ == sql::Dialect::PostgreSql) {
      // psqlODBC reads a whole result into memory unless told to fetch through a cursor; a
      // check that reads every appointment would hold them all. Connected again with the
      // cursor unless the connection string decides it itself.
      if (runtime::FindIgnoreCase(odbcString, "UseDeclareFetch") == std::string::npos) {
        SQLDisconnect(dbc);
        connected_ = false;
        DriverConnect(odbcString + ";UseDeclareFetch=1;Fetch=" + std::to_string(kRowsPerFetch));
      }
      declareFetch_ = IsPsqlOdbc() && DeclareFetch();
      EnsureNoCaseCollation();
      // The programs read every row of what they open; a cursor planned for its first tenth
      // (the server's default) takes index walks that cost far more over the whole result.
      // Their statements are single passes that end within seconds: compiling them (in every
      // parallel worker again) costs more than it saves.
      RunAsIs("SET cursor_tuple_fraction = 1", nullptr);
      RunAsIs("SET jit = off", nullptr);
    }
    SQLCHAR esc[8] = {};
    SQLSMALLINT elen = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE, esc, sizeof esc, &elen)) &&
        elen > 0)
      escape_ = std::string(reinterpret_cast<const char*>(esc), static_cast<std::size_t>(elen));
  }

  // Whether the driver is psqlODBC, whose own connection attributes this provider sets.
  bool IsPsqlOdbc() {
    SQLCHAR driver[256] = {};
    SQLSMALLINT len = 0;
    return SQL_SUCCEEDED(SQLGetInfo(dbc_.get(), SQL_DRIVER_NAME, driver, sizeof driver, &len)) &&
           runtime::StartsWithIgnoreCase(reinterpret_cast<const char*>(driver), "psqlodbc");
  }

  // psqlODBC: whether SELECTs run through a server cursor (UseDeclareFetch).
  bool DeclareFetch() {
    SQLINTEGER on = 0;
    return SQL_SUCCEEDED(
               SQLGetConnectAttr(dbc_.get(), kPsqlOdbcDeclareFetch, &on, sizeof on, nullptr)) &&
           on != 0;
  }

  void DriverConnect(const std::string& odbcString) {
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    std::vector<SQLCHAR> in(odbcString.begin(), odbcString.end());
    in.push_back(0);
    Check(SQLDriverConnect(dbc_.get(), nullptr, in.data(), SQL_NTS, out, sizeof out, &outLen,
                           SQL_DRIVER_NOPROMPT),
          dbc_);
    connected_ = true;
  }

  // The collation that the translated statements compare text with (see sql_dialect.h). A
  // database that lacks it gets it once; it changes no data and no column.
  void EnsureNoCaseCollation() {
    Handle st = RunAsIs(std::string("SELECT 1 FROM pg_collation WHERE collname = '") +
                            sql::kPostgresNoCaseCollation + "'",
                        nullptr);
    if (!Fetch(st)) RunAsIs(sql::kPostgresCollationDdl, nullptr);
  }

  Handle NewStatement() {
    SQLHANDLE st = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_.get(), &st), dbc_);
    return Handle(SQL_HANDLE_STMT, st);
  }

  void Bind(const Handle& st, const std::vector<Variant>& params, std::vector<BoundParam>& bound) {
    bound.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      BoundParam& b = bound[i];
      SQLSMALLINT ctype = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
      SQLULEN size = 1;
      auto put = [&](const void* p, std::size_t n) {
        b.buf.assign(static_cast<const char*>(p), static_cast<const char*>(p) + n);
        b.ind = static_cast<SQLLEN>(n);
      };
      bool object = false;
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, runtime::EmptyValue> ||
                          std::is_same_v<T, runtime::NullValue>) {
              b.buf.assign(1, 0);
              b.ind = SQL_NULL_DATA;
            } else if constexpr (std::is_same_v<T, bool>) {
              unsigned char v = x ? 1 : 0;
              ctype = SQL_C_BIT;
              sqlType = SQL_BIT;
              put(&v, 1);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              SQLBIGINT v = x;
              ctype = SQL_C_SBIGINT;
              sqlType = SQL_BIGINT;
              size = 19;
              put(&v, sizeof v);
            } else if constexpr (std::is_integral_v<T>) {
              SQLINTEGER v = x;
              ctype = SQL_C_SLONG;
              sqlType = SQL_INTEGER;
              size = 10;
              put(&v, sizeof v);
            } else if constexpr (std::is_floating_point_v<T>) {
              SQLDOUBLE v = x;
              ctype = SQL_C_DOUBLE;
              sqlType = SQL_DOUBLE;
              size = 15;
              put(&v, sizeof v);
            } else if constexpr (std::is_same_v<T, runtime::Currency>) {
              std::string s = Variant(x).ToString();
              sqlType = SQL_DECIMAL;
              size = 19;
              digits = 4;
              put(s.data(), s.size());
            } else if constexpr (std::is_same_v<T, runtime::DateValue>) {
              SQL_TIMESTAMP_STRUCT ts = TimestampOf(x.serial);
              ctype = SQL_C_TYPE_TIMESTAMP;
              sqlType = SQL_TYPE_TIMESTAMP;
              size = 23;
              digits = 3;
              put(&ts, sizeof ts);
            } else if constexpr (std::is_same_v<T, std::string>) {
              sqlType = x.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
              size = std::max<SQLULEN>(1, x.size());
              put(x.data(), x.size());
              if (b.buf.empty()) b.buf.push_back(0);
            } else {
              object = true;
            }
          },
          params[i].Raw());
      if (object)
        errors_.Raise(ErrorInfo{runtime::kErrTypeMismatch,
                                runtime::RuntimeErrorText(runtime::kErrTypeMismatch), name_,
                                "07006", 0});
      Check(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, ctype,
                             sqlType, size, digits, b.buf.data(), static_cast<SQLLEN>(b.buf.size()),
                             &b.ind),
            st);
    }
  }

  // The statement in the dialect of the engine behind the driver.
  std::string Translate(const std::string& sql, const std::vector<Variant>* params) {
    try {
      return sql::Translate(sql, params, dialect_);
    } catch (const runtime::AppError& e) {
      errors_.Raise(ErrorInfo{e.number, e.description, name_, "42000", 0});
    }
  }

  // Runs a statement of the programs, translated for the engine.
  Handle Run(const std::string& sql, const std::vector<Variant>* params) {
    return RunAsIs(Translate(sql, params), params);
  }

  // Runs a statement as given; SQL_NO_DATA (a change that reached no row) counts as success.
  Handle RunAsIs(const std::string& sql, const std::vector<Variant>* params) {
    const std::int64_t t0 = observer_ ? NowNs() : 0;
    Handle st = NewStatement();
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    SQLRETURN rc;
    std::vector<BoundParam> bound;
    if (params && !params->empty()) {
      Check(SQLPrepare(st.get(), text.data(), SQL_NTS), st);
      Bind(st, *params, bound);
      rc = SQLExecute(st.get());
    } else {
      rc = SQLExecDirect(st.get(), text.data(), SQL_NTS);
    }
    if (rc != SQL_NO_DATA) Check(rc, st);
    if (observer_) lastRunNs_ = NowNs() - t0;
    return st;
  }

  std::int64_t Execute(const std::string& sql, const std::vector<Variant>* params) override {
    catalogue_ = {};
    if (observer_) {
      const std::string translated = Translate(sql, params);
      Handle st = RunAsIs(translated, params);
      Observe(translated, lastRunNs_);
      return ChangedRows(st);
    }
    return ChangedRows(Run(sql, params));
  }

  std::int64_t ChangedRows(const Handle& st) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st.get(), &cols);
    if (cols > 0) return -1;
    SQLLEN n = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(st.get(), &n)) || n < 0) return 0;
    return n;
  }

  // `baseColumns`: also ask the driver for each column's base table column, which only an
  // updatable result set needs (psqlODBC answers it with catalogue queries of its own).
  // `translated` is the statement that ran, for the statement observer (the time of its run
  // is lastRunNs_).
  std::unique_ptr<OdbcCursor> Describe(Handle st, bool baseColumns, const std::string& translated) {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(st.get(), &count), st);
    std::vector<ColumnInfo> cols;
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      SQLCHAR name[512] = {};
      SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeCol(st.get(), i, name, sizeof name, &nameLen, &sqlType, &size, &digits,
                           &nullable),
            st);
      TypeMap m = MapSqlType(sqlType, size, digits);
      ColumnInfo c;
      c.name = reinterpret_cast<const char*>(name);
      c.type = m.fieldType;
      c.kind = m.kind;
      c.definedSize = m.text || m.kind == ValueKind::Binary ? static_cast<std::int64_t>(size) : 0;
      SQLCHAR base[512] = {};
      SQLSMALLINT baseLen = 0;
      if (baseColumns &&
          SQL_SUCCEEDED(SQLColAttribute(st.get(), i, SQL_DESC_BASE_COLUMN_NAME, base, sizeof base,
                                        &baseLen, nullptr)) &&
          baseLen > 0)
        c.baseColumn = reinterpret_cast<const char*>(base);
      else
        c.baseColumn = c.name;
      cols.push_back(std::move(c));
      types.push_back(sqlType);
    }
    auto cursor =
        std::make_unique<OdbcCursor>(*this, std::move(st), std::move(cols), std::move(types));
    if (observer_) {
      cursor->observedSql = translated;
      cursor->observedNs = lastRunNs_;
    }
    return cursor;
  }

  std::unique_ptr<Cursor> Query(const std::string& sql,
                                const std::vector<Variant>* params) override {
    if (declareFetch_) {
      // Most results a check streams are a few rows; the server finds them faster without a
      // cursor (planned for all rows, in parallel). So the first rows come whole, with a limit
      // that keeps the driver's memory small; only a result that reaches the limit runs again
      // through the cursor. The programs' SELECTs read and change nothing.
      const std::string translated = Translate(sql, params);
      const std::optional<std::string> ordered = InStorageOrder(translated);
      if (auto limited = sql::WithRowLimit(ordered.value_or(translated), kWholeRows + 1)) {
        WholeResult whole(*this);
        AllowParallel(ordered || sql::HasDefinedOrder(translated));
        if (auto few = AtMostWholeRows(*limited, params)) return few;
      }
      return Describe(RunAsIs(translated, params), false, translated);
    }
    return Open(sql, params, false);
  }

  std::unique_ptr<Cursor> QueryWhole(const std::string& sql,
                                     const std::vector<Variant>* params) override {
    WholeResult whole(*this);
    return Open(sql, params, false);
  }

  std::unique_ptr<Cursor> Open(const std::string& sql, const std::vector<Variant>* params,
                               bool baseColumns) {
    const std::string translated = Translate(sql, params);
    if (WithoutServerCursor()) {
      if (!baseColumns)
        if (auto ordered = InStorageOrder(translated)) {
          AllowParallel(true);
          if (auto few = AtMostWholeRows(*sql::WithRowLimit(*ordered, kWholeRows + 1), params))
            return few;
        }
      AllowParallel(sql::HasDefinedOrder(translated));
    }
    return Describe(RunAsIs(translated, params), baseColumns, translated);
  }

  // The SELECT `limited` (a statement limited to kWholeRows + 1 rows) run whole, when it gives
  // at most kWholeRows rows; nullptr else.
  std::unique_ptr<OdbcCursor> AtMostWholeRows(const std::string& limited,
                                              const std::vector<Variant>* params) {
    std::unique_ptr<OdbcCursor> few = Describe(RunAsIs(limited, params), false, limited);
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(few->Statement(), &rows)) && rows >= 0 && rows <= kWholeRows)
      return few;
    return nullptr;
  }

  // PostgreSQL: the SELECT `translated`, which reads a plain table in no order of its own,
  // sorted on the position of the rows, so that they come in storage order as a single scan
  // gives them even where parallel workers read the table (sql::InStorageOrder); std::nullopt for
  // any other statement. Asked for the first kWholeRows + 1 rows only, so that the sort stays
  // small: a result that is larger runs again as written, in one scan.
  std::optional<std::string> InStorageOrder(const std::string& translated) {
    if (dialect_ != sql::Dialect::PostgreSql) return std::nullopt;
    std::optional<sql::StorageOrderedSelect> ordered = sql::InStorageOrder(translated);
    if (!ordered || !IsPlainTable(ordered->tableName)) return std::nullopt;
    return std::move(ordered->sql);
  }

  // Whether `table` (a name as a statement writes it, quotes included) is a plain table of the
  // PostgreSQL server, whose rows have a position (no view, no partitioned table).
  bool IsPlainTable(const std::string& table) {
    return Cached(catalogue_.plainTables, table, [&] {
      std::vector<Variant> p{Variant(table)};
      Handle st = RunAsIs("SELECT relkind FROM pg_class WHERE oid = to_regclass(?)", &p);
      return Fetch(st) && Text(st, 1) == "r";
    });
  }

  // Whether a SELECT now runs on a PostgreSQL server without a server cursor: inside a
  // WholeResult, or always where the connection string turned the cursor off.
  bool WithoutServerCursor() const {
    return dialect_ == sql::Dialect::PostgreSql && (wholeResult_ || !declareFetch_);
  }

  // A result without a server cursor may come from parallel workers, whose rows interleave in
  // no fixed order. The file database lists the rows of an unsorted result in storage order,
  // as a single scan of the server does: parallel scans only serve results whose order the
  // statement fixes (sql::HasDefinedOrder). Set only when it changes; a transaction's end
  // forgets it, as a rollback takes a SET back.
  void AllowParallel(bool on) {
    if (parallel_ == on) return;
    RunAsIs(
        on ? "RESET max_parallel_workers_per_gather" : "SET max_parallel_workers_per_gather = 0",
        nullptr);
    parallel_ = on;
  }

  // While it lives, psqlODBC runs SELECTs without a server cursor: the server sends the whole
  // result at once. A cursor holds few rows in memory but is planned for its first rows and
  // never runs in parallel; a result that is read whole into memory anyway does better
  // without one.
  class WholeResult {
   public:
    explicit WholeResult(OdbcProvider& p) : p_(p.declareFetch_ ? &p : nullptr) {
      if (!p_) return;
      p_->SetDeclareFetch(false);
      p_->wholeResult_ = true;
    }
    ~WholeResult() {
      if (!p_) return;
      p_->SetDeclareFetch(true);
      p_->wholeResult_ = false;
    }
    WholeResult(const WholeResult&) = delete;
    WholeResult& operator=(const WholeResult&) = delete;

   private:
    OdbcProvider* p_;
  };

  // psqlODBC's own connection attribute for UseDeclareFetch, read when a statement runs.
  static constexpr SQLINTEGER kPsqlOdbcDeclareFetch = 65539;
  void SetDeclareFetch(bool on) {
    SQLSetConnectAttr(dbc_.get(), kPsqlOdbcDeclareFetch,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? 1 : 0)), 0);
  }

  bool ObserveStatements(StatementObserver observer) override {
    observer_ = std::move(observer);
    return true;
  }
  void Observe(std::string_view sql, std::int64_t ns) {
    if (observer_) observer_(sql, ns);
  }

  std::vector<std::string> PrimaryKey(const std::string& table, std::string* pkName = nullptr) {
    Handle st = NewStatement();
    std::vector<SQLCHAR> t(table.begin(), table.end());
    t.push_back(0);
    Check(SQLPrimaryKeys(st.get(), nullptr, 0, nullptr, 0, t.data(), SQL_NTS), st);
    std::vector<std::pair<int, std::string>> cols;
    while (Fetch(st)) {
      cols.emplace_back(static_cast<int>(Int(st, 5)), Text(st, 4));
      if (pkName) *pkName = Text(st, 6);
    }
    std::sort(cols.begin(), cols.end());
    std::vector<std::string> out;
    for (auto& c : cols) out.push_back(std::move(c.second));
    return out;
  }

  std::unique_ptr<Cursor> QueryUpdatable(const std::string& sql, UpdatePlan& plan) override {
    plan = UpdatePlan{};
    auto single = sql::AnalyzeSingleTable(sql);
    WholeResult whole(*this);
    std::unique_ptr<Cursor> cursor = Open(sql, nullptr, single.has_value());
    if (!single) return cursor;
    const std::vector<ColumnInfo>& cols = cursor->Columns();
    plan.table = single->table;
    std::vector<std::string> pk = PrimaryKey(single->table);
    for (const std::string& k : pk)
      for (std::size_t i = 0; i < cols.size(); ++i)
        if (sqlite::CompareNoCase(cols[i].baseColumn, k) == 0)
          plan.keyColumns.push_back(static_cast<int>(i));
    if (pk.empty() || plan.keyColumns.size() != pk.size()) {
      plan.keyColumns.clear();
      plan.keyIsUnique = false;
      for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].type != adLongVarChar && cols[i].type != adLongVarWChar &&
            cols[i].type != adLongVarBinary)
          plan.keyColumns.push_back(static_cast<int>(i));
    }
    return cursor;
  }

  void Begin(int level) override {
    catalogue_ = {};
    if (level > 1)
      errors_.Raise(ErrorInfo{kErrFeatureNotAvailable,
                              "Geschachtelte Transaktionen werden nicht unterstützt.", name_,
                              "HYC00", 0});
    Check(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          dbc_);
    inTransaction_ = true;
  }
  void End(SQLSMALLINT completion) {
    catalogue_ = {};
    parallel_.reset();
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), completion);
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_DBC, dbc_.get());
    inTransaction_ = false;
    Check(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          dbc_);
  }
  void Commit(int) override { End(SQL_COMMIT); }
  void Rollback(int) override { End(SQL_ROLLBACK); }

  std::string QuoteName(const std::string& name) const override {
    if (quote_.empty()) return name;
    std::string out = quote_;
    for (char c : name) {
      out += c;
      if (std::string(1, c) == quote_) out += c;
    }
    return out + quote_;
  }

  // --- schema -------------------------------------------------------------------------------

  bool Fetch(const Handle& st) {
    SQLRETURN rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA) return false;
    Check(rc, st);
    return true;
  }

  std::string Text(const Handle& st, SQLUSMALLINT col) {
    SQLCHAR buf[1024] = {};
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st.get(), col, SQL_C_CHAR, buf, sizeof buf, &ind);
    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return {};
    return reinterpret_cast<const char*>(buf);
  }

  std::optional<std::string> OptText(const Handle& st, SQLUSMALLINT col) {
    SQLCHAR buf[1024] = {};
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st.get(), col, SQL_C_CHAR, buf, sizeof buf, &ind);
    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buf));
  }

  std::optional<std::int64_t> OptInt(const Handle& st, SQLUSMALLINT col) {
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(st.get(), col, SQL_C_SBIGINT, &v, sizeof v, &ind);
    if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) return std::nullopt;
    return v;
  }
  std::int64_t Int(const Handle& st, SQLUSMALLINT col) { return OptInt(st, col).value_or(0); }

  std::string Pattern(const std::string& name) const {
    std::string out;
    for (char c : name) {
      if ((c == '_' || c == '%') && !escape_.empty()) out += escape_;
      out += c;
    }
    return out;
  }

  std::vector<SchemaTable> Tables(const std::optional<std::string>& name) override {
    if (!catalogue_.tables) catalogue_.tables = ReadTables();
    if (!name) return *catalogue_.tables;
    std::vector<SchemaTable> out;
    for (const SchemaTable& t : *catalogue_.tables)
      if (sqlite::CompareNoCase(t.name, *name) == 0) out.push_back(t);
    return out;
  }

  // Every table and view, ordered by name.
  std::vector<SchemaTable> ReadTables() {
    Handle st = NewStatement();
    SQLCHAR types[] = "TABLE,VIEW,SYSTEM TABLE";
    Check(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS), st);
    std::vector<SchemaTable> out;
    while (Fetch(st)) {
      SchemaTable t{Text(st, 3), Text(st, 4)};
      // SQLite keeps its own tables and the layer's column properties beside the user's, as
      // the file database does.
      if (dialect_ == sql::Dialect::SqliteOdbc && t.type == "TABLE" &&
          (runtime::StartsWithIgnoreCase(t.name, "sqlite_") ||
           runtime::EqualsIgnoreCase(t.name, kColumnPropertiesTable)))
        t.type = "SYSTEM TABLE";
      out.push_back(std::move(t));
    }
    std::stable_sort(out.begin(), out.end(), [](const SchemaTable& a, const SchemaTable& b) {
      return sqlite::CompareNoCase(a.name, b.name) < 0;
    });
    return out;
  }

  // SQLite behind ODBC: the columns as the file database reports them, from the declared types
  // (the driver reports types it does not know, such as LONG, as text) and with the rowid alias
  // (INTEGER PRIMARY KEY) never Null.
  std::vector<SchemaColumn> SqliteColumns(const SchemaTable& t) {
    std::vector<Variant> p{Variant(t.name)};
    bool pkIndex = false;
    {
      Handle st = RunAsIs("SELECT COUNT(*) FROM pragma_index_list(?) WHERE origin = 'pk'", &p);
      pkIndex = Fetch(st) && Int(st, 1) > 0;
    }
    Handle st =
        RunAsIs("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", &p);
    std::vector<SchemaColumn> out;
    std::vector<std::string> declared;
    int keyColumns = 0, rowid = -1;
    while (Fetch(st)) {
      SchemaColumn c;
      c.table = t.name;
      c.name = Text(st, 1);
      declared.push_back(Text(st, 2));
      c.nullable = Int(st, 3) == 0;
      const std::optional<std::string> def = OptText(st, 4);
      c.defaultValue = def ? Variant(*def) : Variant::Null();
      if (Int(st, 5) > 0) {
        ++keyColumns;
        rowid = static_cast<int>(out.size());
      }
      c.ordinal = static_cast<std::int32_t>(out.size() + 1);
      const TypeInfo info = TypeFromDeclared(declared.back());
      c.schemaType = info.schemaType;
      c.maxLength = info.maxLength;
      c.catalogType = info.catalogType;
      c.definedSize = info.definedSize;
      out.push_back(std::move(c));
    }
    if (keyColumns == 1 && !pkIndex &&
        runtime::EqualsIgnoreCase(declared[static_cast<std::size_t>(rowid)], "INTEGER"))
      out[static_cast<std::size_t>(rowid)].nullable = false;
    return out;
  }

  std::vector<SchemaColumn> Columns(const std::optional<std::string>& table) override {
    std::vector<SchemaColumn> out;
    for (const SchemaTable& t : Tables(table)) {
      const auto& cols = Cached(catalogue_.columns, t.name, [&] { return ReadColumns(t); });
      out.insert(out.end(), cols.begin(), cols.end());
    }
    return out;
  }

  std::vector<SchemaColumn> ReadColumns(const SchemaTable& t) {
    if (dialect_ == sql::Dialect::SqliteOdbc) return SqliteColumns(t);
    std::vector<SchemaColumn> out;
    Handle st = NewStatement();
    std::string pattern = Pattern(t.name);
    std::vector<SQLCHAR> p(pattern.begin(), pattern.end());
    p.push_back(0);
    Check(SQLColumns(st.get(), nullptr, 0, nullptr, 0, p.data(), SQL_NTS, nullptr, 0), st);
    while (Fetch(st)) {
      if (Text(st, 3) != t.name) continue;
      SchemaColumn c;
      c.table = t.name;
      c.name = Text(st, 4);
      SQLSMALLINT sqlType = static_cast<SQLSMALLINT>(Int(st, 5));
      std::optional<std::int64_t> size = OptInt(st, 7);
      SQLSMALLINT digits = static_cast<SQLSMALLINT>(Int(st, 9));
      c.nullable = Int(st, 11) != SQL_NO_NULLS;
      std::string def = Text(st, 13);
      c.defaultValue = def.empty() ? Variant::Null() : Variant(def);
      c.ordinal = static_cast<std::int32_t>(Int(st, 17));
      TypeMap m = MapSqlType(sqlType, static_cast<SQLULEN>(size.value_or(0)), digits);
      c.schemaType = m.schemaType;
      c.catalogType = m.fieldType;
      if (m.text) c.maxLength = size.value_or(0);
      c.definedSize = m.text ? size.value_or(0) : 0;
      out.push_back(std::move(c));
    }
    return out;
  }

  std::vector<SchemaIndexColumn> Indexes(const std::optional<std::string>& table) override {
    std::vector<SchemaIndexColumn> out;
    for (const SchemaTable& t : Tables(table)) {
      if (t.type != "TABLE") continue;
      const auto& rows = Cached(catalogue_.indexes, t.name, [&] { return ReadIndexes(t); });
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }

  std::vector<SchemaIndexColumn> ReadIndexes(const SchemaTable& t) {
    std::string pkName;
    std::vector<std::string> pk = PrimaryKey(t.name, &pkName);
    Handle st = NewStatement();
    std::vector<SQLCHAR> name(t.name.begin(), t.name.end());
    name.push_back(0);
    Check(SQLStatistics(st.get(), nullptr, 0, nullptr, 0, name.data(), SQL_NTS, SQL_INDEX_ALL,
                        SQL_QUICK),
          st);
    std::vector<SchemaIndexColumn> rows;
    while (Fetch(st)) {
      if (Int(st, 7) == SQL_TABLE_STAT) continue;
      SchemaIndexColumn c;
      c.table = t.name;
      c.index = Text(st, 6);
      c.column = Text(st, 9);
      c.ordinal = static_cast<std::int32_t>(Int(st, 8));
      c.unique = Int(st, 4) == SQL_FALSE;
      rows.push_back(std::move(c));
    }
    bool pkFound = false;
    for (SchemaIndexColumn& r : rows) {
      if (!pkName.empty() && r.index == pkName) r.primaryKey = true;
    }
    if (pkName.empty() && !pk.empty()) {
      // No name for the key: the unique index over exactly its columns is it.
      std::vector<std::string> names;
      for (const SchemaIndexColumn& r : rows) names.push_back(r.index);
      for (const std::string& n : names) {
        std::vector<std::string> cols;
        bool unique = true;
        for (const SchemaIndexColumn& r : rows)
          if (r.index == n) {
            cols.push_back(r.column);
            unique = unique && r.unique;
          }
        if (unique && cols == pk)
          for (SchemaIndexColumn& r : rows)
            if (r.index == n) r.primaryKey = true;
      }
    }
    // The key is listed as "PrimaryKey" whatever the server named it (often a generated name
    // that differs from database to database), as the file database lists it.
    for (SchemaIndexColumn& r : rows)
      if (r.primaryKey) {
        r.index = "PrimaryKey";
        pkFound = true;
      }
    if (!pkFound)
      for (std::size_t i = 0; i < pk.size(); ++i)
        rows.push_back({t.name, "PrimaryKey", pk[i], static_cast<std::int32_t>(i + 1), true, true});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SchemaIndexColumn& a, const SchemaIndexColumn& b) {
                       int c = sqlite::CompareNoCase(a.index, b.index);
                       return c != 0 ? c < 0 : a.ordinal < b.ordinal;
                     });
    return rows;
  }

  // The column `column` of `table` as the catalogue names it; error 3265 when there is none.
  SchemaColumn FindColumn(const std::string& table, const std::string& column) {
    std::vector<SchemaColumn> cols = Columns(table);
    auto it = std::find_if(cols.begin(), cols.end(), [&](const SchemaColumn& c) {
      return sqlite::CompareNoCase(c.name, column) == 0;
    });
    if (it == cols.end())
      errors_.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Spalte '" + table + "." + column + "'");
    return *it;
  }

  // Whether the driver reports the column as a counter (SQL_DESC_AUTO_UNIQUE_VALUE).
  bool IsAutoincrement(const SchemaColumn& col) {
    const std::vector<std::string>& counters =
        Cached(catalogue_.counters, col.table, [&] { return ReadCounters(col.table); });
    return std::any_of(counters.begin(), counters.end(), [&](const std::string& c) {
      return sqlite::CompareNoCase(c, col.name) == 0;
    });
  }

  // The counter columns of `table`.
  std::vector<std::string> ReadCounters(const std::string& table) {
    Handle st = Run("SELECT * FROM " + QuoteName(table) + " WHERE 1=0", nullptr);
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(st.get(), &count), st);
    std::vector<std::string> out;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      SQLCHAR name[512] = {};
      SQLSMALLINT len = 0;
      SQLLEN autoUnique = 0;
      Check(SQLColAttribute(st.get(), i, SQL_DESC_NAME, name, sizeof name, &len, nullptr), st);
      Check(SQLColAttribute(st.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                            &autoUnique),
            st);
      if (autoUnique == SQL_TRUE) out.emplace_back(reinterpret_cast<const char*>(name));
    }
    return out;
  }

  // PostgreSQL: the sequence that feeds a counter column, as a name to put into a statement
  // (the server quotes it); empty when the column has none.
  std::string SequenceOf(const SchemaColumn& col) {
    std::vector<Variant> p{Variant(col.table), Variant(col.name)};
    Handle st = RunAsIs("SELECT pg_get_serial_sequence(?, ?)", &p);
    return Fetch(st) ? Text(st, 1) : std::string();
  }

  // The value the next new row of a counter column gets: the file database's "Seed". SQLite
  // keeps the highest value given in sqlite_sequence, PostgreSQL in the column's sequence.
  std::optional<std::int64_t> Seed(const SchemaColumn& col) {
    if (dialect_ == sql::Dialect::SqliteOdbc) {
      std::vector<Variant> p{Variant(col.table)};
      Handle st = RunAsIs("SELECT seq FROM sqlite_sequence WHERE name = ?", &p);
      return Fetch(st) ? Int(st, 1) + 1 : 1;
    }
    if (dialect_ == sql::Dialect::PostgreSql) {
      const std::string sequence = SequenceOf(col);
      if (sequence.empty()) return std::nullopt;
      Handle st = RunAsIs(
          "SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END FROM " + sequence,
          nullptr);
      return Fetch(st) ? OptInt(st, 1) : std::nullopt;
    }
    Unsupported("Seed");
  }

  void SetSeed(const SchemaColumn& col, std::int64_t seed) {
    if (dialect_ == sql::Dialect::SqliteOdbc) {
      std::vector<Variant> p{Variant(seed - 1), Variant(col.table)};
      if (ChangedRows(RunAsIs("UPDATE sqlite_sequence SET seq = ? WHERE name = ?", &p)) == 0) {
        std::vector<Variant> insert{Variant(col.table), Variant(seed - 1)};
        RunAsIs("INSERT INTO sqlite_sequence(name, seq) VALUES(?, ?)", &insert);
      }
      return;
    }
    if (dialect_ == sql::Dialect::PostgreSql) {
      const std::string sequence = SequenceOf(col);
      if (sequence.empty()) Unsupported("Seed");
      // Not setval: that is not taken back by a rollback (a dry run must change nothing);
      // ALTER SEQUENCE is part of the transaction.
      RunAsIs("ALTER SEQUENCE " + sequence + " RESTART WITH " + std::to_string(seed), nullptr);
      return;
    }
    Unsupported("Seed");
  }

  // SQLite behind ODBC keeps the Jet column properties in the same table as the file database
  // (db/ado.h, kColumnPropertiesTable).
  bool HasPropertiesTable() {
    std::vector<Variant> p{Variant(kColumnPropertiesTable)};
    return Fetch(RunAsIs(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", &p));
  }

  Variant GetColumnProperty(const std::string& table, const std::string& column,
                            const std::string& property) override {
    const SchemaColumn col = FindColumn(table, column);
    if (runtime::EqualsIgnoreCase(property, "Nullable")) return Variant(col.nullable);
    if (runtime::EqualsIgnoreCase(property, "Autoincrement")) return Variant(IsAutoincrement(col));
    if (runtime::EqualsIgnoreCase(property, "Seed")) {
      if (!IsAutoincrement(col)) return Variant::Null();
      const std::optional<std::int64_t> seed = Seed(col);
      if (!seed) return Variant::Null();
      if (*seed >= std::numeric_limits<std::int32_t>::min() &&
          *seed <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<std::int32_t>(*seed));
      return Variant(*seed);
    }
    const bool zeroLength = runtime::EqualsIgnoreCase(property, "Jet OLEDB:Allow Zero Length");
    if (zeroLength || runtime::EqualsIgnoreCase(property, "Description")) {
      if (dialect_ == sql::Dialect::PostgreSql) {
        // Every text column of PostgreSQL takes the empty text; a description is the column's
        // comment.
        if (zeroLength) return Variant(true);
        std::vector<Variant> p{Variant(col.table), Variant(col.name)};
        Handle st = RunAsIs(
            "SELECT col_description(a.attrelid, a.attnum) FROM pg_attribute a WHERE a.attrelid = "
            "CAST(? AS regclass) AND a.attname = ?",
            &p);
        return Variant(Fetch(st) ? Text(st, 1) : std::string());
      }
      if (dialect_ != sql::Dialect::SqliteOdbc) Unsupported(property);
      Variant result = zeroLength ? Variant(false) : Variant(std::string());
      if (!HasPropertiesTable()) return result;
      std::vector<Variant> p{Variant(col.table), Variant(col.name)};
      Handle st = RunAsIs(std::string("SELECT allow_zero_length, description FROM ") +
                              kColumnPropertiesTable +
                              " WHERE tname = ? COLLATE NOCASE AND cname = ? COLLATE NOCASE",
                          &p);
      if (Fetch(st)) result = zeroLength ? Variant(Int(st, 1) != 0) : Variant(Text(st, 2));
      return result;
    }
    Unsupported(property);
  }

  void SetColumnProperty(const std::string& table, const std::string& column,
                         const std::string& property, const Variant& value) override {
    const SchemaColumn col = FindColumn(table, column);
    catalogue_ = {};
    auto convert = [&](auto conv) {
      try {
        return (value.*conv)();
      } catch (const runtime::AppError& e) {
        errors_.Raise(ErrorInfo{e.number, e.description, kSourceCatalog, {}, 0});
      }
    };
    if (runtime::EqualsIgnoreCase(property, "Seed")) {
      if (!IsAutoincrement(col))
        errors_.Raise(ErrorInfo{kErrFeatureNotAvailable,
                                "Die Eigenschaft 'Seed' gibt es nur für Autowert-Spalten (" +
                                    col.table + "." + col.name + ").",
                                kSourceCatalog, "HYC00", 0});
      SetSeed(col, convert(&Variant::ToLongLong));
      return;
    }
    const bool zeroLength = runtime::EqualsIgnoreCase(property, "Jet OLEDB:Allow Zero Length");
    if (!zeroLength && !runtime::EqualsIgnoreCase(property, "Description")) Unsupported(property);
    if (dialect_ == sql::Dialect::PostgreSql) {
      if (zeroLength) {
        if (!convert(&Variant::ToBoolean)) Unsupported(property);
        return;
      }
      std::string text = "'";
      for (char c : convert(&Variant::ToString)) {
        text += c;
        if (c == '\'') text += c;
      }
      RunAsIs("COMMENT ON COLUMN " + QuoteName(col.table) + "." + QuoteName(col.name) + " IS " +
                  text + "'",
              nullptr);
      return;
    }
    if (dialect_ != sql::Dialect::SqliteOdbc) Unsupported(property);
    const Variant stored =
        zeroLength ? Variant(static_cast<std::int32_t>(convert(&Variant::ToBoolean) ? 1 : 0))
                   : Variant(convert(&Variant::ToString));
    const std::string properties = kColumnPropertiesTable;
    const std::string target = zeroLength ? "allow_zero_length" : "description";
    RunAsIs("CREATE TABLE IF NOT EXISTS " + properties +
                "(tname TEXT NOT NULL, cname TEXT NOT NULL, allow_zero_length INTEGER NOT NULL "
                "DEFAULT 0, description TEXT NOT NULL DEFAULT '', PRIMARY KEY(tname, cname))",
            nullptr);
    std::vector<Variant> update{stored, Variant(col.table), Variant(col.name)};
    if (ChangedRows(RunAsIs("UPDATE " + properties + " SET " + target +
                                " = ? WHERE tname = ? COLLATE NOCASE AND cname = ? COLLATE NOCASE",
                            &update)) == 0) {
      std::vector<Variant> insert{Variant(col.table), Variant(col.name), stored};
      RunAsIs("INSERT INTO " + properties + "(tname, cname, " + target + ") VALUES(?, ?, ?)",
              &insert);
    }
  }

  [[noreturn]] void Unsupported(const std::string& property) {
    errors_.Raise(ErrorInfo{kErrFeatureNotAvailable,
                            "Die Spalteneigenschaft '" + property + "' wird vom Provider '" +
                                name_ + "' nicht unterstützt.",
                            kSourceCatalog, "HYC00", 0});
  }

 private:
  std::string name_;
  ErrorSink& errors_;
  Handle env_;
  Handle dbc_;
  bool connected_ = false;
  bool inTransaction_ = false;
  std::string dbmsName_;  // SQLGetInfo(SQL_DBMS_NAME); empty when the driver does not say
  sql::Dialect dialect_ = sql::Dialect::SqlServer;
  bool declareFetch_ = false;            // psqlODBC with UseDeclareFetch: see WholeResult
  bool wholeResult_ = false;             // a WholeResult lives
  std::optional<bool> parallel_ = true;  // see AllowParallel; unknown after a transaction
  // The catalogue as read last, kept until this connection changes anything (Execute, the end of
  // a transaction, a column property): the checks ask for the same tables and columns again and
  // again, and psqlODBC answers every ask with catalogue queries that the server plans anew. A
  // change that another connection makes meanwhile shows after this connection's next change.
  struct Catalogue {
    std::optional<std::vector<SchemaTable>> tables;
    std::map<std::string, std::vector<SchemaColumn>> columns;       // by table name as listed
    std::map<std::string, std::vector<SchemaIndexColumn>> indexes;  // by table name as listed
    std::map<std::string, std::vector<std::string>> counters;       // counter columns by table
    std::map<std::string, bool> plainTables;                        // PostgreSQL: see IsPlainTable
  } catalogue_;
  // The entry of `table` in one of the catalogue's maps, read with `read` when first asked for.
  template <typename T, typename Read>
  static const T& Cached(std::map<std::string, T>& cache, const std::string& table, Read read) {
    auto known = cache.find(table);
    if (known == cache.end()) known = cache.emplace(table, read()).first;
    return known->second;
  }
  std::string quote_ = "\"";
  std::string escape_ = "\\";
  StatementObserver observer_;
  std::int64_t lastRunNs_ = 0;  // time of the last RunAsIs, while observed
};

OdbcCursor::~OdbcCursor() {
  if (observedNs >= 0) p_.Observe(observedSql, observedNs);
}

bool OdbcCursor::Next() {
  if (done_) return false;
  const std::int64_t t0 = observedNs >= 0 ? NowNs() : 0;
  SQLRETURN rc = SQLFetch(stmt_.get());
  if (observedNs >= 0) observedNs += NowNs() - t0;
  if (rc == SQL_NO_DATA) {
    done_ = true;
    return false;
  }
  if (!SQL_SUCCEEDED(rc)) {
    done_ = true;
    p_.Fail(SQL_HANDLE_STMT, stmt_.get());
  }
  return true;
}

bool OdbcCursor::ReadText(SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
  out.clear();
  char buf[4096];
  const SQLLEN terminator = ctype == SQL_C_CHAR ? 1 : 0;
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt_.get(), col, ctype, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(rc)) p_.Fail(SQL_HANDLE_STMT, stmt_.get());
    if (ind == SQL_NULL_DATA) return false;
    SQLLEN room = static_cast<SQLLEN>(sizeof buf) - terminator;
    if (ind == SQL_NO_TOTAL || ind > room) {
      out.append(buf, static_cast<std::size_t>(room));
      continue;  // more data follows
    }
    out.append(buf, static_cast<std::size_t>(ind));
    return true;
  }
}

template <class T>
bool OdbcCursor::ReadFixed(SQLUSMALLINT col, SQLSMALLINT ctype, T& out) {
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(stmt_.get(), col, ctype, &out, sizeof out, &ind);
  if (!SQL_SUCCEEDED(rc)) p_.Fail(SQL_HANDLE_STMT, stmt_.get());
  return ind != SQL_NULL_DATA;
}

void OdbcCursor::ReadRow(std::vector<Variant>& row) {
  for (std::size_t i = 0; i < cols_.size(); ++i) {
    const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
    Variant& v = row[i];
    switch (cols_[i].kind) {
      case ValueKind::Byte:
      case ValueKind::Integer:
      case ValueKind::Long: {
        SQLINTEGER x = 0;
        if (!ReadFixed(col, SQL_C_SLONG, x)) {
          v = Variant::Null();
        } else if (cols_[i].kind == ValueKind::Byte && x >= 0 && x <= 255) {
          v = Variant(static_cast<std::uint8_t>(x));
        } else if (cols_[i].kind == ValueKind::Integer && x >= -32768 && x <= 32767) {
          v = Variant(static_cast<std::int16_t>(x));
        } else {
          v = Variant(static_cast<std::int32_t>(x));
        }
        break;
      }
      case ValueKind::BigInt: {
        SQLBIGINT x = 0;
        v = ReadFixed(col, SQL_C_SBIGINT, x) ? Variant(static_cast<std::int64_t>(x))
                                             : Variant::Null();
        break;
      }
      case ValueKind::Single: {
        SQLREAL x = 0;
        v = ReadFixed(col, SQL_C_FLOAT, x) ? Variant(static_cast<float>(x)) : Variant::Null();
        break;
      }
      case ValueKind::Double:
      case ValueKind::Storage: {
        SQLDOUBLE x = 0;
        v = ReadFixed(col, SQL_C_DOUBLE, x) ? Variant(static_cast<double>(x)) : Variant::Null();
        break;
      }
      case ValueKind::Boolean: {
        unsigned char x = 0;
        v = ReadFixed(col, SQL_C_BIT, x) ? Variant(x != 0) : Variant::Null();
        break;
      }
      case ValueKind::Date: {
        SQL_TIMESTAMP_STRUCT ts{};
        v = ReadFixed(col, SQL_C_TYPE_TIMESTAMP, ts) ? Variant::Date(SerialOf(ts))
                                                     : Variant::Null();
        break;
      }
      case ValueKind::Currency: {
        std::string s;
        runtime::Currency c;
        if (!ReadText(col, SQL_C_CHAR, s))
          v = Variant::Null();
        else
          v = ParseCurrency(s, c) ? Variant(c) : Variant(std::move(s));
        break;
      }
      case ValueKind::Binary: {
        std::string s;
        v = ReadText(col, SQL_C_BINARY, s) ? Variant(std::move(s)) : Variant::Null();
        break;
      }
      case ValueKind::Guid:
      case ValueKind::Text: {
        std::string s;
        if (!ReadText(col, SQL_C_CHAR, s)) {
          v = Variant::Null();
        } else {
          if (cols_[i].kind == ValueKind::Guid && !s.empty() && s.front() != '{') s = "{" + s + "}";
          if (auto text = Windows1252IfNotUtf8(s)) s = std::move(*text);
          v = Variant(std::move(s));
        }
        break;
      }
    }
  }
}

}  // namespace

std::unique_ptr<Provider> OpenOdbc(const ConnectionTarget& target, ErrorSink& errors) {
  auto p = std::make_unique<OdbcProvider>(target.provider, errors);
  p->Connect(target.odbcString);
  return p;
}

}  // namespace db::detail
