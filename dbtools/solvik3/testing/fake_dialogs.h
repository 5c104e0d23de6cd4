#pragma once
// A recording Dialogs double for the check tests: every message box, input box and choice is
// recorded in `calls`, in order, and answered from the matching queue. An empty queue answers
// as the console does at the end of input: Cancel where the box has a Cancel button, No for a
// Yes/No box, OK for an OK-only box; an input box gives std::nullopt, a choice -1 (cancelled).
// So a test that forgets to script an answer never consents to a repair by accident.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace solvik3::testing {

class FakeDialogs : public platform::Dialogs {
 public:
  enum class Kind { MsgBox, InputBox, Choose };
  struct Call {
    Kind kind = Kind::MsgBox;
    std::string text;     // message, prompt or question
    int style = 0;        // MsgBox only: buttons + icon as passed
    std::string caption;  // caption or title
    std::vector<std::string> options;  // Choose only
  };

  std::vector<Call> calls;
  std::deque<platform::MsgBoxResult> msgBoxAnswers;
  std::deque<std::optional<std::string>> inputAnswers;
  std::deque<int> chooseAnswers;

  platform::MsgBoxResult MsgBox(const std::string& text, int style = platform::mbOKOnly,
                                const std::string& caption = {}) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                      const std::string& defaultText = {}) override;
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override;

  // Texts of the message boxes shown so far, in order.
  std::vector<std::string> MessageTexts() const;
  void Reset();
};

}  // namespace solvik3::testing
