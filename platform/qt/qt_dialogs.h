#pragma once
// The dialogs as Qt 6 Widgets: QMessageBox, QInputDialog and a list-based choice dialog, with
// German button texts. A program with a display calls RegisterQtDialogs() once at start; from
// then on platform::MakeDialogs() gives these whenever the environment asks for Qt.

#include <memory>

#include "platform/dialogs.h"

class QApplication;

namespace platform::qt {

class QtDialogs : public Dialogs {
 public:
  // Uses the running QApplication; creates one (owned by this object) when there is none.
  QtDialogs();
  ~QtDialogs() override;
  QtDialogs(const QtDialogs&) = delete;
  QtDialogs& operator=(const QtDialogs&) = delete;

  // Closing a message box with the window's close button or Escape answers Cancel where the box
  // has one, OK for an OK-only box, Abort for Abort/Retry/Ignore, and otherwise what Qt picks
  // as the escape button (No for Yes/No).
  MsgBoxResult MsgBox(const std::string& text, int style = mbOKOnly,
                      const std::string& caption = {}) override;
  // The extra button stands after the standard ones.
  MsgBoxResult MsgBoxWithButton(const std::string& text, int style, const std::string& extraButton,
                                const std::string& caption = {}) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                      const std::string& defaultText = {}) override;
  // The first option is selected at the start; a double click chooses at once.
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override;

 private:
  int argc_ = 1;
  char arg0_[8] = "kalivo";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> ownApp_;
};

std::unique_ptr<Dialogs> MakeQtDialogs();
// Makes MakeDialogs() give QtDialogs when Qt is chosen (see platform/dialogs.h).
void RegisterQtDialogs();

}  // namespace platform::qt
