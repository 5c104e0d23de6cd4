#pragma once
// The ADO-shaped data layer: Connection, Recordset, Field, schema rowsets and the catalogue
// properties the database tools use. Providers: "Microsoft.Jet.OLEDB.4.0" (the file database,
// served by SQLite) and "SQLOLEDB"/"MSDASQL" (served through unixODBC).
//
// Every engine failure becomes a runtime::AppError and fills the connection's Errors().
// Objects are handed around as shared_ptr: a Recordset keeps its Connection alive, and the
// error manager can be given either as a runtime::Object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/connection_target.h"
#include "runtime/variant.h"

namespace db {

// Connection and recordset state bits, numbered as ADO numbers them.
enum ObjectState : int {
  adStateClosed = 0,
  adStateOpen = 1,
  adStateConnecting = 2,
  adStateExecuting = 4,
  adStateFetching = 8,
};

enum class CursorType : int { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };
enum class LockType : int { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };
enum class CursorLocation : int { Server = 2, Client = 3 };

// ADO data type numbers.
enum DataType : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adLongVarBinary = 205,
};

// Schema rowsets (numbers as ADO's SchemaEnum).
enum class Schema : int { Columns = 4, Indexes = 12, Tables = 20 };

// Name of the layer's own table inside an SQLite file that keeps the Jet column properties
// "Jet OLEDB:Allow Zero Length" and "Description":
//   CREATE TABLE kalivo_column_properties(tname TEXT NOT NULL, cname TEXT NOT NULL,
//     allow_zero_length INTEGER NOT NULL DEFAULT 0, description TEXT NOT NULL DEFAULT '',
//     PRIMARY KEY(tname, cname))
// Names are matched ignoring case. A file without the table reads as Allow Zero Length False
// and an empty Description; writing a property creates it.
inline constexpr const char* kColumnPropertiesTable = "kalivo_column_properties";

// One entry of the connection's error collection.
struct ErrorInfo {
  std::int32_t number = 0;
  std::string description;
  std::string source;
  std::string sqlState;
  std::int32_t nativeError = 0;
};

// Rows one table gained, lost or had changed while a change count was open.
struct TableChanges {
  std::string table;
  std::int64_t deleted = 0;
  std::int64_t inserted = 0;
  std::int64_t updated = 0;
};

// Rows that one statement of the connection is about to change or delete, or has just
// inserted, while a recorder is set (Connection::RecordChanges).
struct RowChange {
  enum class Kind { Insert, Update, Delete };
  Kind kind = Kind::Update;
  std::string table;                 // as the database names it
  std::vector<std::string> columns;  // every column of the table, as the database names them
  // Update, Delete: the rows as they are before the statement; Insert: empty.
  std::vector<std::vector<runtime::Variant>> before;
  // Update: the same rows as the statement leaves them; Insert: the rows inserted; Delete: empty.
  std::vector<std::vector<runtime::Variant>> after;
  // Update, Insert: the columns (indexes into `columns`) whose values in `after` find each row
  // again: the primary key, or every column where the table has none or the statement sets a
  // column of the key.
  std::vector<std::size_t> key;
};

class Recordset;
namespace detail {
struct RecordState;
struct FieldBinder;
}  // namespace detail

// A connection and the objects opened on it are used by one thread at a time.
class Connection : public runtime::Object, public std::enable_shared_from_this<Connection> {
 public:
  // Create with std::make_shared: recordsets keep their connection alive.
  Connection();
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string TypeName() const override { return "Connection"; }

  // Keys case-insensitive, values optionally quoted with " or '. A plain file path means the
  // "Microsoft.Jet.OLEDB.4.0" provider with that file as "Data Source".
  void Open(const std::string& connectionString, const std::string& user = {},
            const std::string& password = {});
  // Opens a target that db::ResolveConnection or db::FileDatabaseTarget made (DbLocator hands
  // one out); the user name and password are already inside it.
  void Open(const ConnectionTarget& target);
  // Opens this connection to the database `other` is open on, as `other` was opened (with the
  // password it was given, which `other` keeps to itself for this): a second session beside the
  // first, e.g. for work that runs at the same time on a server. Error 3704 when `other` is
  // closed.
  void OpenLike(const Connection& other);
  void Close();  // no error when already closed
  int State() const;
  const std::string& ConnectionString() const;
  // What the latest Open reached: engine, provider, file, database system (see
  // connection_target.h). Before the first Open a default target with empty texts.
  const ConnectionTarget& Target() const;
  std::string Version() const;   // the ADO version text the tools report ("2.8")
  std::string Provider() const;  // provider name of the open connection
  void SetCursorLocation(CursorLocation where);
  CursorLocation GetCursorLocation() const;

  // Runs a statement that returns no rows; returns the number of records affected.
  std::int64_t Execute(const std::string& sql);
  // Same with positional parameters for each "?" in the statement.
  std::int64_t Execute(const std::string& sql, const std::vector<runtime::Variant>& params);

  // Opens a recordset on a statement (Recordset.Open with this connection).
  std::shared_ptr<Recordset> OpenRecordset(const std::string& sql,
                                           CursorType cursor = CursorType::ForwardOnly,
                                           LockType lock = LockType::ReadOnly);

  // Opens a read-only recordset that steps the engine's statement row by row whatever the
  // cursor location, holding only the current row: forward-only (RecordCount -1; MoveFirst
  // after a move, MovePrevious and MoveLast raise "cannot fetch backwards"). For reading a large
  // result once. Other statements may run on the connection while it is open; rows they change in
  // the table being read may or may not be seen, so changes wait until the reading is done.
  std::shared_ptr<Recordset> OpenForwardOnly(const std::string& sql);

  void BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  // Depth of the open transactions (0: none).
  int TransactionLevel() const;

  // Counts the rows that statements of this connection insert, update and delete, per table of
  // the database, from BeginChangeCount until EndChangeCount (which returns the counts, tables in
  // the order of their first change, and stops counting). Recordset updates and deletes count
  // too. The file database counts in the engine (rows changed by any statement, also by a
  // DELETE without WHERE, and the engine's own sqlite_sequence where a
  // counter's seed changes, but not the engine's temporary tables); other providers count what
  // their INSERT, UPDATE and DELETE statements report as affected. Beginning again starts anew.
  void BeginChangeCount();
  std::vector<TableChanges> EndChangeCount();

  // Hands every INSERT, UPDATE and DELETE of this connection (recordset updates and deletes
  // included) to `recorder`: an UPDATE or DELETE with the rows it will change, read before it
  // runs, an INSERT with the rows it inserted. A recorder that throws stops the statement before
  // it changes anything (an INSERT: after it ran, inside the caller's transaction). Statements
  // whose rows cannot be read fail with error 3251 and change nothing: an UPDATE or DELETE with
  // a join, a FROM list, ORDER BY or LIMIT, and any INSERT where the engine cannot return the
  // inserted rows (SQL Server). An UPDATE or DELETE that changes another number of rows than
  // were read (another connection changed them in between) fails after it ran; the caller must
  // roll its transaction back. An empty recorder stops recording.
  using ChangeRecorder = std::function<void(const RowChange&)>;
  void RecordChanges(ChangeRecorder recorder);

  // Errors of the last failing call; emptied when the next call starts.
  const std::vector<ErrorInfo>& Errors() const;

  // Schema rowsets. Restrictions in ADO order (catalog, schema, name, ...): empty Variants mean
  // "any". Tables: TABLE_NAME, TABLE_TYPE (restriction 3 = name, 4 = type "TABLE").
  // Columns: TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE,
  // ORDINAL_POSITION (restriction 3 = table, 4 = column). Indexes: TABLE_NAME, INDEX_NAME,
  // COLUMN_NAME, PRIMARY_KEY (restriction 3 = index, 5 = table).
  std::shared_ptr<Recordset> OpenSchema(Schema schema,
                                        const std::vector<runtime::Variant>& restrictions = {});

  // Implementation detail shared with Recordset and Catalog.
  struct Impl;
  Impl& impl() const;

 private:
  // Opens a recordset that holds every row (`materialise`) or steps the statement.
  std::shared_ptr<Recordset> OpenRows(const std::string& sql, bool materialise, bool writable);

  std::unique_ptr<Impl> impl_;
};

class Field {
 public:
  const std::string& Name() const { return name_; }
  int Type() const { return type_; }  // DataType
  std::int64_t DefinedSize() const { return definedSize_; }
  // The value in the current row. Error 3021 when the recordset has no current row (EOF, BOF
  // or a deleted row), 3704 when it is closed.
  const runtime::Variant& Value() const;

 private:
  friend class Recordset;
  friend struct detail::FieldBinder;
  std::string name_;
  int type_ = adEmpty;
  std::int64_t definedSize_ = 0;
  runtime::Variant value_;
  const runtime::Variant* row_ = nullptr;       // the cell of the current row
  const detail::RecordState* state_ = nullptr;  // owned by the recordset
};

class Recordset : public runtime::Object {
 public:
  ~Recordset() override;
  std::string TypeName() const override { return "Recordset"; }

  bool IsEOF() const;
  bool IsBOF() const;
  void MoveNext();
  void MoveFirst();     // error on a forward-only recordset that has moved
  void MoveLast();      // static and updatable recordsets
  void MovePrevious();  // static and updatable recordsets
  // Exact count for static/updatable recordsets; -1 for forward-only ones.
  std::int64_t RecordCount() const;

  int FieldCount() const;
  const Field& Fields(int index) const;                // error 3265 when out of range
  const Field& Fields(const std::string& name) const;  // case-insensitive; error 3265 when missing
  const Field& Fields(const char* name) const;
  const runtime::Variant& operator[](const std::string& name) const { return Fields(name).Value(); }

  // Updatable recordsets (LockType::Optimistic on a statement that reads one table).
  void SetValue(const std::string& name, runtime::Variant value);
  void Update();        // writes changed fields of the current row
  void CancelUpdate();  // drops changes not yet written
  void Delete();        // deletes the current row (only that row, even among exact duplicates)

  void Close();
  int State() const;
  std::shared_ptr<Connection> ActiveConnection() const;
  // Detaches the recordset from its connection (the error manager's ReleaseObjects does so).
  void DetachConnection();

  struct Impl;
  explicit Recordset(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// A column as the catalogue lists it.
struct CatalogColumn {
  std::string name;
  int type = adEmpty;  // DataType
  std::int64_t definedSize = 0;
};

// The part of the ADO extensions catalogue the tools use: tables, columns, and the column
// properties "Autoincrement", "Seed", "Jet OLEDB:Allow Zero Length" and "Description".
class Catalog {
 public:
  explicit Catalog(std::shared_ptr<Connection> connection);
  // Creates a new, empty file database for the "Microsoft.Jet.OLEDB.4.0" provider (connection
  // string or plain path). Error when the file exists already; opening never creates files.
  static void Create(const std::string& connectionString);
  std::vector<std::string> Tables() const;  // user tables only
  std::vector<CatalogColumn> Columns(const std::string& table) const;
  runtime::Variant GetColumnProperty(const std::string& table, const std::string& column,
                                     const std::string& property) const;
  void SetColumnProperty(const std::string& table, const std::string& column,
                         const std::string& property, const runtime::Variant& value);

 private:
  std::shared_ptr<Connection> cn_;
};

}  // namespace db
