/*
 * Implements the window model and the address check. Form_Load builds the hint and proposes the
 * address that clsPlsOld reads from the registry, and SetBaseUrlText stores what the user types.
 * cmdOk_Click checks that text with CheckBaseUrl, opens the database, makes a backup copy or an
 * undo file, runs the correction, reports the count and closes. Inside an event, a failure is
 * reported with the statement number held in `line` through ErrorInAt and ShowUnexpected, and the
 * window stays open. The view learns of changes only through Notify and Close.
 */
#include "dbtools/linkfix/main_window.h"

#include "db/ado.h"
#include "db/connection_string.h"
#include "dbtools/common/msgbox_ex.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/common/tracer.h"
#include "dbtools/common/undo_file.h"
#include "dbtools/linkfix/db_access.h"
#include "dbtools/linkfix/handler.h"
#include "dbtools/linkfix/pelisto_server.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "runtime/app_error.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace linkfix {

namespace {

using runtime::Variant;
using StringTools::FillPlaceholders;

constexpr const char* kHintIntro =
    "Dieses Programm korrigiert Pelisto-Dokumenten-URLs, welche ab KV 3.8 "
    "den Leistungen zugeordnet werden konnten. Diese URLs müssen für den KV 4.0 "
    "und höher intern korrigiert und einem bestimmten Pelisto-Serversystem "
    "zugeordnet werden, um mit zukünftigen Pelisto-Versionen ab v1.1 zusammenarbeiten "
    "zu können.";
// Each backslash-n pair here becomes a line break once FillPlaceholders has run; the loaded hint
// then holds CR LF pairs at those points.
constexpr const char* kHintFound =
    "\\n\\nDie unten angegebene Basis-URL zum Pelisto wurde "
    "für dieses System automatisch ermittelt. Bitte prüfen Sie, ob "
    "die URL korrekt ist und auf Ihren Pelisto-Server verweist. "
    "In Zweifelsfällen wenden Sie sich bitte an Ihren Vertriebs- "
    "und Servicepartner, um Hilfestellung zu erhalten.";
constexpr const char* kHintNotFound =
    "\\n\\nLeider konnte auf diesem System keine Basis-URL zu einem "
    "Pelisto-System ermittelt werden. Bitte wenden Sie sich an "
    "Ihren Vertriebs- und Servicepartner, um Hilfestellung für diesen "
    "Fall zu erhalten.";

// Leading and trailing blanks removed (blanks only, as the classic Trim does).
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // For "  ab  ", first is 2 and the last non-blank is 3, so substr(2, 2) gives "ab". Tabs and
  // line breaks are not trimmed; CheckBaseUrl refuses them later.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

constexpr const char* kMethodOk = "frmMain.cmdOk_Click";

}  // namespace

BaseUrlCheck CheckBaseUrl(const std::string& text) {
  const std::string address = TrimBlanks(text);
  const std::string example = " (zum Beispiel http://pelisto-server:8080/)";
  if (address.empty()) {
    return {{},
            "Bitte geben Sie die Basis-URL Ihres Pelisto-Hauptsystems an" + example +
                ".\r\n\r\nOhne Adresse würde der Platzhalter aus allen Dokumentzuordnungen "
                "entfernt, und sie könnten danach nicht mehr korrigiert werden."};
  }
  const std::string lower = runtime::ToLowerText(address);
  std::size_t host = 0;
  // host becomes the length of the matched scheme (7 or 8), or stays 0 when neither scheme
  // matches.
  for (const char* scheme : {"http://", "https://"})
    if (lower.starts_with(scheme)) host = std::string_view(scheme).size();
  const bool printable = address.find_first_of("\t\r\n") == std::string::npos;
  if (host == 0 || host >= address.size() || address[host] == '/' || !printable) {
    return {{},
            "Die Basis-URL \"" + address +
                "\" ist keine Adresse eines Pelisto-Servers: Sie muss mit "
                "http:// oder https:// und dem Namen des Servers beginnen" +
                example + "."};
  }
  return {address.back() == '/' ? address : address + "/", {}};
}

frmMain::frmMain(LinkfixServices services) : s_(std::move(services)) {}

void frmMain::Notify() {
  if (view_) view_->StateChanged();
}

void frmMain::Close() {
  closed_ = true;
  if (view_) view_->CloseRequested();
}

void frmMain::SetBaseUrlText(const std::string& text) { baseUrl_ = text; }

void frmMain::Form_Load() {
  // `line` is set before each step, so an error report names the step that was running.
  std::int32_t line = 0;
  try {
    line = 10;
    hint_ = FillPlaceholders(kHintIntro, {});
    line = 20;
    baseUrl_ = clsPlsOld(s_.readRegistry).GetBaseUrl();
    line = 30;
    hint_ += FillPlaceholders(baseUrl_.empty() ? kHintNotFound : kHintFound, {});
  } catch (...) {
    // Notify comes before the box, so the view already shows whatever part of the hint and address
    // was filled in before the failure.
    ErrorInAt(line, "frmMain.Form_Load", {}, errmgr::errMarkHandled);
    Notify();
    errorShown_ = true;
    ShowUnexpected("frmMain.Form_Load");
  }
  // Runs both after success and after a handled failure.
  Notify();
}

bool frmMain::BackupBeforeCorrection(const db::ConnectionTarget& database,
                                     std::unique_ptr<dbtools::UndoFile>& undo) {
  // Cleared first, so paths from an earlier attempt never appear in this run's result message.
  backupPath_.clear();
  undoPath_.clear();
  const bool file = database.IsFileDatabase();
  // Without a clock the time is 0. The same value goes to the backup copy and to the undo file.
  const double now = s_.clock ? s_.clock->Now() : 0;
  try {
    if (!file) {
      // No copy of a server database can be made: the rows the correction changes are written
      // to an undo file first.
      undo = std::make_unique<dbtools::UndoFile>(
          platform::FileSystem::Default(), s_.undoFolder ? s_.undoFolder() : std::string(),
          "Linkfix", now, "Linkfix: Pelisto-Dokumentzuordnungen (treatqm.docurl) vor der Korrektur",
          database.shownString);
      undoPath_ = undo->Path();
      if (s_.tracer) {
        s_.tracer->Write(
            FillPlaceholders("undo file of the server database: '[*]'", {Variant(undoPath_)}), 1,
            kMethodOk, 0);
      }
      return true;
    }
    // A file database with no backup service ends in the warning below and is never corrected
    // without a copy.
    if (!s_.backupDatabase) throw runtime::AppError(runtime::kErrObjectNotSet);
    backupPath_ = s_.backupDatabase(database.filePath, now);
    if (s_.tracer) {
      s_.tracer->Write(
          FillPlaceholders("backup copy of the database: '[*]'", {Variant(backupPath_)}), 1,
          kMethodOk, 0);
    }
    return true;
  } catch (const std::exception& e) {
    // MsgBoxEx saves the error's report to the trace before it shows the box.
    errorShown_ = true;
    // The text says which safeguard failed. Returning false makes cmdOk_Click stop before anything
    // is written.
    msgbox_ex::MsgBoxEx(std::string(!file ? "Vor der Korrektur konnte keine Rückgängig-Datei "
                                            "für die Datenbank angelegt werden:\r\n"
                                          : "Vor der Korrektur konnte keine Sicherungskopie "
                                            "der Datenbank angelegt werden:\r\n") +
                            e.what() + "\r\n\r\nDie Korrektur wurde nicht ausgeführt.",
                        platform::mbExclamation);
    // After this, errmgr::Err reports number 0; errorShown_ is what records that the box was
    // shown.
    errmgr::ClearCurrentError();
    return false;
  }
}

void frmMain::cmdOk_Click() {
  // Once the window has closed, through success or cancel, a further OK does nothing.
  if (closed_) return;
  std::int32_t line = 0;
  try {
    line = 10;
    const BaseUrlCheck checked = CheckBaseUrl(baseUrl_);
    // A refused address returns before the database is opened, so it gets no backup copy and no
    // undo file.
    if (!checked.problem.empty()) {
      if (s_.tracer) s_.tracer->Write("base URL refused: '" + baseUrl_ + "'", 5, kMethodOk, 0);
      msgbox_ex::MsgBoxEx(checked.problem, platform::mbExclamation);
      return;
    }
    const std::string& baseUrl = checked.address;
    line = 20;
    clsKalivoDb db(s_.locateDatabase, s_.tracer);
    db.OpenDB();
    line = 30;
    std::unique_ptr<dbtools::UndoFile> undo;
    // The safeguard comes before the write. On false the warning has already been shown and the
    // window stays open.
    if (!BackupBeforeCorrection(db.Connection()->Target(), undo)) return;
    line = 40;
    // undo.get() is null for a file database, so only a server database has its old rows recorded.
    const std::int32_t count = db.CorrectAssignments(baseUrl, undo.get());
    // Set straight after the write, so CorrectedCount reports a finished correction even if the
    // message or the close fails later.
    corrected_ = count;
    line = 50;
    std::string message = FillPlaceholders(
        "Der Korrekturlauf wurde erfolgreich abgeschlossen. Es wurden [*] Dokumentenzuordnungen "
        "auf den "
        "angegebenen Server umgeschrieben.",
        {Variant(count)});
    message += "\r\n\r\nBasis-URL: " + baseUrl;
    // At most one of these lines appears, because BackupBeforeCorrection fills either backupPath_
    // or undoPath_ in a run, never both.
    if (!backupPath_.empty()) message += "\r\n\r\nSicherungskopie der Datenbank: " + backupPath_;
    if (!undoPath_.empty())
      message += "\r\n\r\nRückgängig-Datei (alte Verweise als SQL): " + undoPath_;
    msgbox_ex::MsgBoxEx(message, platform::mbInformation);
    line = 60;
    db.CloseDB();
    // Close comes after the message, so the view closes only once the result has been shown.
    Close();
  } catch (...) {
    // A failure inside CorrectAssignments is reported as statement 40 ("in Zeile 40"). The window
    // stays open for another OK.
    ErrorInAt(line, kMethodOk, {}, errmgr::errMarkHandled);
    errorShown_ = true;
    ShowUnexpected(kMethodOk);
  }
}

void frmMain::cmdCancel_Click() {
  // The guard keeps CloseRequested from reaching the view a second time.
  if (!closed_) Close();
}

}  // namespace linkfix
