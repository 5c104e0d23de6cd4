// The error of the process: taking the caught exception as the current error, the copy of
// SaveError and RestoreError, ErrorIn (which has the report written, carries out its flags and
// passes the error on or stops it), the retry prompt, and the host of the error manager.

#include "dbtools/common/errmgr.h"

#include <exception>
#include <new>
#include <utility>

#include "db/ado.h"
#include "dbtools/common/errmgr_internal.h"
#include "platform/dialogs.h"

namespace errmgr {
namespace internal {
namespace {
constexpr std::int32_t kErrInternal = 51;  // "Interner Fehler": a failure that is no AppError
}  // namespace

ErrorState& Errors() {
  static ErrorState state;
  return state;
}

// Maps the exception being handled onto the current error: an AppError as it is, bad_alloc to
// out-of-memory, other standard exceptions to 51 with their what() text, and anything else to 51
// with a fixed text. Called outside a handler, it changes nothing.
void TakeCurrentException() noexcept {
  auto ex = std::current_exception();
  if (!ex) return;
  auto& e = Errors();
  try {
    std::rethrow_exception(ex);
  } catch (const runtime::AppError& error) {
    e.current = error;
  } catch (const std::bad_alloc&) {
    e.current = runtime::AppError(runtime::kErrOutOfMemory);
  } catch (const std::exception& error) {
    e.current = runtime::AppError(kErrInternal, error.what());
  } catch (...) {
    e.current = runtime::AppError(kErrInternal, "Unbekannter Fehler");
  }
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  // An empty pattern would match at every position without advancing, so the text is returned
  // unchanged.
  if (what.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    // Skipping past the inserted text keeps a replacement that contains `what` from matching
    // again, as "a" to "aa" would loop forever.
    pos += with.size();
  }
  return text;
}

}  // namespace internal

namespace {

using internal::Errors;
using internal::Report;
using runtime::AppError;

Host& HostStorage() {
  static Host host = MakeDefaultHost();
  return host;
}

}  // namespace

Host& GetHost() { return HostStorage(); }

// Assigns into the same storage, so references obtained from GetHost stay valid.
void ResetHost() { HostStorage() = MakeDefaultHost(); }

void ResetState() {
  Errors() = internal::ErrorState{};
  internal::ResetReport();
  internal::ResetReleased();
  internal::ResetMessages();
  internal::ResetWarnings();
}

runtime::AppError& Err() { return Errors().current; }
void ClearCurrentError() { Errors().current = AppError(); }
void CaptureCurrentException() { internal::TakeCurrentException(); }

bool ReportInProgress() { return Report().inProgress; }
std::uint64_t CompletedReports() { return Report().completed; }

// Prefers the written report; while a report is in progress but has no text yet, the current
// error's description is returned.
std::string ErrorReport() {
  const auto& r = Report();
  if (!r.text.empty()) return r.text;
  if (r.inProgress) return Errors().current.description;
  return {};
}

void SaveError() {
  internal::TakeCurrentException();
  auto& e = Errors();
  // Only the first error is kept: a later SaveError does not overwrite it, and a current error
  // with number 0 saves nothing.
  if (e.savedFlag || e.current.number == 0) return;
  e.saved = e.current;
  e.savedFlag = true;
}

void RestoreError() {
  auto& e = Errors();
  if (!e.savedFlag) return;
  AppError restored;
  restored.number = e.saved.number;
  restored.source = e.saved.source;
  restored.description = e.saved.description;
  // An empty saved help context keeps the default that a fresh AppError has.
  if (!e.saved.helpContext.empty()) restored.helpContext = e.saved.helpContext;
  restored.helpFile = e.saved.helpFile;
  e.current = std::move(restored);
}

void ClearError() {
  auto& e = Errors();
  e.saved = AppError();
  e.savedFlag = false;
}

void ErrorIn(const std::string& method, const Values& values, std::int32_t flags,
             std::shared_ptr<runtime::Object> dbObject, const std::string& envNames,
             const Values& envValues) {
  auto& e = Errors();
  auto& r = Report();
  internal::TakeCurrentException();
  // With neither a current nor a saved error, kErrLost is recorded, so the report has an error to
  // describe.
  if (e.current.number == 0 && !e.savedFlag) e.current = AppError(kErrLost, kErrLostText);
  SaveError();

  const internal::ReportedConnection reported = internal::FindConnection(dbObject);
  // A user error is a message for the user, not a fault: no report, and no flag is carried out.
  if (IsUserError(e.saved.number)) {
    r.text.clear();
  } else {
    internal::AppendHandlerPart(method, values, envNames, envValues, reported);
    internal::ApplyConnectionFlags(flags, reported.cn);
    // The changed source reaches the current error through RestoreError, and from there any
    // reraised copy.
    if (flags & errMarkHandled) e.saved.source = "shmErrMgr.ErrorIn";
  }

  internal::Released().kept.reset();
  RestoreError();
  // Cleared after the restore, so the next ErrorIn saves its error afresh.
  e.savedFlag = false;

  if (flags & errReraise) {
    AppError again(e.current.number, e.current.description, e.current.source);
    again.helpFile = e.current.helpFile;
    again.helpContext = e.current.helpContext;
    // With errReraise the report stays in progress and completed is not counted; the thrown copy
    // carries the restored number, text, source and help.
    throw again;
  }
  r.inProgress = false;
  ++r.completed;
}

namespace detail {

bool StopOnErrorWith(bool debugSwitch) {
  if (!debugSwitch) return false;  // delivered tools: no prompt and no change of the error state
  auto& e = Errors();
  SaveError();
  if (!e.savedFlag) return false;
  // The "NoStop" mark set by Cancel below, and any user error, restore the error and skip the
  // prompt.
  if (e.saved.helpFile == "NoStop" || IsUserError(e.saved.number)) {
    RestoreError();
    return false;
  }
  const std::string text = "Error: " + e.saved.description +
                           (Report().inProgress ? " (weitergereicht)" : "") + internal::kCrLf +
                           "Weiter im Einzelschrittmodus ?" + internal::kCrLf +
                           "JA=Nochmal versuchen, NEIN=zum Aufrufer eine Ebene höher, "
                           "ABBRECHEN=keine weiteren Stops";
  // The answer starts as No, which is what counts if the dialog sets no answer.
  platform::MsgBoxResult answer = platform::mrNo;
  internal::Tolerant([&] {
    answer = platform::Dialogs::Default().MsgBox(
        text, platform::mbYesNoCancel | platform::mbCritical, "Stopped on Error");
  });
  if (answer == platform::mrYes) {
    // Yes drops the saved error and returns true so the caller can retry; the current error is
    // left as it is.
    ClearError();
    return true;
  }
  // Cancel writes "NoStop" into the help file, which RestoreError copies to the current error, so
  // later stops for this error pass without a prompt.
  if (answer == platform::mrCancel) e.saved.helpFile = "NoStop";
  RestoreError();
  return false;
}

}  // namespace detail

bool StopOnError() { return detail::StopOnErrorWith(kStopOnErrorEnabled); }

}  // namespace errmgr
