/*
 * Opens a database through either a SQLite file provider or an ODBC provider, and runs statements,
 * transactions, recordsets and schema queries on it. Errors gather in the connection's error sink.
 * The open, execute, transaction and recordset calls clear that sink first and use Require to
 * confirm that a provider is present. Statements run through Impl::Execute. It sends data changes
 * through ExecuteRecorded when a recorder is set, and adds row counts per table when a change
 * count is active and the provider does not count for itself. Recordsets and schema rowsets hold
 * the connection, so a shared_ptr must own it.
 */
#include <algorithm>
#include <utility>

#include "db/connection_impl.h"
#include "db/connection_string.h"
#include "db/odbc/odbc_provider.h"
#include "db/sql_dialect.h"
#include "db/sqlite/functions.h"
#include "db/sqlite/sqlite_provider.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace db {
namespace {

using runtime::Variant;

// Restriction indexes count from zero. A missing, Empty or Null entry means no filter, and a value
// that cannot become text raises an AppError that the caller turns into a connection error.
std::optional<std::string> Restriction(const std::vector<Variant>& restrictions, std::size_t i) {
  if (i >= restrictions.size() || restrictions[i].IsEmpty() || restrictions[i].IsNull())
    return std::nullopt;
  return restrictions[i].ToString();
}

// Schema rowset columns are sized as follows: booleans 2, integers 4, and every other type is
// reported as text of size 128.
detail::ColumnInfo SchemaColumnInfo(const char* name, int type) {
  detail::ColumnInfo c;
  c.name = name;
  c.type = type;
  switch (type) {
    case adBoolean:
      c.kind = detail::ValueKind::Boolean;
      c.definedSize = 2;
      break;
    case adInteger:
      c.kind = detail::ValueKind::Long;
      c.definedSize = 4;
      break;
    default:
      c.kind = detail::ValueKind::Text;
      c.definedSize = 128;
      break;
  }
  return c;
}

// The length is narrowed to 32 bits; a missing length gives Null.
Variant TextOrNull(const std::optional<std::int64_t>& v) {
  return v ? Variant(static_cast<std::int32_t>(*v)) : Variant::Null();
}

}  // namespace

// This is the open check used before any provider work; with no provider it raises
// kErrObjectClosed under the caller's source.
detail::Provider& Connection::Impl::Require(const char* source) {
  if (!provider) errors.RaiseOwn(kErrObjectClosed, source);
  return *provider;
}

std::int64_t Connection::Impl::Execute(const char* source, const std::string& sql,
                                       const std::vector<runtime::Variant>* params) {
  detail::Provider& p = Require(source);
  // Only a positive row count is added to the change counter, and only when the provider does not
  // count changes itself.
  std::int64_t n = recorder ? ExecuteRecorded(p, sql, params) : p.Execute(sql, params);
  if (changes && countStatements && n > 0) {
    const std::string verb = sql::StatementVerb(sql);
    std::string table = sql::ChangedTable(sql);
    // The schema lookup runs only the first time a table is counted; after that Has finds the
    // table in any case.
    if (!table.empty() && !changes->Has(table)) {
      // Counted under the name the database keeps (a server may fold the statement's
      // spelling), as an engine that counts itself reports it.
      const std::vector<detail::SchemaTable> known = provider->Tables(table);
      if (!known.empty()) table = known.front().name;
    }
    if (!table.empty()) {
      using Kind = detail::ChangeCounter::Kind;
      // Any verb other than UPDATE or DELETE is counted as an insert.
      Kind kind = verb == "UPDATE" ? Kind::Update : verb == "DELETE" ? Kind::Delete : Kind::Insert;
      changes->Add(table, kind, n);
    }
  }
  return n;
}

namespace {

// Every row of `rows`, each as the cursor gives it.
std::vector<std::vector<Variant>> ReadAll(detail::Cursor& rows) {
  std::vector<std::vector<Variant>> out;
  while (rows.Next()) {
    // Each row is sized to the cursor's column count before ReadRow fills it.
    out.emplace_back(rows.Columns().size());
    rows.ReadRow(out.back());
  }
  return out;
}

// Compares names in any case and returns columns.size() when nothing matches.
std::size_t ColumnIndex(const std::vector<std::string>& columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (sqlite::CompareNoCase(columns[i], name) == 0) return i;
  return columns.size();
}

// The primary key of `table` as indexes into `columns`; empty when the table has none or a key
// column is missing among the columns.
std::vector<std::size_t> PrimaryKey(detail::Provider& p, const std::string& table,
                                    const std::vector<std::string>& columns) {
  std::vector<std::size_t> key;
  // Only primary-key entries are taken, in the order the provider lists them; if one key column is
  // absent from the result, the whole key is dropped.
  for (const detail::SchemaIndexColumn& ix : p.Indexes(table)) {
    if (!ix.primaryKey) continue;
    const std::size_t i = ColumnIndex(columns, ix.column);
    if (i == columns.size()) return {};
    key.push_back(i);
  }
  return key;
}

// For example n = 3 gives {0, 1, 2}; this is the fallback key when a table has no usable primary
// key.
std::vector<std::size_t> AllColumns(std::size_t n) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  return all;
}

// Whether the engine can hand back the rows of an INSERT (INSERT ... RETURNING).
bool ReturnsInsertedRows(const ConnectionTarget& target) {
  // A file database always supports it; other engines support it only in the two dialects named.
  if (target.IsFileDatabase()) return true;
  const sql::Dialect d = sql::DialectForDbms(target.dbmsName);
  return d == sql::Dialect::PostgreSql || d == sql::Dialect::SqliteOdbc;
}

}  // namespace

std::int64_t Connection::Impl::ExecuteRecorded(detail::Provider& p, const std::string& sql,
                                               const std::vector<runtime::Variant>* params) {
  const std::string verb = sql::StatementVerb(sql);
  // Only INSERT, UPDATE and DELETE are recorded; other statements run unchanged.
  if (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE") return p.Execute(sql, params);
  RowChange change;
  change.table = sql::ChangedTable(sql);
  // When the table is found, the recorded name takes the spelling the database lists.
  if (const auto known = p.Tables(change.table); !known.empty()) change.table = known.front().name;
  const auto columnNames = [](const detail::Cursor& rows, std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(rows.Columns()[i].name);
    return names;
  };

  if (verb == "INSERT") {
    change.kind = RowChange::Kind::Insert;
    // An engine that cannot return inserted rows raises kErrFeatureNotAvailable before anything
    // runs.
    if (!ReturnsInsertedRows(target))
      errors.RaiseOwn(
          kErrFeatureNotAvailable, kSourceConnection,
          "die eingefügten Zeilen können nicht gelesen werden (" + target.dbmsName + ")");
    // A closing ';' would end the statement before the RETURNING clause.
    const std::string statement(runtime::TrimEndView(sql, " \t\n\v\f\r;"));
    // The RETURNING query performs the insert itself, so the rows read are the inserted ones and
    // their number is the result. For example 'INSERT INTO t VALUES(1);' runs as 'INSERT INTO t
    // VALUES(1) RETURNING *'.
    std::unique_ptr<detail::Cursor> rows = p.Query(statement + " RETURNING *", params);
    change.columns = columnNames(*rows, rows->Columns().size());
    change.after = ReadAll(*rows);
    change.key = PrimaryKey(p, change.table, change.columns);
    if (change.key.empty()) change.key = AllColumns(change.columns.size());
    // For an insert the recorder sees the rows after the insert has run; for updates and deletes
    // it is called before the statement executes.
    recorder(change);
    return static_cast<std::int64_t>(change.after.size());
  }

  const std::optional<sql::ChangeStatement> analysis = sql::AnalyzeChange(sql);
  if (!analysis)
    errors.RaiseOwn(kErrFeatureNotAvailable, kSourceConnection,
                    "die Zeilen, die die Anweisung ändert, können nicht gelesen werden");
  // The select returns the table's columns followed by one column per assignment that holds the
  // value to be assigned, so the first width columns are the current row.
  std::unique_ptr<detail::Cursor> rows = p.Query(sql::TargetRowsSelect(*analysis), params);
  const std::size_t assigned = analysis->assignments.size();
  // At least one table column must come back in addition to the assigned values.
  if (rows->Columns().size() <= assigned)
    errors.RaiseOwn(kErrFeatureNotAvailable, kSourceConnection, "Spalten der Tabelle fehlen");
  const std::size_t width = rows->Columns().size() - assigned;
  change.columns = columnNames(*rows, width);
  std::vector<std::vector<Variant>> read = ReadAll(*rows);
  // The read cursor is released before the change runs on the same provider.
  rows.reset();
  if (verb == "DELETE") {
    change.kind = RowChange::Kind::Delete;
    change.before = std::move(read);
  } else {
    // The row as the statement leaves it: its columns with the assigned ones replaced.
    std::vector<std::size_t> setColumns;
    for (const sql::ChangeStatement::Assignment& a : analysis->assignments) {
      setColumns.push_back(ColumnIndex(change.columns, a.column));
      // An assigned column that is not among the table's columns raises kErrItemNotFound.
      if (setColumns.back() == width)
        errors.RaiseOwn(kErrItemNotFound, kSourceConnection, "Spalte '" + a.column + "'");
    }
    // Worked example: with columns id, Name, typ and SET typ = 5, a row reads [7, 'a', 1, 5] with
    // width 3 and setColumns {2}; before becomes [7, 'a', 1] and after becomes [7, 'a', 5].
    for (std::vector<Variant>& row : read) {
      std::vector<Variant> after(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width));
      for (std::size_t a = 0; a < assigned; ++a) after[setColumns[a]] = row[width + a];
      row.resize(width);
      change.before.push_back(std::move(row));
      change.after.push_back(std::move(after));
    }
    change.key = PrimaryKey(p, change.table, change.columns);
    // A key column that the statement assigns would differ between the before and after rows, so
    // such a key is replaced by all columns.
    for (std::size_t column : setColumns)
      if (std::find(change.key.begin(), change.key.end(), column) != change.key.end())
        change.key.clear();
    if (change.key.empty()) change.key = AllColumns(width);
  }
  recorder(change);
  // The statement must change exactly as many rows as were read beforehand; any other count raises
  // kErrRowNotLocated.
  const std::int64_t n = p.Execute(sql, params);
  const std::size_t expected = change.before.size();
  if (n != static_cast<std::int64_t>(expected))
    errors.RaiseOwn(kErrRowNotLocated, kSourceConnection,
                    "die Anweisung änderte " + std::to_string(n) +
                        " Zeilen, vorher gelesen wurden " + std::to_string(expected));
  return n;
}

namespace detail {

// Tables are matched in any case and kept in first-seen order under their first spelling, with one
// running total per kind.
void ChangeCounter::Add(std::string_view table, Kind kind, std::int64_t rows) {
  auto it = std::find_if(tables_.begin(), tables_.end(), [&](const TableChanges& t) {
    return sqlite::CompareNoCase(t.table, table) == 0;
  });
  if (it == tables_.end()) {
    tables_.push_back(TableChanges{std::string(table)});
    it = tables_.end() - 1;
  }
  switch (kind) {
    case Kind::Insert: it->inserted += rows; break;
    case Kind::Update: it->updated += rows; break;
    case Kind::Delete: it->deleted += rows; break;
  }
}

bool ChangeCounter::Has(std::string_view table) const {
  return std::any_of(tables_.begin(), tables_.end(), [&](const TableChanges& t) {
    return sqlite::CompareNoCase(t.table, table) == 0;
  });
}

// Hands over the counts and leaves the counter empty for the next round.
std::vector<TableChanges> ChangeCounter::Take() { return std::exchange(tables_, {}); }

}  // namespace detail

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

Connection::~Connection() = default;

Connection::Impl& Connection::impl() const { return *impl_; }

void Connection::Open(const std::string& connectionString, const std::string& user,
                      const std::string& password) {
  Impl& c = *impl_;
  c.errors.Clear();
  // Opening an open connection raises kErrObjectOpen; a resolve failure is raised again with its
  // own number, text and source.
  if (c.provider) c.errors.RaiseOwn(kErrObjectOpen, kSourceConnection);
  ConnectionTarget target;
  try {
    target = ResolveConnection(connectionString, user, password);
  } catch (const runtime::AppError& e) {
    c.errors.Raise(ErrorInfo{e.number, e.description, e.source, {}, 0});
  }
  Open(target);
}

void Connection::Open(const ConnectionTarget& target) {
  Impl& c = *impl_;
  c.errors.Clear();
  if (c.provider) c.errors.RaiseOwn(kErrObjectOpen, kSourceConnection);
  // The resolved engine picks the provider, and the target, name and level are stored only after
  // that call returns.
  c.provider = target.engine == Engine::SQLiteFile ? detail::OpenSqlite(target, c.errors)
                                                   : detail::OpenOdbc(target, c.errors);
  c.target = target;
  // The ODBC string is kept only in Impl and cleared from the stored target that Target() returns;
  // OpenLike takes it back from there.
  c.odbcString = target.odbcString;
  c.target.odbcString.clear();
  c.target.dbmsName = c.provider->DbmsName();
  c.transactionLevel = 0;
  // While a change count runs, statements are counted here only when the new provider declines to
  // count for itself.
  if (c.changes) c.countStatements = !c.provider->CountChanges(c.changes.get());
}

void Connection::OpenLike(const Connection& other) {
  const Impl& o = *other.impl_;
  impl_->errors.Clear();
  // The other connection must be open; its target, together with the kept ODBC string, opens a
  // second provider on the same database.
  if (!o.provider) impl_->errors.RaiseOwn(kErrObjectClosed, kSourceConnection);
  ConnectionTarget target = o.target;
  target.odbcString = o.odbcString;
  Open(target);
}

void Connection::Close() {
  Impl& c = *impl_;
  c.errors.Clear();
  // Closing a closed connection does nothing and raises nothing.
  if (!c.provider) return;
  c.odbcString.clear();
  // Every recordset of this connection that is still open drops any pending edit and is closed;
  // expired ones are skipped.
  for (const std::weak_ptr<Recordset>& w : c.recordsets)
    if (std::shared_ptr<Recordset> rs = w.lock(); rs && rs->State() != adStateClosed) {
      rs->CancelUpdate();
      rs->Close();
    }
  c.recordsets.clear();
  // The provider goes whatever happens below: a failing rollback is reported, and the
  // connection is closed all the same.
  std::unique_ptr<detail::Provider> provider = std::move(c.provider);
  // The provider stops feeding the counter, but the counter stays, so a later Open attaches it
  // again.
  if (c.changes) provider->CountChanges(nullptr);
  if (c.transactionLevel > 0) {
    c.transactionLevel = 0;
    // The level is zeroed before the rollback, so the connection ends with no transaction even if
    // the rollback raises.
    provider->Rollback(1);
  }
}

int Connection::State() const { return impl_->provider ? adStateOpen : adStateClosed; }

const std::string& Connection::ConnectionString() const { return impl_->target.shownString; }

const ConnectionTarget& Connection::Target() const { return impl_->target; }

std::string Connection::Version() const { return "2.8"; }

// Returns the live provider's name when open, and otherwise the provider named in the target.
std::string Connection::Provider() const {
  if (impl_->provider) return impl_->provider->Name();
  return impl_->target.provider;
}

void Connection::SetCursorLocation(CursorLocation where) { impl_->location = where; }

CursorLocation Connection::GetCursorLocation() const { return impl_->location; }

std::int64_t Connection::Execute(const std::string& sql) {
  impl_->errors.Clear();
  return impl_->Execute(kSourceConnection, sql, nullptr);
}

std::int64_t Connection::Execute(const std::string& sql,
                                 const std::vector<runtime::Variant>& params) {
  impl_->errors.Clear();
  return impl_->Execute(kSourceConnection, sql, &params);
}

std::shared_ptr<Recordset> Connection::OpenRecordset(const std::string& sql, CursorType cursor,
                                                     LockType lock) {
  // Anything other than a forward-only, read-only, server-side cursor is materialised; a client
  // cursor location alone, for example, forces a static recordset.
  bool writable = lock != LockType::ReadOnly;
  return OpenRows(
      sql,
      impl_->location == CursorLocation::Client || cursor != CursorType::ForwardOnly || writable,
      writable);
}

std::shared_ptr<Recordset> Connection::OpenForwardOnly(const std::string& sql) {
  return OpenRows(sql, false, false);
}

std::shared_ptr<Recordset> Connection::OpenRows(const std::string& sql, bool materialise,
                                                bool writable) {
  Impl& c = *impl_;
  c.errors.Clear();
  detail::Provider& p = c.Require(kSourceRecordset);
  // Recordsets keep the connection alive, so a shared_ptr must already hold it; otherwise the call
  // raises kErrIllegalOperation.
  std::shared_ptr<Connection> self = weak_from_this().lock();
  if (!self)
    c.errors.RaiseOwn(kErrIllegalOperation, kSourceConnection,
                      "die Verbindung muss mit std::make_shared angelegt sein");
  detail::RecordsetMode mode =
      materialise ? detail::RecordsetMode::Static : detail::RecordsetMode::ForwardOnly;
  detail::UpdatePlan plan;
  // Writable rows come with an update plan that the provider fills; read-only static rows are read
  // whole, and forward-only rows stream.
  std::unique_ptr<detail::Cursor> rows = writable      ? p.QueryUpdatable(sql, plan)
                                         : materialise ? p.QueryWhole(sql, nullptr)
                                                       : p.Query(sql, nullptr);
  return detail::MakeRecordset(std::move(self), std::move(rows), mode, std::move(plan), writable);
}

void Connection::BeginTrans() {
  Impl& c = *impl_;
  c.errors.Clear();
  // Begin gets the new level, which is 1 on the first call, and the count rises only if Begin
  // returns.
  c.Require(kSourceConnection).Begin(c.transactionLevel + 1);
  ++c.transactionLevel;
}

void Connection::CommitTrans() {
  Impl& c = *impl_;
  c.errors.Clear();
  detail::Provider& p = c.Require(kSourceConnection);
  if (c.transactionLevel == 0) c.errors.RaiseOwn(kErrNoTransaction, p.Name());
  // The level drops only after the commit returns, so a commit that raises leaves it unchanged.
  p.Commit(c.transactionLevel);
  --c.transactionLevel;
}

void Connection::RollbackTrans() {
  Impl& c = *impl_;
  c.errors.Clear();
  detail::Provider& p = c.Require(kSourceConnection);
  if (c.transactionLevel == 0) c.errors.RaiseOwn(kErrNoTransaction, p.Name());
  // A transaction whose rollback fails is gone all the same (the engine ended it, or it is left
  // for the engine's recovery): the level goes down either way, so that the next BeginTrans
  // starts a transaction and not a nested one.
  const int level = c.transactionLevel--;
  p.Rollback(level);
}

int Connection::TransactionLevel() const { return impl_->transactionLevel; }

void Connection::BeginChangeCount() {
  Impl& c = *impl_;
  // Starting again while a count runs discards the counts so far and keeps the counter.
  if (c.changes) {
    c.changes->Take();
    return;
  }
  c.changes = std::make_unique<detail::ChangeCounter>();
  // On a closed connection, statements are counted here until an Open lets the provider decide.
  c.countStatements = !c.provider || !c.provider->CountChanges(c.changes.get());
}

std::vector<TableChanges> Connection::EndChangeCount() {
  Impl& c = *impl_;
  if (!c.changes) return {};
  // The provider is detached first, ending its counting before the counts are taken.
  if (c.provider) c.provider->CountChanges(nullptr);
  std::vector<TableChanges> counts = c.changes->Take();
  c.changes.reset();
  c.countStatements = false;
  return counts;
}

// An empty recorder turns recording off, because Execute tests it before choosing ExecuteRecorded.
void Connection::RecordChanges(ChangeRecorder recorder) { impl_->recorder = std::move(recorder); }

const std::vector<ErrorInfo>& Connection::Errors() const { return impl_->errors.Errors(); }

std::shared_ptr<Recordset> Connection::OpenSchema(
    Schema schema, const std::vector<runtime::Variant>& restrictions) {
  Impl& c = *impl_;
  c.errors.Clear();
  detail::Provider& p = c.Require(kSourceConnection);
  std::shared_ptr<Connection> self = weak_from_this().lock();
  if (!self)
    c.errors.RaiseOwn(kErrIllegalOperation, kSourceConnection,
                      "die Verbindung muss mit std::make_shared angelegt sein");
  std::vector<detail::ColumnInfo> cols;
  std::vector<std::vector<Variant>> rows;
  // An absent restriction matches everything; otherwise names compare in any case.
  auto matches = [](const std::optional<std::string>& want, const std::string& have) {
    return !want || sqlite::CompareNoCase(*want, have) == 0;
  };
  // r3 to r5 are entries 2 to 4. Tables filter by table name and type, Columns by table and column
  // name, and Indexes by index name (r3) and table (r5).
  std::optional<std::string> r3, r4, r5;
  try {
    r3 = Restriction(restrictions, 2);
    r4 = Restriction(restrictions, 3);
    r5 = Restriction(restrictions, 4);
  } catch (const runtime::AppError& e) {
    c.errors.Raise(ErrorInfo{e.number, e.description, kSourceConnection, {}, 0});
  }
  switch (schema) {
    case Schema::Tables: {
      for (const char* n :
           {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "DESCRIPTION"})
        cols.push_back(SchemaColumnInfo(n, adVarWChar));
      for (const detail::SchemaTable& t : p.Tables(r3))
        if (matches(r4, t.type))
          rows.push_back({Variant::Null(), Variant::Null(), Variant(t.name), Variant(t.type),
                          Variant::Null()});
      break;
    }
    case Schema::Columns: {
      cols = {SchemaColumnInfo("TABLE_CATALOG", adVarWChar),
              SchemaColumnInfo("TABLE_SCHEMA", adVarWChar),
              SchemaColumnInfo("TABLE_NAME", adVarWChar),
              SchemaColumnInfo("COLUMN_NAME", adVarWChar),
              SchemaColumnInfo("ORDINAL_POSITION", adInteger),
              SchemaColumnInfo("COLUMN_HASDEFAULT", adBoolean),
              SchemaColumnInfo("COLUMN_DEFAULT", adVarWChar),
              SchemaColumnInfo("IS_NULLABLE", adBoolean),
              SchemaColumnInfo("DATA_TYPE", adInteger),
              SchemaColumnInfo("CHARACTER_MAXIMUM_LENGTH", adInteger)};
      // Only the table name goes to the provider; the column-name filter is applied here, and
      // COLUMN_HASDEFAULT is true exactly when the default is not Null.
      for (const detail::SchemaColumn& col : p.Columns(r3))
        if (matches(r4, col.name))
          rows.push_back({Variant::Null(), Variant::Null(), Variant(col.table), Variant(col.name),
                          Variant(col.ordinal), Variant(!col.defaultValue.IsNull()),
                          col.defaultValue, Variant(col.nullable),
                          Variant(static_cast<std::int32_t>(col.schemaType)),
                          TextOrNull(col.maxLength)});
      break;
    }
    case Schema::Indexes: {
      cols = {SchemaColumnInfo("TABLE_CATALOG", adVarWChar),
              SchemaColumnInfo("TABLE_SCHEMA", adVarWChar),
              SchemaColumnInfo("TABLE_NAME", adVarWChar),
              SchemaColumnInfo("INDEX_CATALOG", adVarWChar),
              SchemaColumnInfo("INDEX_SCHEMA", adVarWChar),
              SchemaColumnInfo("INDEX_NAME", adVarWChar),
              SchemaColumnInfo("PRIMARY_KEY", adBoolean),
              SchemaColumnInfo("UNIQUE", adBoolean),
              SchemaColumnInfo("ORDINAL_POSITION", adInteger),
              SchemaColumnInfo("COLUMN_NAME", adVarWChar)};
      for (const detail::SchemaIndexColumn& ix : p.Indexes(r5))
        if (matches(r3, ix.index))
          rows.push_back({Variant::Null(), Variant::Null(), Variant(ix.table), Variant::Null(),
                          Variant::Null(), Variant(ix.index), Variant(ix.primaryKey),
                          Variant(ix.unique), Variant(ix.ordinal), Variant(ix.column)});
      break;
    }
    // Any other schema raises kErrFeatureNotAvailable, naming the schema's number.
    default:
      c.errors.RaiseOwn(kErrFeatureNotAvailable, p.Name(),
                        "Schema " + std::to_string(static_cast<int>(schema)));
  }
  // Schema results are read-only and static, held in memory apart from the provider.
  auto cursor = std::make_unique<detail::MemoryCursor>(std::move(cols), std::move(rows));
  return detail::MakeRecordset(std::move(self), std::move(cursor), detail::RecordsetMode::Static,
                               {}, false);
}

}  // namespace db
