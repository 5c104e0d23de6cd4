#pragma once
// RepairSession: one repair of a check as the window offers it after a run. It asks (with the
// button for a dry run), copies the file database first (a server database: writes the rows the
// repair changes to an undo file beside the report), runs the repair in one transaction
// (or, as a dry run, counts the rows it would change and takes it back), writes the repair's
// part of the report, and keeps what the user is to be told when the repair failed. Free of
// toolkit types: frmMain drives it with the report already open.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/ado.h"
#include "dbtools/common/undo_file.h"
#include "dbtools/solvik3/contract.h"

namespace solvik3 {

class clsTestEnvironment;

// How a repair ended. Failed covers an error of the repair, of its report and a backup copy
// that could not be made. DryRun: a dry run ended without an error and was taken back.
enum class RepairResult { None, Repaired, Declined, Failed, DryRun };

// What a dry run would have changed: the repair's own report lines, the rows per table, and
// the summary lines written to the report after them.
struct DryRunResult {
  std::vector<std::string> reportLines;
  std::vector<db::TableChanges> changes;
  std::vector<std::string> summary;
};

class RepairSession {
 public:
  // Copies the database file beside itself before a repair; returns the copy's path, throws
  // when no copy can be made.
  using BackupFn = std::function<std::string(const std::string& dbFile)>;

  // `env` gives the connection, the dialogs and the open report; it must outlive the session.
  // With `dryRunOnly` (--dry-run) every repair the user agrees to is a dry run.
  RepairSession(clsTestEnvironment& env, BackupFn backupDatabase, bool dryRunOnly);

  // Asks whether the check `name` is to be repaired and carries out the answer. Result() says
  // how it ended. An error of the repair goes on to the caller after its transaction was rolled
  // back; RollbackNote() then says what became of the changes.
  void Run(IRepairable& repairable, const std::string& name);

  RepairResult Result() const { return result_; }
  // Filled by a dry run that ended without an error.
  const DryRunResult& DryRun() const { return dryRun_; }
  // The copy taken before the repair; empty without one.
  const std::string& Backup() const { return backup_; }
  // The undo file of a repair of a server database; empty without one (also when the repair
  // failed: its script is removed with the changes).
  const std::string& UndoPath() const { return undoPath_; }
  // What became of a failed repair's changes; empty when nothing failed.
  const std::string& RollbackNote() const { return rollbackNote_; }
  // Tells the user the rollback note (and what to do with the copy), once.
  void ShowRollbackNote();

 private:
  enum class Choice { No, Repair, DryRun };
  Choice Confirm(IRepairable& repairable, const std::string& name);
  // Secures the database before a repair changes it, and the one place that does: a file
  // database is copied through the BackupFn; for a server database, of which no copy can be
  // made, the undo file is created beside the report. Returns the line for the report, or
  // std::nullopt when neither could be made (the user was told, nothing changed).
  std::optional<std::string> BackUp(const std::string& name);
  void RepairNow(IRepairable& repairable, const std::string& name, const std::string& backupLine);
  void DryRunNow(IRepairable& repairable, const std::string& name);
  // Runs `work` in a transaction of the connection and commits it (or, for a dry run, rolls it
  // back). When `work` or the commit fails, the transaction is rolled back and the error goes on.
  void InTransaction(const std::function<void()>& work, bool commit);

  clsTestEnvironment& env_;
  BackupFn backupDatabase_;
  bool dryRunOnly_;
  RepairResult result_ = RepairResult::Declined;
  DryRunResult dryRun_;
  std::string backup_;
  std::unique_ptr<dbtools::UndoFile> undo_;
  std::string undoPath_;
  std::string rollbackNote_;
  bool rollbackFailed_ = false;
};

}  // namespace solvik3
