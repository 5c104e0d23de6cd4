#pragma once
// A recording Dialogs for tests: every call is kept in calls() and answered from the scripted
// queues. An empty queue answers as a user pressing Enter would: a message box with its default
// button, an input box with its default text; a choice dialog with -1 (cancelled), so that an
// unscripted choice never triggers a repair. One thread at a time.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

struct DialogCall {
  enum class Kind { MsgBox, InputBox, Choose };
  Kind kind = Kind::MsgBox;
  std::string text;                  // message, prompt or question
  int style = 0;                     // message boxes only
  std::string caption;               // caption or title as passed (empty stays empty)
  std::string defaultText;           // input boxes only
  std::vector<std::string> options;  // choice dialogs only
  std::string extraButton;           // message boxes with an extra button only
};

class FakeDialogs : public Dialogs {
 public:
  MsgBoxResult MsgBox(const std::string& text, int style = mbOKOnly,
                      const std::string& caption = {}) override {
    calls_.push_back({DialogCall::Kind::MsgBox, text, style, caption, {}, {}, {}});
    if (msgBoxAnswers_.empty()) return DefaultButton(style);
    MsgBoxResult answer = msgBoxAnswers_.front();
    msgBoxAnswers_.pop_front();
    return answer;
  }
  // Recorded as a message box with its extraButton; answered from the message box queue.
  MsgBoxResult MsgBoxWithButton(const std::string& text, int style, const std::string& extraButton,
                                const std::string& caption = {}) override {
    MsgBoxResult answer = MsgBox(text, style, caption);
    calls_.back().extraButton = extraButton;
    return answer;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                      const std::string& defaultText = {}) override {
    calls_.push_back({DialogCall::Kind::InputBox, prompt, 0, title, defaultText, {}, {}});
    if (inputAnswers_.empty()) return defaultText;
    std::optional<std::string> answer = std::move(inputAnswers_.front());
    inputAnswers_.pop_front();
    return answer;
  }
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override {
    calls_.push_back({DialogCall::Kind::Choose, question, 0, title, {}, options, {}});
    if (choiceAnswers_.empty()) return -1;
    int answer = choiceAnswers_.front();
    choiceAnswers_.pop_front();
    return answer;
  }

  // Scripted answers, used first in first out, one queue per kind of dialog.
  void QueueMsgBox(MsgBoxResult answer) { msgBoxAnswers_.push_back(answer); }
  void QueueInput(std::optional<std::string> answer) { inputAnswers_.push_back(std::move(answer)); }
  void QueueChoice(int answer) { choiceAnswers_.push_back(answer); }

  const std::vector<DialogCall>& calls() const { return calls_; }
  // The calls of one kind, in order.
  std::vector<DialogCall> CallsOf(DialogCall::Kind kind) const {
    std::vector<DialogCall> out;
    for (const DialogCall& c : calls_)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  void Clear() { calls_.clear(); }

 private:
  std::vector<DialogCall> calls_;
  std::deque<MsgBoxResult> msgBoxAnswers_;
  std::deque<std::optional<std::string>> inputAnswers_;
  std::deque<int> choiceAnswers_;
};

}  // namespace platform
