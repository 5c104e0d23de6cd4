/*
 * Stands in for the user's dialogs: each call is appended to `calls_` with its text, style,
 * caption and other arguments, and its answer is taken from the front of a queue the test filled
 * beforehand. When a queue is empty, a default answer is given instead: the style's default button
 * for message boxes, the default text for input boxes, and -1 for choices. `CallsOf` then lets the
 * test check which dialogs were shown, and in what order.
 */
#include "platform/fake_dialogs.h"

namespace platform {

MsgBoxResult FakeDialogs::MsgBox(const std::string& text, int style, const std::string& caption) {
  calls_.push_back({DialogCall::Kind::MsgBox, text, style, caption, {}, {}, {}});
  if (msgBoxAnswers_.empty()) return DefaultButton(style);
  MsgBoxResult answer = msgBoxAnswers_.front();
  msgBoxAnswers_.pop_front();
  return answer;
}

MsgBoxResult FakeDialogs::MsgBoxWithButton(const std::string& text, int style,
                                           const std::string& extraButton,
                                           const std::string& caption) {
  // Goes through `MsgBox` so that it takes its answer from the same queue and records the call.
  // Only then can `calls_.back()` be the entry to which the extra button is added.
  MsgBoxResult answer = MsgBox(text, style, caption);
  calls_.back().extraButton = extraButton;
  return answer;
}

std::optional<std::string> FakeDialogs::InputBox(const std::string& prompt,
                                                 const std::string& title,
                                                 const std::string& defaultText) {
  calls_.push_back({DialogCall::Kind::InputBox, prompt, 0, title, defaultText, {}, {}});
  // With no scripted answer the user is taken to accept the suggested text; a queued
  // `std::nullopt` stands for a cancelled box.
  if (inputAnswers_.empty()) return defaultText;
  std::optional<std::string> answer = std::move(inputAnswers_.front());
  inputAnswers_.pop_front();
  return answer;
}

int FakeDialogs::Choose(const std::string& title, const std::string& question,
                        const std::vector<std::string>& options) {
  calls_.push_back({DialogCall::Kind::Choose, question, 0, title, {}, options, {}});
  // -1 stands for no option chosen.
  if (choiceAnswers_.empty()) return -1;
  int answer = choiceAnswers_.front();
  choiceAnswers_.pop_front();
  return answer;
}

// Copies the matching calls, in the order they were made.
std::vector<DialogCall> FakeDialogs::CallsOf(DialogCall::Kind kind) const {
  std::vector<DialogCall> out;
  for (const DialogCall& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace platform
