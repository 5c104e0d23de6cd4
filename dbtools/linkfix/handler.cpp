/*
 * Reports errors for the correction window's event handlers. ErrorInAt stamps the statement number
 * onto the exception being handled and passes it to errmgr::ErrorIn. ShowUnexpected shows the
 * current error in a critical box and then clears it, which ends a top-level handler.
 */
#include "dbtools/linkfix/handler.h"

#include <exception>

#include "dbtools/common/msgbox_ex.h"
#include "platform/dialogs.h"
#include "runtime/app_error.h"

namespace linkfix {

void ErrorInAt(std::int32_t line, const std::string& method, const errmgr::Values& values,
               std::int32_t flags, std::shared_ptr<runtime::Object> dbObject) {
  if (std::current_exception()) {
    try {
      // Rethrowing the active exception is how its type is tested; only an AppError can take the
      // statement number.
      throw;
    } catch (runtime::AppError& e) {
      e.line = line;
      errmgr::ErrorIn(method, values, flags, std::move(dbObject));
      return;
    } catch (...) {
      // Not an AppError: ErrorIn turns it into one (without a statement number).
    }
  }
  errmgr::ErrorIn(method, values, flags, std::move(dbObject));
}

void ShowUnexpected(const std::string& handler) {
  const runtime::AppError& e = errmgr::Err();
  msgbox_ex::MsgBoxEx("Unerwarteter Fehler " + std::to_string(e.number) + ": " + e.description +
                          "\r\n[" + handler + "]",
                      platform::mbCritical);
  errmgr::ClearCurrentError();
}

}  // namespace linkfix
