#pragma once
// Internal state of Connection and the hooks shared by Connection, Recordset and Catalog.

#include <memory>
#include <string>
#include <vector>

#include "db/ado.h"
#include "db/connection_target.h"
#include "db/errors.h"
#include "db/provider.h"

namespace db {

struct Connection::Impl {
  ErrorSink errors;
  std::unique_ptr<detail::Provider> provider;  // null while closed
  ConnectionTarget target;                     // of the latest Open, without odbcString
  std::string odbcString;  // of the open connection, for OpenLike; may hold the password
  CursorLocation location = CursorLocation::Server;
  int transactionLevel = 0;
  std::vector<std::weak_ptr<Recordset>> recordsets;  // closed together with the connection
  // Open change count: the counter, and whether the statements are counted here because the
  // provider cannot count itself.
  std::unique_ptr<detail::ChangeCounter> changes;
  bool countStatements = false;
  Connection::ChangeRecorder recorder;  // see Connection::RecordChanges

  // The open provider; error 3704 (source `source`) when the connection is closed.
  detail::Provider& Require(const char* source);
  // Runs a statement without rows on the open provider and counts its changes when a count is
  // open and the provider does not count itself.
  std::int64_t Execute(const char* source, const std::string& sql,
                       const std::vector<runtime::Variant>* params);
  // Runs a statement of a change for the recorder: reads the rows it changes, hands them over,
  // runs it.
  std::int64_t ExecuteRecorded(detail::Provider& p, const std::string& sql,
                               const std::vector<runtime::Variant>* params);
};

namespace detail {

// The cells of a current row that are read from the engine only when a field asks for them.
class PendingCells {
 public:
  virtual ~PendingCells() = default;
  // Makes `cell` (a cell of the current row) hold its value.
  virtual void Read(const runtime::Variant* cell) = 0;
};

// Position state of a recordset that its fields consult before handing out a value.
struct RecordState {
  enum Status : int { kCurrent = 0, kNoRecord = 1, kDeleted = 2, kClosed = 3 };
  int status = kClosed;
  ErrorSink* errors = nullptr;
  PendingCells* pending = nullptr;  // set while the current row has unread cells
};

struct FieldBinder {
  static void Bind(Field& field, const ColumnInfo& column, const runtime::Variant* cell,
                   const RecordState* state) {
    field.name_ = column.name;
    field.type_ = column.type;
    field.definedSize_ = column.definedSize;
    field.row_ = cell;
    field.state_ = state;
  }
  static void SetType(Field& field, int type) { field.type_ = type; }
  static void Point(Field& field, const runtime::Variant* cell) { field.row_ = cell; }
};

enum class RecordsetMode { ForwardOnly, Static };

// Wraps a provider's cursor into a Recordset of the given mode. A lock other than read-only makes
// it static; its rows can be changed when `plan.table` is set.
std::shared_ptr<Recordset> MakeRecordset(std::shared_ptr<Connection> cn,
                                         std::unique_ptr<Cursor> cursor, RecordsetMode mode,
                                         UpdatePlan plan, bool writableLock);

}  // namespace detail
}  // namespace db
