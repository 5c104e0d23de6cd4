#include "dbtools/common/msgbox_ex.h"

#include <exception>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/common/tracer.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/system_info.h"

namespace msgbox_ex {
namespace {

struct State {
  std::shared_ptr<Tracer> tracer;
  std::string errorFile;
  std::uint64_t savedAt = 0;  // errmgr::CompletedReports() at the last save
  bool savedOnce = false;
};

State& S() {
  static State state;
  return state;
}

}  // namespace

void RegisterMsgBoxEx(std::shared_ptr<Tracer> tracer, const std::string& errorFilePath) {
  S() = State{std::move(tracer), errorFilePath, errmgr::CompletedReports(), false};
}

std::string ErrorFilePath() {
  if (!S().errorFile.empty()) return S().errorFile;
  auto& h = errmgr::GetHost();
  if (h.system == nullptr) return ".err";
  const std::string folder = h.files != nullptr ? platform::OwnFilesFolder(*h.system, *h.files)
                                                : h.system->ProgramFolder();
  return StringTools::AddBackslash(folder) + h.system->ExecutableName() + ".err";
}

void pMbxLogToFile(const std::string& text) {
  try {
    auto& h = errmgr::GetHost();
    if (h.files == nullptr) return;
    platform::WriteWholeFile(*h.files, ErrorFilePath(),
                             "\r\n*** written by pMbxLogToFile ***\r\n" + text + "\r\n",
                             platform::WriteMode::Append);
  } catch (...) {  // saving the report is best effort; the message box must still appear
  }
}

void pMbxSaveError(const std::string& text) {
  try {
    auto& tracer = S().tracer;
    if (tracer && tracer->IsActive()) {
      tracer->Write(text, 0, "shmMsgboxEx.pMbxSaveError", Tracer::kBlock);
    } else {
      pMbxLogToFile(text);
    }
  } catch (...) {  // as above
  }
}

platform::MsgBoxResult MsgBoxEx(const std::string& prompt, int buttons, const std::string& title) {
  auto& s = S();
  // An error is current inside a handler (an exception being handled) or while Err() holds one.
  // Outside a handler, an Err() whose report was saved and not followed by another report is
  // the error of a handler that has ended: it is not saved a second time.
  const bool handling = std::current_exception() != nullptr;
  if (handling) errmgr::CaptureCurrentException();
  const bool stale = !handling && s.savedOnce && s.savedAt == errmgr::CompletedReports();
  if (errmgr::Err().number != 0 && !stale) {
    if (s.savedAt == errmgr::CompletedReports()) {
      try {
        errmgr::ErrorIn("MSGBOX_ERRORCLOSE", {}, errmgr::errMarkHandled);
      } catch (...) {  // without errReraise ErrorIn does not throw; nothing may stop the box
      }
    }
    s.savedAt = errmgr::CompletedReports();
    s.savedOnce = true;
    const std::string rule(65, '=');
    pMbxSaveError("\r\n" + rule + "\r\nL O G E V E N T (from Msgbox)\r\n" + rule + "\r\n" +
                  errmgr::ErrorReport());
  }
  return platform::Dialogs::Default().MsgBox(prompt, buttons, title);
}

}  // namespace msgbox_ex
