/*
 * Holds the state and actions of the correction window apart from any view: a frmMainView
 * registered through SetView is told of state changes and of the close. Form_Load builds the hint
 * and proposes the base address read from the registry; cmdOk_Click opens the database, trims the
 * entered address, copies a file database and then corrects the links, closing the window only on
 * success. Errors are reported as handled and shown, and errorShown_ and corrected_ keep what
 * happened for the exit status.
 */
#include "dbtools/linkfix/frm_main.h"

#include "db/ado.h"
#include "dbtools/common/msgbox_ex.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/common/tracer.h"
#include "dbtools/linkfix/handler.h"
#include "dbtools/linkfix/kalivo_db.h"
#include "dbtools/linkfix/pls_old.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "runtime/app_error.h"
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
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

frmMain::frmMain(LinkfixServices services) : s_(std::move(services)) {}

void frmMain::Notify() {
  if (view_) view_->StateChanged();
}

void frmMain::Close() {
  // closed_ is set before the view hears of it, so a view loop checking Closed() ends.
  closed_ = true;
  if (view_) view_->CloseRequested();
}

void frmMain::SetBaseUrlText(const std::string& text) { baseUrl_ = text; }

void frmMain::Form_Load() {
  std::int32_t line = 0;
  try {
    line = 10;
    hint_ = FillPlaceholders(kHintIntro, {});
    line = 20;
    baseUrl_ = clsPlsOld(s_.readRegistry).GetBaseUrl();
    line = 30;
    // An empty proposal picks the hint that no address was found.
    hint_ += FillPlaceholders(baseUrl_.empty() ? kHintNotFound : kHintFound, {});
  } catch (...) {
    ErrorInAt(line, "frmMain.Form_Load", {}, errmgr::errMarkHandled);
    // The view is refreshed before the error box so it shows the text built so far; errorShown_
    // makes the run end with the error status unless links are corrected later.
    Notify();
    errorShown_ = true;
    ShowUnexpected("frmMain.Form_Load");
  }
  Notify();
}

bool frmMain::BackupBeforeCorrection(const db::ConnectionTarget& database) {
  // Cleared first so a path from an earlier attempt is never reported after a server run or a
  // failed copy.
  backupPath_.clear();
  // A server database cannot be copied; the correction goes ahead without a copy.
  if (!database.IsFileDatabase()) {
    if (s_.tracer) s_.tracer->Write("no backup copy: server database", 1, "frmMain.cmdOk_Click", 0);
    return true;
  }
  try {
    if (!s_.backupDatabase) throw runtime::AppError(runtime::kErrObjectNotSet);
    // Without a clock the copy is named for time 0.
    const double now = s_.clock ? s_.clock->Now() : 0;
    backupPath_ = s_.backupDatabase(database.filePath, now);
    if (s_.tracer) {
      s_.tracer->Write(
          FillPlaceholders("backup copy of the database: '[*]'", {Variant(backupPath_)}), 1,
          "frmMain.cmdOk_Click", 0);
    }
    return true;
  } catch (const std::exception& e) {
    // MsgBoxEx saves the error's report to the trace before it shows the box.
    errorShown_ = true;
    msgbox_ex::MsgBoxEx(
        "Vor der Korrektur konnte keine Sicherungskopie der Datenbank angelegt werden:\r\n" +
            std::string(e.what()) + "\r\n\r\nDie Korrektur wurde nicht ausgeführt.",
        platform::mbExclamation);
    // The error is cleared after the box, and false stops the correction before anything changes.
    errmgr::ClearCurrentError();
    return false;
  }
}

void frmMain::cmdOk_Click() {
  // After a successful run the window is closed and further clicks do nothing.
  if (closed_) return;
  std::int32_t line = 0;
  try {
    line = 10;
    // A fresh connection for each click, closed by the destructor on every way out, including the
    // early return and a thrown error.
    clsKalivoDb db(s_.locateDatabase, s_.tracer);
    db.OpenDB();
    line = 20;
    const std::string baseUrl = TrimBlanks(baseUrl_);
    line = 30;
    // A failed copy returns with the window still open, so the user can try again and the console
    // asks anew.
    if (!BackupBeforeCorrection(db.Connection()->Target())) return;
    line = 40;
    const std::int32_t count = db.CorrectAssignments(baseUrl);
    // Stored before the message so the exit status sees the correction even if showing the message
    // fails.
    corrected_ = count;
    line = 50;
    std::string message = FillPlaceholders(
        "Der Korrekturlauf wurde erfolgreich abgeschlossen. Es wurden [*] Dokumentenzuordnungen "
        "auf den "
        "angegebenen Server umgeschrieben.",
        {Variant(count)});
    if (!backupPath_.empty()) message += "\r\n\r\nSicherungskopie der Datenbank: " + backupPath_;
    msgbox_ex::MsgBoxEx(message, platform::mbInformation);
    line = 60;
    db.CloseDB();
    Close();
  } catch (...) {
    ErrorInAt(line, "frmMain.cmdOk_Click", {}, errmgr::errMarkHandled);
    errorShown_ = true;
    // The window stays open after an error, so OK can be pressed again.
    ShowUnexpected("frmMain.cmdOk_Click");
  }
}

void frmMain::cmdCancel_Click() {
  if (!closed_) Close();
}

}  // namespace linkfix
