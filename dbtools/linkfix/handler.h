#pragma once
// The procedures of this program number their statements, so that an error report names the
// failing one ("in Zeile 30"). Called inside a catch block, ErrorInAt sets that number on the
// error being handled and hands it to errmgr::ErrorIn (which throws it on with errReraise).

#include <cstdint>
#include <memory>
#include <string>

#include "dbtools/common/errmgr.h"

namespace linkfix {

void ErrorInAt(std::int32_t line, const std::string& method, const errmgr::Values& values,
               std::int32_t flags, std::shared_ptr<runtime::Object> dbObject = nullptr);

// Shows "Unerwarteter Fehler <number>: <description>" and "[<handler>]" through MsgBoxEx with
// the critical icon and clears the current error: the end of a top-level handler.
void ShowUnexpected(const std::string& handler);

}  // namespace linkfix
