/*
 * Carries out one repair of a check, as the user chooses it. Run clears the state of any earlier
 * run and calls Confirm for the question. On a yes, BackUp secures the database and RepairNow runs
 * the repair in a committed transaction; on a dry run, DryRunNow runs it in a transaction that is
 * rolled back while changed rows are counted. InTransaction wraps both paths; when the work fails
 * it rolls back and records the outcome in rollbackNote_ and rollbackFailed_, which
 * ShowRollbackNote later tells the user. Any exception reaches the caller with result_ set to
 * Failed.
 */
#include "dbtools/solvik3/repair_session.h"

#include <filesystem>
#include <optional>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace solvik3 {

namespace {

namespace fs = std::filesystem;
using runtime::Variant;
using StringTools::FillPlaceholders;

// The framing line placed above and below the repair's heading in the report.
const std::string kStars(48, '*');
// The extra button of the repair question: the repair runs and is taken back.
const char* const kDryRunButton = "&Probelauf";

// Clears the environment's line collector however the dry run ends.
struct CollectLines {
  // Routes every line the environment logs into `lines` for as long as this object lives; the
  // lambda holds `lines` by reference, so the vector must outlive this object.
  CollectLines(clsTestEnvironment& env, std::vector<std::string>& lines) : env(env) {
    env.onLog = [&lines](const std::string& line) { lines.push_back(line); };
  }
  // The destructor also runs when the dry run throws, so the hook is always cleared and later
  // logging never writes into a vector that is gone.
  ~CollectLines() { env.onLog = nullptr; }
  clsTestEnvironment& env;
};

}  // namespace

RepairSession::RepairSession(clsTestEnvironment& env, BackupFn backupDatabase, bool dryRunOnly)
    : env_(env), backupDatabase_(std::move(backupDatabase)), dryRunOnly_(dryRunOnly) {}

// Every field an earlier run could have set is reset first, so the getters describe this run only;
// result_ starts at Declined and stays Declined when the user says no.
void RepairSession::Run(IRepairable& repairable, const std::string& name) {
  result_ = RepairResult::Declined;
  backup_.clear();
  undo_.reset();
  undoPath_.clear();
  rollbackNote_.clear();
  rollbackFailed_ = false;
  try {
    switch (Confirm(repairable, name)) {
      case Choice::Repair:
        // The repair runs only when BackUp returns a report line; on nullopt, BackUp has already
        // set Failed and told the user, and nothing is changed.
        if (const auto backupLine = BackUp(name)) RepairNow(repairable, name, *backupLine);
        break;
      case Choice::DryRun: DryRunNow(repairable, name); break;
      case Choice::No: break;
    }
  } catch (...) {
    result_ = RepairResult::Failed;
    throw;
  }
}

RepairSession::Choice RepairSession::Confirm(IRepairable& repairable, const std::string& name) {
  const std::string prompt = repairable.GetRepairQuestionPrompt();
  std::string question =
      prompt.empty()
          ? FillPlaceholders("Möchten Sie das Problem '[*]' wirklich reparieren?", {Variant(name)})
          : prompt + "\n\n" + "Möchten Sie das Problem wirklich reparieren?";
  // The match is case-sensitive and includes the leading space; a question containing " KRITISCH"
  // gets the critical icon instead of the question icon.
  const bool critical = StringTools::Contains(question, " KRITISCH", StringTools::BinaryCompare);
  // The answer changes the practice's data: the console form wants it typed out.
  const int style = platform::mbYesNoCancel | platform::mbAnswerRequired |
                    (critical ? platform::mbCritical : platform::mbQuestion);
  platform::Dialogs& dialogs = env_.dialogs();
  // In dry-run-only mode there is no extra button: Yes means a dry run, and every other answer
  // means no.
  if (dryRunOnly_) {
    question +=
        "\n\nProbelauf: Die Reparatur wird nur zur Probe ausgeführt und danach vollständig "
        "zurückgenommen; die Datenbank bleibt unverändert.";
    return dialogs.MsgBox(question, style) == platform::mrYes ? Choice::DryRun : Choice::No;
  }
  // This note is added only for server databases, matching BackUp, which writes an undo file for
  // them instead of copying the database.
  if (!env_.cn->Target().IsFileDatabase()) {
    question +=
        "\n\nHinweis: Die Datenbank ist über ODBC angebunden; statt einer Sicherungskopie "
        "werden die Zeilen, die die Reparatur ändert oder löscht, vorher in eine "
        "Rückgängig-Datei beim Report geschrieben.";
  }
  // Yes repairs and the extra button runs a dry run; every other answer, Cancel included,
  // declines.
  switch (dialogs.MsgBoxWithButton(question, style, kDryRunButton)) {
    case platform::mrYes: return Choice::Repair;
    case platform::mrExtraButton: return Choice::DryRun;
    default: return Choice::No;
  }
}

std::optional<std::string> RepairSession::BackUp(const std::string& name) {
  const db::ConnectionTarget& database = env_.cn->Target();
  try {
    if (!database.IsFileDatabase()) {
      // The undo file goes into the report's folder; a report path with no folder part gives an
      // empty string, which becomes the current folder.
      std::string folder = fs::path(env_.ReportPath()).parent_path().string();
      if (folder.empty()) folder = ".";
      undo_ = std::make_unique<dbtools::UndoFile>(
          env_.files(), folder, "Solvik3", env_.clock().Now(), "Solvik3: Reparatur '" + name + "'",
          database.shownString);
      return "Rückgängig-Datei (geänderte Zeilen als SQL): " + undo_->Path();
    }
    // A file database whose target names no file cannot be copied, so this case is raised as an
    // error instead of repairing without a copy.
    if (database.filePath.empty()) {
      throw runtime::AppError(runtime::kErrFileNotFound,
                              "Die Verbindung nennt keine Datenbankdatei (Data Source).",
                              "frmMain");
    }
    if (!backupDatabase_) throw runtime::AppError(runtime::kErrObjectNotSet);
    backup_ = backupDatabase_(database.filePath);
    return "Sicherungskopie der Datenbank: " + backup_;
  } catch (const std::exception& e) {
    result_ = RepairResult::Failed;
    env_.dialogs().MsgBox(
        std::string(database.IsFileDatabase()
                        ? "Vor der Reparatur konnte keine Sicherungskopie der Datenbank "
                          "angelegt werden:\n"
                        : "Vor der Reparatur konnte keine Rückgängig-Datei angelegt werden:\n") +
            std::string(e.what()) + "\n\nDie Reparatur wurde nicht ausgeführt.",
        platform::mbExclamation);
    return std::nullopt;
  }
}

void RepairSession::RepairNow(IRepairable& repairable, const std::string& name,
                              const std::string& backupLine) {
  // IndentZero before the heading and Indent after it put the repair's own log lines one level in.
  env_.IndentZero();
  env_.Log(kStars);
  env_.Log("** REPAIR: " + name);
  env_.Log(kStars);
  env_.Log(backupLine);
  env_.Indent();
  // One transaction: a repair that stops half-way (an error, a killed process) leaves no half
  // of its changes behind. The undo file reaches the disk before the transaction commits, so
  // that no committed change of a server database lacks its way back.
  try {
    std::optional<dbtools::UndoRecording> recording;
    // The recording exists only when an undo file is to be written; it is constructed on the
    // connection before the transaction begins and collects the repair's changes until WriteTo.
    if (undo_) recording.emplace(*env_.cn);
    InTransaction(
        [&] {
          repairable.RunRepair();
          if (!undo_) return;
          // The undo file is written and committed inside the work, before InTransaction commits
          // the database; if this step throws, the database transaction is rolled back as well.
          recording->WriteTo(*undo_);
          undo_->Commit();
          env_.IndentZero();
          env_.Log(FillPlaceholders("Rückgängig-Datei: [*] Anweisung(en), [*]",
                                    {Variant(undo_->Statements()), Variant(undo_->Path())}));
        },
        true);
  } catch (...) {
    // On any failure the undo file is discarded, so UndoPath stays empty for a failed repair.
    if (undo_) undo_->Discard();
    throw;
  }
  std::string text =
      std::string("Die Reparatur wurde durchgeführt. Bitte lassen Sie die Tests noch einmal ") +
      "durchlaufen, um sicherzustellen, dass der Fehler tatsächlich behoben wurde.";
  if (undo_) {
    undoPath_ = undo_->Path();
    text += "\n\nRückgängig-Datei (geänderte Zeilen als SQL): " + undoPath_;
  }
  // Repaired is set only after the commit has succeeded, before the closing message is shown.
  result_ = RepairResult::Repaired;
  env_.dialogs().MsgBox(text, platform::mbInformation);
}

void RepairSession::DryRunNow(IRepairable& repairable, const std::string& name) {
  env_.IndentZero();
  env_.Log(kStars);
  env_.Log("** REPAIR (PROBELAUF): " + name);
  env_.Log(kStars);
  env_.Log(
      "Probelauf: Die Reparatur läuft in einer Transaktion, die danach zurückgenommen wird; die "
      "Datenbank bleibt unverändert.");
  env_.Indent();
  dryRun_ = DryRunResult{};
  db::Connection& cn = *env_.cn;
  {
    // The collector's scope ends before the summary is logged, so reportLines holds only the
    // repair's own lines and none of the summary.
    CollectLines collect(env_, dryRun_.reportLines);
    // With commit false, the work's changes are rolled back both when it succeeds and when it
    // throws.
    InTransaction(
        [&] {
          // Counting is ended on every path: on an error EndChangeCount is called and its result
          // dropped, so the connection does not stay in counting mode.
          cn.BeginChangeCount();
          try {
            repairable.RunRepair();
          } catch (...) {
            cn.EndChangeCount();
            throw;
          }
          dryRun_.changes = cn.EndChangeCount();
        },
        false);
  }

  std::vector<std::string>& summary = dryRun_.summary;
  // With no changed table, one line replaces the list; otherwise each TableChanges entry gives one
  // line, such as "Tabelle termine: 1 gelöscht, 0 eingefügt, 0 geändert".
  if (dryRun_.changes.empty()) {
    summary.push_back("Probelauf: Die Reparatur würde keine Zeile der Datenbank ändern.");
  } else {
    summary.push_back("Probelauf: Die Reparatur würde ändern:");
    for (const db::TableChanges& t : dryRun_.changes) {
      summary.push_back(FillPlaceholders(
          "  Tabelle [*]: [*] gelöscht, [*] eingefügt, [*] geändert",
          {Variant(t.table), Variant(t.deleted), Variant(t.inserted), Variant(t.updated)}));
    }
  }
  summary.push_back("Probelauf beendet: Alle Änderungen wurden zurückgenommen.");
  env_.IndentZero();
  for (const std::string& line : summary) env_.Log(line);
  result_ = RepairResult::DryRun;

  std::string text = "Der Probelauf ist beendet; die Datenbank wurde nicht verändert.\n\n";
  // The loop stops before the last summary line (the note that every change was taken back),
  // because the message's first sentence already says so.
  for (std::size_t i = 0; i + 1 < summary.size(); ++i) text += summary[i] + "\n";
  text += "\nDie Meldungen der Reparatur stehen im Report.";
  env_.dialogs().MsgBox(text, platform::mbInformation);
}

void RepairSession::InTransaction(const std::function<void()>& work, bool commit) {
  db::Connection& cn = *env_.cn;
  // The level before BeginTrans lets the handler see whether this transaction is still open; if a
  // commit or rollback has already ended it, no second rollback is attempted.
  const int outer = cn.TransactionLevel();
  cn.BeginTrans();
  try {
    work();
    if (commit) {
      cn.CommitTrans();
    } else {
      cn.RollbackTrans();
    }
  } catch (...) {
    // The repair's own error is the one to report; the rollback only says how it went.
    try {
      if (cn.TransactionLevel() > outer) cn.RollbackTrans();
      rollbackNote_ =
          "Die Änderungen der Reparatur wurden zurückgenommen; die Datenbank ist unverändert.";
    } catch (const std::exception& e) {
      // A failed rollback is only recorded here; the work's own exception, not this one, is
      // rethrown below.
      rollbackFailed_ = true;
      rollbackNote_ = "Die Änderungen der Reparatur konnten nicht zurückgenommen werden: " +
                      std::string(e.what());
    }
    throw;
  }
}

void RepairSession::ShowRollbackNote() {
  // An empty note means nothing failed or the note was already shown; the clear at the end makes
  // the message appear only once.
  if (rollbackNote_.empty()) return;
  std::string text = "Die Reparatur ist misslungen. " + rollbackNote_;
  if (!backup_.empty()) {
    // With a copy, the message either asks the user to restore from it (when the rollback failed)
    // or says the copy is untouched.
    text += rollbackFailed_ ? "\n\nBitte stellen Sie die Datenbank aus der Sicherungskopie '" +
                                  backup_ + "' wieder her."
                            : "\n\nDie Sicherungskopie '" + backup_ + "' ist unverändert erhalten.";
  }
  env_.dialogs().MsgBox(text, rollbackFailed_ ? platform::mbCritical : platform::mbInformation);
  rollbackNote_.clear();
}

}  // namespace solvik3
