#pragma once
// What the parts of the error manager share behind its public header (errmgr.h): the error
// state of the process, the report being built, the objects released for the next report, and
// the small helpers of every part. Only the error manager's own sources include this file.
//
//   errmgr.cpp           the current error, its copy, ErrorIn, StopOnError, the host
//   errmgr_host.cpp      the host's platform defaults (MakeDefaultHost)
//   error_report.cpp     the text of the error report
//   user_messages.cpp    Check, the collected messages, RaiseUserError and its table
//   release_objects.cpp  ReleaseObjects (the released-objects list and the kept connection)
//   warning_log.cpp      Assert, WriteWarning and the warning settings

#include <cstdint>
#include <memory>
#include <string>

#include "dbtools/common/errmgr.h"
#include "runtime/app_error.h"

namespace db {
class Connection;
}

namespace errmgr::internal {

inline constexpr const char* kCrLf = "\r\n";

// The current error and the copy that SaveError takes (errmgr.cpp).
struct ErrorState {
  runtime::AppError current;
  runtime::AppError saved;
  bool savedFlag = false;
};
ErrorState& Errors();
// The exception being handled, if any, becomes the current error.
void TakeCurrentException() noexcept;

// The report of the current error (error_report.cpp).
struct ReportState {
  std::string text;
  bool inProgress = false;      // the header is written; cleared when ErrorIn stops the error
  std::uint64_t completed = 0;  // reports ended by an ErrorIn without errReraise
  std::string lastMethod;
  std::string longValues;  // "Value Of" blocks waiting for their place after a report line
};
ReportState& Report();

// The connection a report describes: the one of the object given to ErrorIn, else the one kept
// by the last ReleaseObjects.
struct ReportedConnection {
  std::shared_ptr<db::Connection> cn;
  std::string objectType = "Nothing";
  bool fromKept = false;
};
ReportedConnection FindConnection(const std::shared_ptr<runtime::Object>& dbObject);
// Adds one handler's part to the report of Errors().saved: the header block when the report
// starts, then the call-stack line, long values, the environment and the released objects.
void AppendHandlerPart(const std::string& method, const Values& values, const std::string& envNames,
                       const Values& envValues, const ReportedConnection& reported);
// Carries out errRollback and errCloseConnection, each adding its outcome to the report.
void ApplyConnectionFlags(std::int32_t flags, const std::shared_ptr<db::Connection>& cn);

// What ReleaseObjects left for the next report (release_objects.cpp).
struct ReleasedState {
  std::string names;  // "[Type], [Type]" for the line "    Released Objects: "
  std::shared_ptr<db::Connection> kept;
};
ReleasedState& Released();

// Forget the state of one part (ResetState calls them all).
void ResetReport();
void ResetReleased();
void ResetMessages();
void ResetWarnings();

// Runs one step whose failure must not disturb the error being reported.
template <class F>
void Tolerant(F&& step) noexcept {
  try {
    step();
  } catch (...) {  // a step that fails leaves its part out; the error stays the same
  }
}

// The value, or `fallback` when it cannot be gathered.
template <class F>
std::string ValueOr(F&& get, std::string fallback) noexcept {
  try {
    return get();
  } catch (...) {  // a value that cannot be gathered shows as the fallback
    return fallback;
  }
}

// A facility of the host, or an error that the caller turns into "?" or "".
template <class T>
T& Need(T* facility) {
  if (facility == nullptr) throw runtime::AppError(runtime::kErrObjectNotSet);
  return *facility;
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);

}  // namespace errmgr::internal
