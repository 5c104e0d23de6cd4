#pragma once
// shmMsgboxEx: message boxes that first save the pending error report, to the trace when a
// tracer is registered and active, else to the error file "<executable>.err" in the program's
// folder (or the registered path).

#include <memory>
#include <string>

#include "platform/dialogs.h"

class Tracer;

namespace msgbox_ex {

// Shows a message box with the button and icon bits of `buttons` (an empty title means the
// application title) and returns the button pressed. When an error is current, its report is
// saved first (through ErrorIn "MSGBOX_ERRORCLOSE" when no report has been completed since the
// last save).
platform::MsgBoxResult MsgBoxEx(const std::string& prompt, int buttons = platform::mbOKOnly,
                                const std::string& title = {});
// Writes the text to the registered tracer when it is active, else to the error file.
void pMbxSaveError(const std::string& text);
// Appends a marker line and the text to the error file. Errors are ignored.
void pMbxLogToFile(const std::string& text);
// Registers the tracer (may be null) and the error file path ("" keeps the default). The module
// starts afresh: no report counts as saved.
void RegisterMsgBoxEx(std::shared_ptr<Tracer> tracer, const std::string& errorFilePath);
// The error file in use.
std::string ErrorFilePath();

}  // namespace msgbox_ex
