/*
 * Implements the recordset on top of a provider Cursor in one of two modes, chosen by
 * MakeRecordset. Forward-only mode keeps the engine's cursor and fetches one row at a time,
 * optionally reading single cells only when a field asks for them. Static mode reads every row
 * into a packed RowStore and moves a position over it. Each Field is bound to a slot of Impl::row
 * and to the shared RecordState, so Field::Value sees the recordset's status and, through the
 * pending pointer, starts lazy cell reads. SetValue converts a value and marks its field dirty;
 * Update, called directly or by BeforeMove on every move, writes the dirty fields with a WHERE
 * clause built from the row as it was stored.
 */
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "db/connection_impl.h"
#include "db/sqlite/functions.h"
#include "runtime/app_error.h"

namespace db {
namespace {

using runtime::Variant;
using VariantStorage = std::remove_cvref_t<decltype(std::declval<const Variant&>().Raw())>;

// The alternatives of the Variant in the order the row store writes their index.
static_assert(std::is_same_v<std::variant_alternative_t<0, VariantStorage>, runtime::EmptyValue>);
// Encode writes raw.index() straight into the kind byte and Load switches on it, so these asserts
// stop the build if the Variant's alternatives are ever reordered.
static_assert(std::is_same_v<std::variant_alternative_t<1, VariantStorage>, runtime::NullValue>);
static_assert(std::is_same_v<std::variant_alternative_t<2, VariantStorage>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<3, VariantStorage>, std::uint8_t>);
static_assert(std::is_same_v<std::variant_alternative_t<4, VariantStorage>, std::int16_t>);
static_assert(std::is_same_v<std::variant_alternative_t<5, VariantStorage>, std::int32_t>);
static_assert(std::is_same_v<std::variant_alternative_t<6, VariantStorage>, std::int64_t>);
static_assert(std::is_same_v<std::variant_alternative_t<7, VariantStorage>, float>);
static_assert(std::is_same_v<std::variant_alternative_t<8, VariantStorage>, double>);
static_assert(std::is_same_v<std::variant_alternative_t<9, VariantStorage>, runtime::Currency>);
static_assert(std::is_same_v<std::variant_alternative_t<10, VariantStorage>, runtime::DateValue>);
static_assert(std::is_same_v<std::variant_alternative_t<11, VariantStorage>, std::string>);

// Rows of a static recordset, packed: per cell one kind byte and the value's bytes. Keeps a
// client-side copy of a large table at a fraction of the size of Variant objects.
class RowStore {
 public:
  // One offset per appended row, so this is the row count, including rows later marked deleted by
  // the recordset.
  std::size_t Size() const { return offsets_.size(); }
  // shrink_to_fit hands the memory of a large materialised result back when the recordset closes,
  // not just its contents.
  void Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
  }
  void Append(const std::vector<Variant>& row) {
    offsets_.push_back(bytes_.size());
    Encode(row);
  }
  // The new encoding is appended and the offset is repointed at it; the old bytes stay in bytes_
  // until Clear, so every offset stays valid.
  void Replace(std::size_t index, const std::vector<Variant>& row) {
    offsets_[index] = bytes_.size();
    Encode(row);
  }
  // Decodes exactly row.size() cells, so the caller must pass a row sized to the stored column
  // count. Every caller uses a row sized from the cursor's columns.
  void Load(std::size_t index, std::vector<Variant>& row) const {
    const char* p = bytes_.data() + offsets_[index];
    for (Variant& v : row) {
      unsigned char kind = static_cast<unsigned char>(*p++);
      switch (kind) {
        case 0: v = Variant(); break;
        case 1: v = Variant::Null(); break;
        case 2: v = Variant(*p++ != 0); break;
        case 3: v = Variant(static_cast<std::uint8_t>(*p++)); break;
        case 4: v = Variant(Get<std::int16_t>(p)); break;
        case 5: v = Variant(Get<std::int32_t>(p)); break;
        case 6: v = Variant(Get<std::int64_t>(p)); break;
        case 7: v = Variant(Get<float>(p)); break;
        case 8: v = Variant(Get<double>(p)); break;
        case 9: v = Variant(runtime::Currency{Get<std::int64_t>(p)}); break;
        case 10: v = Variant::Date(Get<double>(p)); break;
        // Kind 11, a string: a 4-byte length and then the raw bytes. For example, "ab" takes 1 + 4
        // + 2 = 7 bytes in all.
        default: {
          std::uint32_t n = Get<std::uint32_t>(p);
          v.AssignText(std::string_view(p, n));
          p += n;
        }
      }
    }
  }

 private:
  // memcpy because the packed buffer gives no alignment; a plain reinterpret_cast read of an int64
  // could be misaligned.
  template <class T>
  static T Get(const char*& p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    p += sizeof x;
    return x;
  }
  // Copies the value's bytes in native byte order, so the store is only read back by the same
  // process.
  template <class T>
  void Put(const T& x) {
    const char* b = reinterpret_cast<const char*>(&x);
    bytes_.insert(bytes_.end(), b, b + sizeof x);
  }
  // Each cell is one kind byte plus its payload. For example, an int32 of 42 takes 5 bytes and
  // Null takes 1 byte, against a full Variant object per cell.
  void Encode(const std::vector<Variant>& row) {
    for (const Variant& v : row) {
      const VariantStorage& raw = v.Raw();
      std::size_t index = raw.index();
      if (index == 12) index = 1;  // objects are never cells of a result set
      bytes_.push_back(static_cast<char>(index));
      switch (index) {
        case 2: bytes_.push_back(std::get<bool>(raw) ? 1 : 0); break;
        case 3: bytes_.push_back(static_cast<char>(std::get<std::uint8_t>(raw))); break;
        case 4: Put(std::get<std::int16_t>(raw)); break;
        case 5: Put(std::get<std::int32_t>(raw)); break;
        case 6: Put(std::get<std::int64_t>(raw)); break;
        case 7: Put(std::get<float>(raw)); break;
        case 8: Put(std::get<double>(raw)); break;
        case 9: Put(std::get<runtime::Currency>(raw).scaled); break;
        case 10: Put(std::get<runtime::DateValue>(raw).serial); break;
        case 11: {
          const std::string& s = std::get<std::string>(raw);
          Put(static_cast<std::uint32_t>(s.size()));
          bytes_.insert(bytes_.end(), s.begin(), s.end());
          break;
        }
        // Empty and Null carry no payload beyond the kind byte.
        default: break;
      }
    }
  }

  std::vector<char> bytes_;
  std::vector<std::uint64_t> offsets_;
};

// Types that are not mapped here, Null among them, keep `current`. A NULL in a later row therefore
// does not wipe out a type learned from earlier rows.
int TypeOfValue(const Variant& v, int current) {
  switch (v.Type()) {
    case runtime::VarType::Long: return adInteger;
    case runtime::VarType::LongLong: return adBigInt;
    case runtime::VarType::Double: return adDouble;
    case runtime::VarType::String: return adVarWChar;
    default: return current;
  }
}

}  // namespace

struct Recordset::Impl : detail::PendingCells {
  std::shared_ptr<Connection> cn;
  bool detached = false;
  bool writableLock = false;
  detail::RecordState state;
  std::vector<detail::ColumnInfo> columns;  // every cursor column, hidden ones first
  std::vector<Field> fields;                // the visible columns
  std::vector<Variant> row;                 // the current row, every cursor column
  // The count of leading cursor columns that are kept in `row` for the key but have no Field.
  // Field f maps to row[hidden + f].
  int hidden = 0;
  // Indices of the fields whose type is learned from the values; TrackStorageTypes updates them
  // after every row load.
  std::vector<int> storageFields;
  bool forwardOnly = true;

  // Forward-only: the engine's cursor, read row by row. When the cursor reads single cells,
  // a cell of the current row is read when its field first asks (most checks look at a few
  // columns of most rows); `unread` marks the cells not read yet.
  std::unique_ptr<detail::Cursor> cursor;
  bool singleCells = false;
  std::vector<char> unread;
  // Set by the first MoveNext; from then on a forward-only MoveFirst can no longer be a no-op and
  // must raise.
  bool moved = false;
  bool atEnd = false;
  // Forward-only BOF: true only when the first Fetch already found no row.
  bool empty = false;

  // Static: every row in memory.
  RowStore store;
  // Deleted rows stay in the store and are only flagged here; Count subtracts deletedCount and the
  // Move methods skip flagged rows.
  std::vector<bool> deleted;
  std::int64_t deletedCount = 0;
  // Static position: -1 is before the first row and Size() is past the last row, and LoadCurrent
  // turns both into kNoRecord.
  std::int64_t pos = 0;

  // Updatable.
  detail::UpdatePlan plan;
  bool editing = false;
  // One flag per visible field, telling Update which columns go into its SET list.
  std::vector<bool> dirty;

  // mutable because the const FieldIndex advances it as a lookup hint; it changes no visible
  // state.
  mutable std::size_t nextLookup = 0;

  ErrorSink& errors() const { return cn->impl().errors; }

  void RequireOpen() const {
    if (state.status == detail::RecordState::kClosed)
      errors().RaiseOwn(kErrObjectClosed, kSourceRecordset);
  }

  // Storage fields get their type from the current cell, so a column without a declared type
  // reports the type of the row being shown.
  void TrackStorageTypes() {
    for (int f : storageFields) {
      Field& field = fields[static_cast<std::size_t>(f)];
      detail::FieldBinder::SetType(
          field, TypeOfValue(row[static_cast<std::size_t>(hidden + f)], field.Type()));
    }
  }

  std::int64_t Size() const { return static_cast<std::int64_t>(store.Size()); }
  std::int64_t Count() const { return Size() - deletedCount; }

  // Out-of-range positions are how EOF and BOF are represented in static mode, so this is a normal
  // outcome and not an error.
  void LoadCurrent() {
    if (pos < 0 || pos >= Size()) {
      state.status = detail::RecordState::kNoRecord;
      return;
    }
    store.Load(static_cast<std::size_t>(pos), row);
    TrackStorageTypes();
    state.status = deleted[static_cast<std::size_t>(pos)] ? detail::RecordState::kDeleted
                                                          : detail::RecordState::kCurrent;
  }

  // In static mode, a recordset whose rows are all deleted is EOF and BOF at once, whatever pos
  // holds.
  bool IsEOF() const { return forwardOnly ? atEnd : (pos >= Size() || Count() == 0); }
  bool IsBOF() const { return forwardOnly ? empty : (pos < 0 || Count() == 0); }

  // Any cursor failure is raised through the connection's ErrorSink, according to the Cursor
  // contract.
  void Fetch() {
    if (cursor->Next()) {
      // Every cell is marked unread. Storage fields are read at once because TrackStorageTypes
      // below needs their values.
      if (singleCells) {
        std::fill(unread.begin(), unread.end(), 1);
        state.pending = this;
        // The type of these fields follows their value.
        for (int f : storageFields) Read(&row[static_cast<std::size_t>(hidden + f)]);
      } else {
        cursor->ReadRow(row);
      }
      TrackStorageTypes();
      state.status = detail::RecordState::kCurrent;
    } else {
      // Clearing pending stops Field::Value from calling Read on a cursor that is released on the
      // next line.
      atEnd = true;
      state.pending = nullptr;
      cursor.reset();  // releases the engine's statement at once
      state.status = detail::RecordState::kNoRecord;
    }
  }

  // Works out the column from the cell's address within `row`. An index outside `unread`, which is
  // empty unless cells are read singly, or a cell already read, is left as it is; a cell is never
  // read twice per row.
  void Read(const Variant* cell) override {
    const auto i = static_cast<std::size_t>(cell - row.data());
    if (i >= unread.size() || !unread[i]) return;
    cursor->ReadCell(static_cast<int>(i), row[i]);
    unread[i] = 0;
  }

  // Names compare ignoring case; the exact spelling, the usual case, is checked first.
  static bool SameName(const std::string& field, std::string_view name) {
    // Names of different lengths cannot match even when case is ignored, so the memcmp and the
    // case-insensitive compare only run on equal lengths.
    if (field.size() != name.size()) return false;
    if (std::memcmp(field.data(), name.data(), name.size()) == 0) return true;
    return sqlite::CompareNoCase(field, name) == 0;
  }

  // Lookups by name usually walk the fields in the same order row after row, so the field
  // after the last one found is tried first.
  int FieldIndex(std::string_view name) const {
    // For example, with 3 fields and a hit on index 2, nextLookup wraps to 0, ready for the first
    // field of the next row.
    const std::size_t n = fields.size();
    if (nextLookup < n && SameName(fields[nextLookup].Name(), name)) {
      int hit = static_cast<int>(nextLookup);
      nextLookup = nextLookup + 1 == n ? 0 : nextLookup + 1;
      return hit;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (SameName(fields[i].Name(), name)) {
        nextLookup = i + 1 == n ? 0 : i + 1;
        return static_cast<int>(i);
      }
    // A name that is qualified in the result ("termine.nr") is found by its plain name when
    // that is unambiguous.
    int found = -1;
    // A match here needs a '.' just before the suffix. For fields "termine.nr" and "name", a
    // lookup of "nr" tests f[7] == '.' and compares "nr", so it returns 0. A second qualified
    // match returns -1. This path leaves nextLookup untouched.
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& f = fields[i].Name();
      if (f.size() > name.size() + 1 && f[f.size() - name.size() - 1] == '.' &&
          sqlite::CompareNoCase(std::string_view(f).substr(f.size() - name.size()), name) == 0) {
        if (found >= 0) return -1;
        found = static_cast<int>(i);
      }
    }
    return found;
  }

  // FieldIndex returns -1 for unknown and ambiguous names alike, and both are raised as item not
  // found.
  const Field& FieldByName(std::string_view name) const {
    RequireOpen();
    int i = FieldIndex(name);
    if (i < 0) errors().RaiseOwn(kErrItemNotFound, kSourceRecordset, "'" + std::string(name) + "'");
    return fields[static_cast<std::size_t>(i)];
  }

  // Three checks in turn: the lock type must allow writing, the query must have an update plan
  // with a table, and the recordset must not be detached from its connection.
  void RequireUpdatable() const {
    if (!writableLock)
      errors().Raise(
          ErrorInfo{kErrFeatureNotAvailable,
                    "Das aktuelle Recordset unterstützt keine Aktualisierung. Der gewählte "
                    "Sperrtyp lässt nur Lesen zu.",
                    kSourceRecordset,
                    {},
                    0});
    if (plan.table.empty())
      errors().Raise(ErrorInfo{platform::E_FAIL,
                               "Die Operation muss eine aktualisierbare Abfrage verwenden.",
                               kSourceRecordset, "HY000", 0});
    if (detached) errors().RaiseOwn(kErrInvalidConnection, kSourceRecordset);
  }

  void RequireCurrent() const {
    RequireOpen();
    if (state.status != detail::RecordState::kCurrent)
      errors().RaiseOwn(kErrNoCurrentRecord, kSourceRecordset);
  }

  // WHERE clause and its values that find the current row as it was read.
  std::string KeyCondition(detail::Provider& p, const std::vector<Variant>& original,
                           std::vector<Variant>& params) const {
    // For each key column the clause compares the base column with the value as read. NULL or
    // Empty becomes IS NULL with no parameter, because "= NULL" never matches under SQL rules.
    std::string where;
    for (int k : plan.keyColumns) {
      const detail::ColumnInfo& c = columns[static_cast<std::size_t>(k)];
      const Variant& v = original[static_cast<std::size_t>(k)];
      if (!where.empty()) where += " AND ";
      // The _rowid_ name is used exactly as written, while every other base column goes through
      // the provider's QuoteName.
      std::string name = c.baseColumn == "_rowid_" ? c.baseColumn : p.QuoteName(c.baseColumn);
      if (v.IsNull() || v.IsEmpty()) {
        where += name + " IS NULL";
      } else {
        where += name + " = ?";
        params.push_back(v);
      }
    }
    return where;
  }

  // Loads the stored row at pos, which still holds the values from before any SetValue, because
  // `row` itself carries the edits.
  std::vector<Variant> OriginalRow() const {
    std::vector<Variant> original(row.size());
    store.Load(static_cast<std::size_t>(pos), original);
    return original;
  }

  // Runs an UPDATE or DELETE of the current row: `where` finds the row with `keyValues`, which
  // follow `params` as the statement's last parameters. Without a unique key it first makes
  // sure that no other row matches, so that a change never reaches a second row.
  std::int64_t Change(detail::Provider& p, const std::string& sql, const std::string& where,
                      std::vector<Variant> params, const std::vector<Variant>& keyValues) {
    // The count uses the same WHERE clause and the same key values as the change, so it sees
    // exactly the rows the change would reach.
    if (!plan.keyIsUnique) {
      std::unique_ptr<detail::Cursor> c = p.Query(
          "SELECT COUNT(*) FROM " + p.QuoteName(plan.table) + " WHERE " + where, &keyValues);
      std::vector<Variant> one(c->Columns().size());
      std::int64_t matches = 0;
      if (c->Next()) {
        c->ReadRow(one);
        matches = one.front().ToLongLong();
      }
      if (matches > 1)
        errors().Raise(
            ErrorInfo{platform::E_FAIL,
                      "Die Schlüsselspalteninformationen sind unzureichend: Mehrere Zeilen "
                      "wären von der Änderung betroffen.",
                      kSourceRecordset, "HY000", 0});
    }
    // The key values come after the SET values, matching the order of the '?' placeholders in "SET
    // ... WHERE ...".
    params.insert(params.end(), keyValues.begin(), keyValues.end());
    return cn->impl().Execute(kSourceRecordset, sql, &params);
  }

  // An update plan or a writable lock forces static mode in MakeRecordset, so OriginalRow and
  // store.Replace always have a stored row at pos.
  void Update() {
    RequireOpen();
    if (!editing) return;
    RequireUpdatable();
    detail::Provider& p = cn->impl().Require(kSourceRecordset);
    std::vector<Variant> params;
    std::string set;
    // For example, if only the field "name" is dirty and the key is id = 7, the statement is
    // "UPDATE t SET name = ? WHERE id = ?" with parameters [new name, 7].
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (!dirty[f]) continue;
      if (!set.empty()) set += ", ";
      set += p.QuoteName(columns[static_cast<std::size_t>(hidden) + f].baseColumn) + " = ?";
      params.push_back(row[static_cast<std::size_t>(hidden) + f]);
    }
    std::vector<Variant> keyValues;
    std::string where = KeyCondition(p, OriginalRow(), keyValues);
    std::int64_t n =
        Change(p, "UPDATE " + p.QuoteName(plan.table) + " SET " + set + " WHERE " + where, where,
               params, keyValues);
    // The store is updated only after exactly one row was changed; on any other count the stored
    // row keeps its old values.
    if (n != 1) errors().RaiseOwn(kErrRowNotLocated, kSourceRecordset);
    store.Replace(static_cast<std::size_t>(pos), row);
    editing = false;
    dirty.assign(fields.size(), false);
  }

  void Delete() {
    RequireCurrent();
    RequireUpdatable();
    // A pending edit is dropped, not written, before the delete.
    if (editing) CancelUpdate();
    detail::Provider& p = cn->impl().Require(kSourceRecordset);
    std::vector<Variant> keyValues;
    std::string where = KeyCondition(p, OriginalRow(), keyValues);
    std::int64_t n = Change(p, "DELETE FROM " + p.QuoteName(plan.table) + " WHERE " + where, where,
                            {}, keyValues);
    if (n != 1) errors().RaiseOwn(kErrRowNotLocated, kSourceRecordset);
    // The row is only flagged as deleted: the position stays on it with status kDeleted until the
    // next move skips past it.
    deleted[static_cast<std::size_t>(pos)] = true;
    ++deletedCount;
    state.status = detail::RecordState::kDeleted;
  }

  void CancelUpdate() {
    if (!editing) return;
    editing = false;
    dirty.assign(fields.size(), false);
    // Reloads the row from the store, which undoes every SetValue since the last Update.
    LoadCurrent();
  }

  // Leaving a changed row writes it, as moving off an edited record does.
  void BeforeMove() {
    RequireOpen();
    errors().Clear();
    if (editing) Update();
  }
};

namespace detail {

// Picks forward-only mode only when asked for and when the result can be neither updated nor
// locked for writing; every other case is read whole into the store.
std::shared_ptr<Recordset> MakeRecordset(std::shared_ptr<Connection> cn,
                                         std::unique_ptr<Cursor> cursor, RecordsetMode mode,
                                         UpdatePlan plan, bool writableLock) {
  auto impl = std::make_unique<Recordset::Impl>();
  Recordset::Impl& r = *impl;
  r.cn = cn;
  r.writableLock = writableLock;
  r.state.errors = &cn->impl().errors;
  // Columns are copied before the cursor is moved or reset, because Field bindings and
  // KeyCondition use them for the recordset's whole life.
  r.columns = cursor->Columns();
  r.hidden = plan.hidden;
  r.plan = std::move(plan);
  // `row` is sized once and never resized afterwards, because the Fields hold pointers to its
  // elements.
  r.row.resize(r.columns.size());
  r.fields.resize(r.columns.size() - static_cast<std::size_t>(r.hidden));
  for (std::size_t f = 0; f < r.fields.size(); ++f) {
    const ColumnInfo& c = r.columns[static_cast<std::size_t>(r.hidden) + f];
    FieldBinder::Bind(r.fields[f], c, &r.row[static_cast<std::size_t>(r.hidden) + f], &r.state);
    // Columns without a declared type take their type from the values read.
    if (c.kind == ValueKind::Storage && c.type == adEmpty)
      r.storageFields.push_back(static_cast<int>(f));
  }
  r.dirty.assign(r.fields.size(), false);
  if (mode == RecordsetMode::ForwardOnly && r.plan.table.empty() && !writableLock) {
    r.forwardOnly = true;
    r.cursor = std::move(cursor);
    r.singleCells = r.cursor->ReadsSingleCells();
    // `unread` is filled with ones by each Fetch; zeros here only set its size.
    if (r.singleCells) r.unread.assign(r.row.size(), 0);
    r.Fetch();
    // Captured after the first Fetch: an empty result is both BOF and EOF in forward-only mode.
    r.empty = r.atEnd;
  } else {
    r.forwardOnly = false;
    while (cursor->Next()) {
      cursor->ReadRow(r.row);
      r.store.Append(r.row);
    }
    // Every row is in the store by this point, so the engine's statement is released at once.
    cursor.reset();
    r.deleted.assign(r.store.Size(), false);
    r.pos = 0;
    r.LoadCurrent();
  }
  auto rs = std::make_shared<Recordset>(std::move(impl));
  auto& list = cn->impl().recordsets;
  // Prunes the entries of recordsets already destroyed, so the connection's list does not grow
  // with every query.
  std::erase_if(list, [](const std::weak_ptr<Recordset>& w) { return w.expired(); });
  list.push_back(rs);
  return rs;
}

}  // namespace detail

// Reading a field needs a current record. The cell is read lazily through `pending` when the
// cursor supports single cells.
const runtime::Variant& Field::Value() const {
  if (state_ && state_->status != detail::RecordState::kCurrent) {
    std::int32_t number =
        state_->status == detail::RecordState::kClosed ? kErrObjectClosed : kErrNoCurrentRecord;
    if (state_->errors) state_->errors->RaiseOwn(number, kSourceField);
    // Thrown when no sink is attached or when the sink's RaiseOwn returns, so Value never hands
    // back the cell of a row that is not current.
    throw runtime::AppError(number, LayerErrorText(number), kSourceField);
  }
  // A field without a row slot returns its own stored value.
  if (!row_) return value_;
  if (state_ && state_->pending) state_->pending->Read(row_);
  return *row_;
}

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

bool Recordset::IsEOF() const {
  impl_->RequireOpen();
  return impl_->IsEOF();
}

bool Recordset::IsBOF() const {
  impl_->RequireOpen();
  return impl_->IsBOF();
}

void Recordset::MoveNext() {
  Impl& r = *impl_;
  r.BeforeMove();
  // Moving past EOF is an error, but landing on EOF is not: the move that runs off the last row
  // only sets kNoRecord.
  if (r.IsEOF()) r.errors().RaiseOwn(kErrNoCurrentRecord, kSourceRecordset);
  if (r.forwardOnly) {
    r.moved = true;
    r.Fetch();
    return;
  }
  // Skips rows marked deleted. For example, with deleted = [F, T, F] and pos = 0, pos goes to 1
  // and then stops at 2. If every later row is deleted, pos ends at Size(), which is EOF.
  do {
    ++r.pos;
  } while (r.pos < r.Size() && r.deleted[static_cast<std::size_t>(r.pos)]);
  r.LoadCurrent();
}

void Recordset::MovePrevious() {
  Impl& r = *impl_;
  r.BeforeMove();
  if (r.forwardOnly) r.errors().RaiseOwn(kErrCantFetchBackwards, kSourceRecordset);
  if (r.IsBOF()) r.errors().RaiseOwn(kErrNoCurrentRecord, kSourceRecordset);
  do {
    --r.pos;
  } while (r.pos >= 0 && r.deleted[static_cast<std::size_t>(r.pos)]);
  r.LoadCurrent();
}

void Recordset::MoveFirst() {
  Impl& r = *impl_;
  r.BeforeMove();
  if (r.forwardOnly) {
    // Before the first MoveNext the cursor already stands on the first row, so MoveFirst is then
    // allowed and does nothing.
    if (r.moved) r.errors().RaiseOwn(kErrCantFetchBackwards, kSourceRecordset);
    return;
  }
  // Count() > 0 guarantees that at least one row is not deleted, so the skip loop below stops
  // inside the store.
  if (r.Count() == 0) r.errors().RaiseOwn(kErrNoCurrentRecord, kSourceRecordset);
  r.pos = 0;
  while (r.deleted[static_cast<std::size_t>(r.pos)]) ++r.pos;
  r.LoadCurrent();
}

void Recordset::MoveLast() {
  Impl& r = *impl_;
  r.BeforeMove();
  if (r.forwardOnly) r.errors().RaiseOwn(kErrCantFetchBackwards, kSourceRecordset);
  if (r.Count() == 0) r.errors().RaiseOwn(kErrNoCurrentRecord, kSourceRecordset);
  r.pos = r.Size() - 1;
  while (r.deleted[static_cast<std::size_t>(r.pos)]) --r.pos;
  r.LoadCurrent();
}

std::int64_t Recordset::RecordCount() const {
  impl_->RequireOpen();
  // A forward-only recordset cannot know its row count without reading to the end, so it reports
  // -1.
  return impl_->forwardOnly ? -1 : impl_->Count();
}

int Recordset::FieldCount() const {
  impl_->RequireOpen();
  return static_cast<int>(impl_->fields.size());
}

const Field& Recordset::Fields(int index) const {
  impl_->RequireOpen();
  if (index < 0 || static_cast<std::size_t>(index) >= impl_->fields.size())
    impl_->errors().RaiseOwn(kErrItemNotFound, kSourceRecordset, "Index " + std::to_string(index));
  return impl_->fields[static_cast<std::size_t>(index)];
}

const Field& Recordset::Fields(const std::string& name) const { return impl_->FieldByName(name); }

const Field& Recordset::Fields(const char* name) const { return impl_->FieldByName(name); }

// Only changes `row` and marks the field dirty; the database is written by Update or by the next
// move.
void Recordset::SetValue(const std::string& name, runtime::Variant value) {
  Impl& r = *impl_;
  r.RequireCurrent();
  r.errors().Clear();
  r.RequireUpdatable();
  int f = r.FieldIndex(name);
  if (f < 0) r.errors().RaiseOwn(kErrItemNotFound, kSourceRecordset, "'" + name + "'");
  const detail::ColumnInfo& c = r.columns[static_cast<std::size_t>(r.hidden + f)];
  // Columns without a base column, such as computed ones, have nothing in the table to write back
  // to.
  if (c.baseColumn.empty())
    r.errors().RaiseOwn(kErrMultipleStep, kSourceField,
                        "das Feld '" + c.name + "' kann nicht geändert werden");
  Variant converted;
  try {
    if (value.IsNull() || value.IsEmpty()) {
      converted = Variant::Null();
    } else {
      switch (c.kind) {
        case detail::ValueKind::Text:
        case detail::ValueKind::Guid:
        case detail::ValueKind::Binary: converted = Variant(value.ToString()); break;
        case detail::ValueKind::Integer: converted = Variant(value.ToInteger()); break;
        case detail::ValueKind::Long: converted = Variant(value.ToLong()); break;
        case detail::ValueKind::BigInt: converted = Variant(value.ToLongLong()); break;
        // The range 0..255 is checked on the wider value before narrowing, so 300 raises an
        // overflow and is not truncated to a byte.
        case detail::ValueKind::Byte: {
          std::int32_t b = value.ToLong();
          if (b < 0 || b > 255) throw runtime::AppError(runtime::kErrOverflow);
          converted = Variant(static_cast<std::uint8_t>(b));
          break;
        }
        case detail::ValueKind::Single:
          converted = Variant(static_cast<float>(value.ToDouble()));
          break;
        case detail::ValueKind::Double: converted = Variant(value.ToDouble()); break;
        case detail::ValueKind::Currency: converted = Variant(value.ToCurrency()); break;
        case detail::ValueKind::Date: converted = Variant(value.ToDate()); break;
        case detail::ValueKind::Boolean: converted = Variant(value.ToBoolean()); break;
        case detail::ValueKind::Storage: converted = std::move(value); break;
      }
    }
  } catch (const runtime::AppError& e) {
    // Conversion errors are re-raised with the field as their source; the row and the dirty flags
    // stay unchanged.
    r.errors().Raise(ErrorInfo{e.number, e.description, kSourceField, {}, 0});
  }
  // The row index is hidden + f, since `row` starts with the hidden key columns.
  r.row[static_cast<std::size_t>(r.hidden + f)] = std::move(converted);
  r.dirty[static_cast<std::size_t>(f)] = true;
  r.editing = true;
}

void Recordset::Update() {
  // Update clears errors here, while the Impl form does not, because the Impl form also runs
  // inside BeforeMove after that has cleared them.
  impl_->errors().Clear();
  impl_->Update();
}

void Recordset::CancelUpdate() {
  impl_->RequireOpen();
  impl_->CancelUpdate();
}

void Recordset::Delete() {
  impl_->errors().Clear();
  impl_->Delete();
}

void Recordset::Close() {
  Impl& r = *impl_;
  if (r.state.status == detail::RecordState::kClosed) return;
  // An open edit must be saved or cancelled first, because Close would discard `row` changes
  // without a word.
  if (r.editing)
    r.errors().RaiseOwn(kErrIllegalOperation, kSourceRecordset,
                        "ungespeicherte Änderungen: erst Update oder CancelUpdate aufrufen");
  r.state.pending = nullptr;
  // Releases the engine cursor and the stored rows. The fields stay bound, but their status check
  // now raises object closed.
  r.cursor.reset();
  r.store.Clear();
  r.deleted.clear();
  r.state.status = detail::RecordState::kClosed;
}

int Recordset::State() const {
  return impl_->state.status == detail::RecordState::kClosed ? adStateClosed : adStateOpen;
}

std::shared_ptr<Connection> Recordset::ActiveConnection() const {
  return impl_->detached ? nullptr : impl_->cn;
}

// Afterwards ActiveConnection returns null and RequireUpdatable refuses changes, while reading and
// moving go on as before.
void Recordset::DetachConnection() { impl_->detached = true; }

}  // namespace db
