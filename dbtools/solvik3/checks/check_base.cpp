#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

void PassOn(const std::string& method, const errmgr::Values& values,
            std::shared_ptr<runtime::Object> dbObject, const std::string& envNames,
            const errmgr::Values& envValues) {
  errmgr::ErrorIn(method, values, errmgr::errReraise | errmgr::errMarkHandled, std::move(dbObject),
                  envNames, envValues);
  // ErrorIn with errReraise always throws; should it ever return, the error being handled goes on
  // as it is.
  throw;
}

}  // namespace solvik3
