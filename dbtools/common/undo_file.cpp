/*
 * Builds an SQL script that puts back rows changed in a database, and collects those changes from
 * a connection. UndoRecording registers a callback on a db::Connection and keeps each reported
 * RowChange. WriteTo replays the kept changes newest first into an UndoFile. UndoFile turns each
 * change into one UPDATE, INSERT or DELETE line, checking names and quoting values through the
 * helpers here. Its constructor creates a new file under a numbered name and writes the head.
 * Commit syncs and closes the file, and the destructor deletes any file that was not committed.
 */
#include "dbtools/common/undo_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <type_traits>

#include "runtime/app_error.h"

namespace dbtools {

namespace {

// Every file failure here goes through this helper, so callers always see the path-file-access
// error number with the platform's text for the code appended.
[[noreturn]] void Fail(const std::string& what, long code) {
  throw runtime::AppError(runtime::kErrPathFileAccess,
                          what + ": " + platform::FileErrorText(code), "dbtools.UndoFile");
}

// Only ASCII letters, digits and '_' pass, and an empty name is refused; the position of a digit
// is not checked, so "1a" passes too.
bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

// Returns its argument unchanged so it can sit inside a string concatenation. Because it throws
// while the statement text is still being built, a bad name means nothing reaches Append.
const std::string& Name(const std::string& name) {
  if (!IsPlainName(name)) {
    throw runtime::AppError(runtime::kErrInvalidCall,
                            "Der Name '" + name + "' ist kein einfacher Tabellen- oder Spaltenname.",
                            "dbtools.UndoFile");
  }
  return name;
}

// Each single quote is doubled and every other byte is kept as it is: O'Brien becomes 'O''Brien'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// "a = 1 AND b = 'x'" (or with ", " between for SET); Null compares with IS NULL in a key.
std::string Assignments(const ColumnValues& columns, const char* separator, bool isKey) {
  std::string out;
  for (const auto& [column, value] : columns) {
    if (!out.empty()) out += separator;
    out += Name(column);
    // Reads as (isKey && IsNull) ? ... : ..., because && binds tighter than ?:. A Null key column
    // must use IS NULL, since "= NULL" matches no row; in a SET list, "= NULL" assigns Null.
    out += isKey && value.IsNull() ? " IS NULL" : " = " + UndoSqlLiteral(value);
  }
  return out;
}

// to_chars without a precision writes the shortest text that reads back as the same double, for
// example 12.5 as "12.5". If it reports an error, the literal is NULL.
std::string Decimal(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("NULL");
}

}  // namespace

std::string UndoSqlLiteral(const runtime::Variant& value) {
  using runtime::VarType;
  switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: return "NULL";
    case VarType::Boolean: return value.ToBoolean() ? "1" : "0";
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong: return std::to_string(value.ToLongLong());
    case VarType::Single:
    case VarType::Double: return Decimal(value.ToDouble());
    case VarType::Currency: {
      // Currency is a fixed-point integer scaled by 10000. For scaled = -1 the magnitude is 1, the
      // fraction "1" is padded to "0001", and the result is "-0.0001"; 70000 gives "7.0000".
      // Negating in unsigned arithmetic avoids overflow at the smallest int64.
      const std::int64_t scaled = value.ToCurrency().scaled;
      const std::uint64_t magnitude =
          scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
      std::string fraction = std::to_string(magnitude % 10000);
      fraction.insert(0, 4 - fraction.size(), '0');
      return (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
    }
    case VarType::Date:
      return Quoted(runtime::FormatDate(value.ToDate().serial, "yyyy-mm-dd hh:nn:ss"));
    case VarType::String: return Quoted(value.ToString());
    case VarType::Object: break;
  }
  throw runtime::AppError(runtime::kErrTypeMismatch);
}

// A '/' is added only when the folder is non-empty and lacks one. At kNow with stem Linkfix this
// gives Linkfix_Rueckgaengig_20240315_103005.sql, and n = 2 adds "_2" before ".sql".
std::string UndoFileName(const std::string& folder, const std::string& stem, double nowSerial,
                         int n) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += stem + "_Rueckgaengig_" + runtime::FormatDate(nowSerial, "yyyymmdd_hhnnss");
  if (n > 1) path += "_" + std::to_string(n);
  return path + ".sql";
}

UndoFile::UndoFile(platform::FileSystem& files, const std::string& folder, const std::string& stem,
                   double nowSerial, const std::string& heading, const std::string& database)
    : files_(files) {
  const std::string what = "Die Rückgängig-Datei kann im Ordner '" + folder + "' nicht angelegt werden";
  if (long rc = files_.CreateFolders(folder); rc != platform::ERROR_SUCCESS) Fail(what, rc);
  long rc = platform::ERROR_FILE_EXISTS;
  // CreateNew refuses an existing file with ERROR_FILE_EXISTS, and only that code moves the loop
  // on to the next suffix. Any other error, or the 100th taken name, ends the loop with that code.
  for (int n = 1; n <= 100 && rc == platform::ERROR_FILE_EXISTS; ++n) {
    path_ = UndoFileName(folder, stem, nowSerial, n);
    rc = files_.OpenForWriting(path_, platform::WriteMode::CreateNew, file_);
  }
  if (rc != platform::ERROR_SUCCESS) {
    path_.clear();
    Fail(what, rc);
  }
  // CR is dropped and every LF is followed by "-- ", so each line of the heading stays a comment:
  // "A\r\nB" becomes "-- A\n-- B".
  std::string head = "-- ";
  for (char c : heading) {
    if (c == '\r') continue;
    head += c;
    if (c == '\n') head += "-- ";
  }
  head += "\n-- Erstellt " + runtime::FormatDate(nowSerial, "dd.mm.yyyy hh:nn:ss") +
          ", Datenbank: " + database +
          "\n-- Dieses Skript stellt die geänderten Zeilen wieder her; es wird mit einem "
          "SQL-Werkzeug\n-- auf derselben Datenbank ausgeführt (z. B. isql DSN < DATEI).\n";
  Append(head);
}

// A Close error is ignored here. The file is deleted only when Commit did not finish and a path is
// still held; Discard clears the path, so the file is never removed twice.
UndoFile::~UndoFile() {
  if (file_) file_->Close();
  if (!committed_ && !path_.empty()) files_.RemoveFile(path_);
}

void UndoFile::Append(const std::string& text) {
  // After Commit or Discard, file_ is null, so any further Record call throws instead of writing.
  if (!file_) Fail("Die Rückgängig-Datei '" + path_ + "' ist bereits geschlossen",
                   platform::ERROR_WRITE_FAULT);
  if (long rc = file_->Append(text); rc != platform::ERROR_SUCCESS)
    Fail("Die Rückgängig-Datei '" + path_ + "' kann nicht geschrieben werden", rc);
}

void UndoFile::RecordUpdate(const std::string& table, const ColumnValues& key,
                            const ColumnValues& before) {
  // The whole statement is built before Append runs, and statements_ grows only after Append
  // succeeds, so the count matches the lines written.
  Append("UPDATE " + Name(table) + " SET " + Assignments(before, ", ", false) + " WHERE " +
         Assignments(key, " AND ", true) + ";\n");
  ++statements_;
}

void UndoFile::RecordDelete(const std::string& table, const ColumnValues& row) {
  std::string names, values;
  // Names and values are appended in the same loop, so the i-th value always belongs to the i-th
  // column.
  for (const auto& [column, value] : row) {
    if (!names.empty()) {
      names += ", ";
      values += ", ";
    }
    names += Name(column);
    values += UndoSqlLiteral(value);
  }
  Append("INSERT INTO " + Name(table) + " (" + names + ") VALUES (" + values + ");\n");
  ++statements_;
}

void UndoFile::RecordInsert(const std::string& table, const ColumnValues& key) {
  Append("DELETE FROM " + Name(table) + " WHERE " + Assignments(key, " AND ", true) + ";\n");
  ++statements_;
}

void UndoFile::Commit() {
  Append("-- " + std::to_string(statements_) + " Anweisung(en)\n");
  // The script must be on disk before the caller commits its own transaction. committed_ is set
  // only after Append, Sync and Close have all succeeded, so any failure leaves the file to be
  // deleted by the destructor.
  if (long rc = file_->Sync(); rc != platform::ERROR_SUCCESS)
    Fail("Die Rückgängig-Datei '" + path_ + "' kann nicht gesichert werden", rc);
  long rc = file_->Close();
  // The handle is dropped even when Close fails, so no later call writes through it.
  file_.reset();
  if (rc != platform::ERROR_SUCCESS)
    Fail("Die Rückgängig-Datei '" + path_ + "' kann nicht geschlossen werden", rc);
  committed_ = true;
}

void UndoFile::Discard() {
  if (file_) file_->Close();
  file_.reset();
  if (!path_.empty()) files_.RemoveFile(path_);
  path_.clear();
}

UndoRecording::UndoRecording(db::Connection& cn) : cn_(cn) {
  // A change with no rows on either side is not kept. rows_ adds the larger side, so an UPDATE of
  // two rows counts 2.
  cn_.RecordChanges([this](const db::RowChange& change) {
    if (change.before.empty() && change.after.empty()) return;
    changes_.push_back(change);
    rows_ += std::max(change.before.size(), change.after.size());
  });
}

// The callback captures this, so it must be unregistered before the object goes away.
UndoRecording::~UndoRecording() { cn_.RecordChanges(nullptr); }

void UndoRecording::WriteTo(UndoFile& file) const {
  using Kind = db::RowChange::Kind;
  // Newest first, so a row changed twice is first set back to its middle state and then to its
  // original state.
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    const auto values = [&](const std::vector<runtime::Variant>& row,
                            const std::vector<std::size_t>& columns) {
      ColumnValues out;
      for (std::size_t c : columns) out.emplace_back(change->columns[c], row[c]);
      return out;
    };
    // all holds every column index; rest holds the indexes that are not in the key.
    std::vector<std::size_t> all(change->columns.size()), rest;
    for (std::size_t c = 0; c < all.size(); ++c) {
      all[c] = c;
      if (std::find(change->key.begin(), change->key.end(), c) == change->key.end())
        rest.push_back(c);
    }
    // Within one statement the rows are distinct changes; their order does not matter.
    switch (change->kind) {
      case Kind::Delete:
        // A deleted row is inserted again with every column.
        for (const auto& row : change->before) file.RecordDelete(change->table, values(row, all));
        break;
      case Kind::Insert:
        // An inserted row is deleted again by its key values as inserted.
        for (const auto& row : change->after)
          file.RecordInsert(change->table, values(row, change->key));
        break;
      // The row is found by its key as the statement left it (the after row), and the before
      // values are written back.
      case Kind::Update:
        // Where every column is the key, all of them are set back.
        for (std::size_t r = 0; r < change->before.size(); ++r)
          file.RecordUpdate(change->table, values(change->after[r], change->key),
                            values(change->before[r], rest.empty() ? all : rest));
        break;
    }
  }
}

}  // namespace dbtools
