#pragma once
// UndoFile: an SQL script that puts rows back as they were before a program changed them. It is
// the safety net where no copy of the whole database can be made (server databases over ODBC).
// A program records each row before it changes it, inside its transaction; Commit() forces the
// script to the disk; only then does the program commit its own transaction. A script that was
// never committed is removed when the object ends, so a script on disk always belongs to a
// change that may have been made.
//
// Format: UTF-8 text, lines ended by LF. A head of "-- " comment lines (program, time, database,
// how to use the script), then one statement per recorded row, for example
//   UPDATE treatqm SET docurl = 'http::QMURL::/a.pdf' WHERE id = 17;
//   INSERT INTO raum (id, name) VALUES (3, 'OP 1');
//   DELETE FROM raum WHERE id = 9;
// Texts in single quotes (inner quotes doubled), numbers as written by the runtime, Booleans 1
// and 0, Null as NULL, dates as 'yyyy-mm-dd hh:mm:ss'. Table and column names must be plain
// identifiers (letters, digits, '_'); anything else is refused, so no outside text reaches the
// script unquoted.
//
// Name: "<folder>/<stem>_Rueckgaengig_JJJJMMTT_hhmmss.sql", with "_2", "_3", ... when that name
// is taken; an existing file is never replaced.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/ado.h"
#include "platform/file_system.h"
#include "runtime/variant.h"

namespace dbtools {

// Column name and value.
using ColumnValues = std::vector<std::pair<std::string, runtime::Variant>>;

class UndoFile {
 public:
  // Creates the script in `folder` (created when missing) with the head lines: `heading` (what
  // is undone, may hold line breaks) and `database` (where to run it). `nowSerial` is the local
  // time (date serial). Throws runtime::AppError (75) with a German description when no file
  // can be created.
  UndoFile(platform::FileSystem& files, const std::string& folder, const std::string& stem,
           double nowSerial, const std::string& heading, const std::string& database);
  // Removes the script unless Commit() succeeded.
  ~UndoFile();
  UndoFile(const UndoFile&) = delete;
  UndoFile& operator=(const UndoFile&) = delete;

  // Records a row about to be changed: the statement that gives the columns `before` back
  // their values in the row named by `key`.
  void RecordUpdate(const std::string& table, const ColumnValues& key, const ColumnValues& before);
  // Records a row about to be deleted: the statement that inserts it again.
  void RecordDelete(const std::string& table, const ColumnValues& row);
  // Records a row just inserted: the statement that deletes it again.
  void RecordInsert(const std::string& table, const ColumnValues& key);

  // Writes the closing line, forces the script to the disk and closes it. Every Record and
  // Commit throws runtime::AppError (75) when the file cannot be written; the script is then
  // removed on destruction and the caller must not commit its change.
  void Commit();

  // Removes the script, also a committed one: for a change whose own commit failed after the
  // script was committed, so that no script stands for a change that was never made.
  void Discard();

  const std::string& Path() const { return path_; }
  int Statements() const { return statements_; }

 private:
  void Append(const std::string& text);

  platform::FileSystem& files_;
  std::string path_;
  std::unique_ptr<platform::WritableFile> file_;
  int statements_ = 0;
  bool committed_ = false;
};

// Keeps the rows that the statements of `cn` change, from construction until destruction
// (db::Connection::RecordChanges), for an UndoFile. The script gets them the last change first:
// run from the top, it takes the changes back in the reverse order of their making, so that a
// row changed twice, or deleted and inserted again, comes back as it was before the first
// change. An UPDATE is undone by the row's key (its primary key, or all its columns as the
// statement left them where the table has none); rows that were exact duplicates after the
// change cannot be told apart and get the old values of the last of them.
class UndoRecording {
 public:
  explicit UndoRecording(db::Connection& cn);
  ~UndoRecording();  // stops recording
  UndoRecording(const UndoRecording&) = delete;
  UndoRecording& operator=(const UndoRecording&) = delete;

  // Records the statements that undo every change kept so far into `file`, last change first.
  void WriteTo(UndoFile& file) const;
  // Rows kept so far.
  std::size_t Rows() const { return rows_; }

 private:
  db::Connection& cn_;
  std::vector<db::RowChange> changes_;
  std::size_t rows_ = 0;
};

// The file name the script gets for the time `nowSerial` and the attempt `n` (1 = no suffix).
std::string UndoFileName(const std::string& folder, const std::string& stem, double nowSerial,
                         int n = 1);

// The SQL literal of a value, as the script writes it.
std::string UndoSqlLiteral(const runtime::Variant& value);

}  // namespace dbtools
