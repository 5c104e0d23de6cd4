/*
 * Implements the recording dialog double. Each of MsgBox, InputBox and Choose appends a Call to
 * calls before answering, and pops its answer from its own queue. Scripted answers are therefore
 * used in the order the code under test asks, and the three kinds never take each other's answers.
 * Reset empties the record and all queues, so one instance can serve several cases.
 */
#include "dbtools/solvik3/testing/fake_dialogs.h"

namespace solvik3::testing {

platform::MsgBoxResult FakeDialogs::MsgBox(const std::string& text, int style,
                                           const std::string& caption) {
  calls.push_back({Kind::MsgBox, text, style, caption, {}});
  if (!msgBoxAnswers.empty()) {
    auto answer = msgBoxAnswers.front();
    msgBoxAnswers.pop_front();
    return answer;
  }
  // The low three bits pick the button set, so any higher bits passed along with mbYesNo still
  // give mrNo. Any other button set answers mrCancel.
  switch (style & 7) {
    case platform::mbOKOnly: return platform::mrOK;
    case platform::mbYesNo: return platform::mrNo;
    case platform::mbAbortRetryIgnore: return platform::mrAbort;
    default: return platform::mrCancel;
  }
}

std::optional<std::string> FakeDialogs::InputBox(const std::string& prompt, const std::string& title,
                                                 const std::string& defaultText) {
  (void)defaultText;
  // InputBox has no style, so 0 is recorded, and the default text is not kept.
  calls.push_back({Kind::InputBox, prompt, 0, title, {}});
  if (inputAnswers.empty()) return std::nullopt;
  auto answer = inputAnswers.front();
  inputAnswers.pop_front();
  return answer;
}

int FakeDialogs::Choose(const std::string& title, const std::string& question,
                        const std::vector<std::string>& options) {
  calls.push_back({Kind::Choose, question, 0, title, options});
  if (chooseAnswers.empty()) return -1;
  int answer = chooseAnswers.front();
  chooseAnswers.pop_front();
  return answer;
}

// Only MsgBox calls count; prompts and questions are left out.
std::vector<std::string> FakeDialogs::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.kind == Kind::MsgBox) out.push_back(c.text);
  return out;
}

void FakeDialogs::Reset() {
  calls.clear();
  msgBoxAnswers.clear();
  inputAnswers.clear();
  chooseAnswers.clear();
}

}  // namespace solvik3::testing
