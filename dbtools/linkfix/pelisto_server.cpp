/*
 * Builds the Pelisto base address from two registry values read through the injected reader, and
 * reports any exception through ErrorInAt with the last statement number reached.
 */
#include "dbtools/linkfix/pelisto_server.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/linkfix/handler.h"

namespace linkfix {

std::string clsPlsOld::GetBaseUrl() {
  // Holds the number of the statement being run, so an error report shows which step threw, for
  // example 20 when reading the server name failed.
  std::int32_t line = 0;
  try {
    line = 10;
    const std::string port = readRegistry_(kPelistoPortValue);
    line = 20;
    const std::string server = readRegistry_(kPelistoServerValue);
    line = 30;
    if (port.empty() || server.empty()) return {};
    return StringTools::AddTrailing("http://" + server + ":" + port, "/");
  } catch (...) {
    ErrorInAt(line, "clsPlsOld.GetBaseUrl", {}, errmgr::errReraise | errmgr::errMarkHandled);
  }
  return {};
}

}  // namespace linkfix
