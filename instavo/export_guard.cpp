#include "instavo/export_guard.h"

namespace instavo {

void ShowFailureBox(platform::Dialogs& (*dialogs)(), const char* box,
                    const std::string& what) noexcept {
  try {
    std::string text = box;
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, what);
    dialogs().MsgBox(text, platform::mbOKOnly | platform::mbCritical, "Vondra.dll");
  } catch (...) {  // no dialogs in this process: the export's result reports the failure
  }
}

}  // namespace instavo
