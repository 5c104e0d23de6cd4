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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace errmgr {

enum ErrFlags : std::int32_t {
  errReraise = 1,
  errMarkHandled = 2,
  errRollback = 16,
  errCloseConnection = 64,
};

using Values = std::vector<runtime::Variant>;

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

std::string ErrorReport();
void SaveError();
void RestoreError();
void ClearError();

// Hands "Eine interne Zusicherung wurde verletzt: ", CR LF and the text to WriteWarning when
// the condition is false.
void Assert(bool condition, const std::string& text);

}  // namespace errmgr
