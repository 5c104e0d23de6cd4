// The table of user messages of RaiseUserError: the texts the classic programs kept as string
// resources numbered message number + 8000. A user error is an expected condition the user can
// mend (a missing setting, a missing file); it gets no error report.

#include <cstdint>
#include <string>

#include "dbtools/common/errmgr.h"

namespace errmgr {
namespace {

struct UserMessage {
  std::int32_t resource;  // message number + 8000
  const char* text;
};

constexpr UserMessage kUserMessages[] = {
    {8101,
     "Es ist keine Verbindung zur KALIVO-Datenbank eingerichtet. Bitte geben Sie die Datenbank "
     "mit der Option --db an, setzen Sie die Umgebungsvariable KALIVO_DB oder tragen Sie den "
     "Wert 'ConnectionString' unter 'HKEY_LOCAL_MACHINE\\SOFTWARE\\OV\\KALIVO' ein."},
    {8102, "Die KALIVO-Datenbank '[p1]' (angegeben über [p2]) wurde nicht gefunden."},
};

}  // namespace

std::string UserMessageText(std::int32_t messageNumber) {
  const std::int64_t resource = static_cast<std::int64_t>(messageNumber) + 8000;
  for (const auto& m : kUserMessages)
    if (m.resource == resource) return m.text;
  return "[Resource missing for Error " + std::to_string(messageNumber) + "]";
}

}  // namespace errmgr
