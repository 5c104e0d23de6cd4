#pragma once
// The seam between the ADO-shaped objects and the engines behind them. A provider runs
// statements and streams result sets through a Cursor; the objects above keep the ADO semantics
// (positions, updates, error collection) for every provider alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ado.h"
#include "db/column_types.h"
#include "db/errors.h"
#include "db/statement_observer.h"
#include "runtime/variant.h"

namespace db::detail {

struct ColumnInfo {
  std::string name;
  int type = adEmpty;  // field type; for ValueKind::Storage it follows the values read
  std::int64_t definedSize = 0;
  ValueKind kind = ValueKind::Storage;
  std::string baseColumn;  // column of the base table; empty for computed columns
};

// A result set as the engine streams it: Next moves to the following row (false after the
// last); ReadRow writes the current row into `row` (one Variant per column), reusing the
// storage the Variants already hold. Failures are raised through the connection's ErrorSink.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual const std::vector<ColumnInfo>& Columns() const = 0;
  virtual bool Next() = 0;
  virtual void ReadRow(std::vector<runtime::Variant>& row) = 0;
  // Whether ReadCell may read single cells of the current row, in any order and more than once
  // (then a forward-only recordset reads a cell only when a field asks for it).
  virtual bool ReadsSingleCells() const { return false; }
  virtual void ReadCell(int /*column*/, runtime::Variant& /*cell*/) {}
};

// Rows held in memory (schema rowsets).
class MemoryCursor : public Cursor {
 public:
  MemoryCursor(std::vector<ColumnInfo> columns, std::vector<std::vector<runtime::Variant>> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}
  const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool Next() override { return ++pos_ < rows_.size(); }
  void ReadRow(std::vector<runtime::Variant>& row) override { row = rows_[pos_]; }

 private:
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<runtime::Variant>> rows_;
  size_t pos_ = static_cast<size_t>(-1);
};

// How the rows of an updatable result set are found again: the table, and the columns of the
// cursor that identify a row. `hidden` leading cursor columns are not shown as fields.
struct UpdatePlan {
  std::string table;  // empty: the statement cannot be updated
  int hidden = 0;
  std::vector<int> keyColumns;  // cursor column numbers
  bool keyIsUnique = true;      // false: all columns are the key; check that one row matches
};

struct SchemaTable {
  std::string name;
  std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE"
};

struct SchemaColumn {
  std::string table;
  std::string name;
  std::int32_t ordinal = 0;  // 1-based
  bool nullable = true;
  int schemaType = 0;
  std::optional<std::int64_t> maxLength;
  int catalogType = 0;
  std::int64_t definedSize = 0;
  runtime::Variant defaultValue = runtime::Variant::Null();
};

struct SchemaIndexColumn {
  std::string table;
  std::string index;
  std::string column;
  std::int32_t ordinal = 0;  // 1-based position of the column in the index
  bool primaryKey = false;
  bool unique = false;
};

// Change counts per table, kept in the order of the first change; names compared ignoring
// case.
class ChangeCounter {
 public:
  enum class Kind { Insert, Update, Delete };
  void Add(std::string_view table, Kind kind, std::int64_t rows);
  // Whether `table` has a count already (names compared ignoring case).
  bool Has(std::string_view table) const;
  std::vector<TableChanges> Take();

 private:
  std::vector<TableChanges> tables_;
};

class Provider {
 public:
  virtual ~Provider() = default;
  // The provider name, also the source of its errors.
  virtual const std::string& Name() const = 0;
  // The database system (ConnectionTarget::dbmsName).
  virtual std::string DbmsName() const = 0;

  virtual std::int64_t Execute(const std::string& sql,
                               const std::vector<runtime::Variant>* params) = 0;
  virtual std::unique_ptr<Cursor> Query(const std::string& sql,
                                        const std::vector<runtime::Variant>* params) = 0;
  // The same for a result the caller reads whole into memory at once (a materialised
  // recordset), which a provider may fetch in one piece instead of streaming it.
  virtual std::unique_ptr<Cursor> QueryWhole(const std::string& sql,
                                             const std::vector<runtime::Variant>* params) {
    return Query(sql, params);
  }
  // A result set whose rows can be changed; `plan.table` stays empty when they cannot.
  virtual std::unique_ptr<Cursor> QueryUpdatable(const std::string& sql, UpdatePlan& plan) = 0;

  // Points the engine's own change counting at `counter` (null: stop). Returns false when the
  // engine cannot count; the connection then counts the statements it runs.
  virtual bool CountChanges(ChangeCounter* /*counter*/) { return false; }

  virtual void Begin(int level) = 0;  // level of the new transaction, from 1
  virtual void Commit(int level) = 0;
  virtual void Rollback(int level) = 0;

  // Schema, optionally restricted to one table (names compared ignoring case).
  virtual std::vector<SchemaTable> Tables(const std::optional<std::string>& name) = 0;
  virtual std::vector<SchemaColumn> Columns(const std::optional<std::string>& table) = 0;
  virtual std::vector<SchemaIndexColumn> Indexes(const std::optional<std::string>& table) = 0;

  virtual std::string QuoteName(const std::string& name) const = 0;

  // Catalogue column properties; `table` and `column` name an existing column.
  virtual runtime::Variant GetColumnProperty(const std::string& table, const std::string& column,
                                             const std::string& property) = 0;
  virtual void SetColumnProperty(const std::string& table, const std::string& column,
                                 const std::string& property, const runtime::Variant& value) = 0;

  // See db::ObserveStatements; providers that cannot report statements return false.
  virtual bool ObserveStatements(StatementObserver /*observer*/) { return false; }
};

}  // namespace db::detail
