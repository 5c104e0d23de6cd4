#pragma once
// shmErrMgr: the error manager both database tools link in. One error at a time, process-wide
// (the tools are single-threaded).
//
// Handler pattern (the C++ form of "On Error GoTo Handler ... ErrorIn ..."):
//
//   try {
//     ...
//   } catch (...) {
//     errmgr::ErrorIn("clsTestX.RunTest()", {}, errmgr::errReraise | errmgr::errMarkHandled);
//   }
//
// Called inside a catch block, ErrorIn takes the current exception as the current error
// (a runtime::AppError as it is; any other std::exception becomes an AppError with its text).
// With errReraise it throws the error again as runtime::AppError; otherwise it returns and the
// error stays readable through Err() and ErrorReport().
//
// More of the contract:
// - A procedure that numbers its statements sets the line before handing the error on:
//     catch (runtime::AppError& e) { e.line = 120; errmgr::ErrorIn("modX.Proc", ...); }
//   (catching by reference changes the exception object that ErrorIn takes.) The error thrown
//   again with errReraise carries line 0, so the caller's call-stack line shows its own line.
// - A top-level handler passes errMarkHandled alone, shows "Unerwarteter Fehler " with
//   Err().number and Err().description, and then calls ClearCurrentError() (the counterpart of
//   leaving a classic handler, which cleared the error).
// - Cleanup before reporting: SaveError(); cleanup; RestoreError(); ErrorIn(...).
// - ErrorIn never throws anything but the error it was given (and only with errReraise).
//   A failure while gathering a report value leaves "?" or an empty value.

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace platform {
class Clock;
class FileSystem;
class Registry;
class SystemInfo;
}  // namespace platform

namespace errmgr {

enum ErrFlags : std::int32_t {
  errReraise = 1,
  errMarkHandled = 2,
  errRollback = 16,
  errCloseConnection = 64,
};

using Values = std::vector<runtime::Variant>;

// Number and description of the error that ErrorIn reports when it finds no error at all.
inline constexpr std::int32_t kErrLost = runtime::kObjectErrorBase + 5198;  // 8004144E
inline constexpr const char* kErrLostText = "ErrorIn: Fehlerinformation ging verloren!!";
// The user-error range: the numbers RaiseUserError gives its message numbers 101 to 1101.
// No report is built for them.
inline constexpr std::int32_t kUserErrorFirst = runtime::kObjectErrorBase + 4197;
inline constexpr std::int32_t kUserErrorLast = runtime::kObjectErrorBase + 5197;
inline bool IsUserError(std::int32_t number) {
  return number >= kUserErrorFirst && number <= kUserErrorLast;
}

// Records the current error (see above). `method` is "Module.Procedure(param1,param2)";
// `values` are the parameter values in order; `dbObject` is a db::Connection or db::Recordset
// (or null); `envNames` are names separated by "," with their `envValues`.
void ErrorIn(const std::string& method, const Values& values = {}, std::int32_t flags = 0,
             std::shared_ptr<runtime::Object> dbObject = nullptr, const std::string& envNames = {},
             const Values& envValues = {});

// The current error (the classic Err object): set by ErrorIn from the caught exception, cleared
// by ClearCurrentError. number == 0 means no current error.
runtime::AppError& Err();
void ClearCurrentError();
// Called in a catch block: the exception being handled becomes Err(). Elsewhere it does nothing.
void CaptureCurrentException();

// The report when it is not empty; else, while a report is in progress, the current error's
// description; else "".
std::string ErrorReport();
// Copy of the current error (also the exception being handled when called in a catch block),
// unless a copy is held already or there is no error.
void SaveError();
// Puts the copy back as the current error (number, source, description, help context when not
// empty, help file). The copy stays held until ClearError or the end of ErrorIn.
void RestoreError();
void ClearError();
// Whether a report has been started and not yet ended by an ErrorIn without errReraise.
bool ReportInProgress();
// Counts the reports ended by an ErrorIn without errReraise (the message box with saved error
// uses it to tell whether the current error already has its report).
std::uint64_t CompletedReports();

// --- messages --------------------------------------------------------------------------------

// Turns message keys beginning with "#" into texts for Check.
class IMessageProvider {
 public:
  virtual ~IMessageProvider() = default;
  virtual std::string GetMessage(const std::string& key) = 0;
};

// Does nothing when `condition` holds. Otherwise builds the text (a "#" key through the
// message provider, "||" as CR LF, "%1", "%2", ... from `values`) and raises `number` with
// source "shmErrMgr.Check", or with number 0 appends the text to Messages().
void Check(bool condition, std::int32_t number, const std::string& description,
           const Values& values = {}, const std::string& helpFile = {},
           const std::string& helpContext = {});
std::string Messages();
void Messages(const std::string& messages);
std::shared_ptr<IMessageProvider> MessageProvider();
void MessageProvider(std::shared_ptr<IMessageProvider> provider);

// Raises object error base + 4096 + messageNumber with source "ErrMgr". The text is `text`, or
// when empty the message of the table of user messages (UserMessageText), with "[p1]".."[p3]"
// replaced by the first three `values`.
[[noreturn]] void RaiseUserError(std::int32_t messageNumber, const std::string& text = {},
                                 const Values& values = {});
// The text kept for a message number (the resource numbered messageNumber + 8000), or
// "[Resource missing for Error <n>]".
std::string UserMessageText(std::int32_t messageNumber);

// --- releasing objects and files -------------------------------------------------------------

namespace detail {
void ReleaseBegin();
void ReleaseOne(const std::shared_ptr<runtime::Object>& object);
void ReleaseEnd();
inline void CloseOne(std::FILE*& file) noexcept {
  if (file) std::fclose(file);
  file = nullptr;
}
template <class Stream>
requires requires(Stream& s) {
  s.is_open();
  s.close();
}
void CloseOne(Stream& stream) noexcept {
  try {
    if (stream.is_open()) stream.close();
  } catch (...) {  // closing is best effort, as the original ignored errors here
  }
}
}  // namespace detail

// Releases up to eight object references: lists their type names for the next report line
// "    Released Objects: ", keeps the connection of the first Connection or Recordset for the
// report (a Recordset is detached from it) and sets each reference to null. The current error
// is left as it was; errors are ignored.
template <class... T>
requires(sizeof...(T) <= 8 && (std::derived_from<T, runtime::Object> &&
                               ...)) void ReleaseObjects(std::shared_ptr<T>&... refs) {
  detail::ReleaseBegin();
  ((refs ? (detail::ReleaseOne(refs), refs.reset()) : void()), ...);
  detail::ReleaseEnd();
}

// Closes every open file of the list, ignoring errors. The classic file numbers have no
// counterpart here; a file is a std::FILE* (closed and set to null) or a file stream.
template <class... F>
void CloseFiles(F&... files) noexcept {
  (detail::CloseOne(files), ...);
}

// --- warnings --------------------------------------------------------------------------------

// Hands "Eine interne Zusicherung wurde verletzt: ", CR LF and the text to WriteWarning when
// the condition is false.
void Assert(bool condition, const std::string& text);
// Appends the warning to "<executable>.log" in the program's folder (date and time in the
// general format, a blank, the text) and shows it in a warning box, as the settings say.
void WriteWarning(const std::string& text);
// Warnings are no longer logged; called before the first warning, they are not shown either.
void DisableWarningLog();

// Build-time debug switch of the retry prompt. Off in the delivered tools.
inline constexpr bool kStopOnErrorEnabled = false;
// Retry prompt for error handlers; with the switch off it always returns false and changes
// nothing.
bool StopOnError();
namespace detail {
// StopOnError with the switch given, so that the prompt can be tested.
bool StopOnErrorWith(bool debugSwitch);
}  // namespace detail

// --- surroundings ----------------------------------------------------------------------------

// The facilities the error manager uses, for the report header, the warning log and the
// per-user warning setting. Not owned: each must outlive its use. MakeDefaultHost() gives the
// platform's Default() instances; tests put wrappers in their place. A facility that is missing
// or throws gives "?" or an empty value in the report. The warning box and the retry prompt are
// shown through platform::Dialogs::Default(), the one route of the process to the user.
struct Host {
  platform::Clock* clock = nullptr;              // local now
  platform::SystemInfo* system = nullptr;        // machine, user, program folder and name
  const platform::Registry* registry = nullptr;  // the per-user warning setting
  platform::FileSystem* files = nullptr;         // the warning log
  std::string programVersion;               // "major.minor.revision"
  std::function<std::string()> adoVersion;  // Version of a new db::Connection
};
// Where the per-user warning setting lives: the value "message" of this key plus "\<exe>".
inline constexpr const char* kWarningSettingKey =
    "Software\\VB and VBA Program Settings\\BugAssert";
Host& GetHost();
// The platform defaults (the Default() facilities).
Host MakeDefaultHost();
// Back to the platform defaults.
void ResetHost();
// Forgets every kept state of the module (current error, copy, report, messages, provider,
// released objects, kept connection, warning settings). For tests and program start.
void ResetState();

}  // namespace errmgr
