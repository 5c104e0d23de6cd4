// The console dialogs answered by any input: each dialog ends (an answer, the default or the
// end of input), never asks forever, and gives only the answers its buttons allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/console_dialogs.h"

namespace {

// One of the box's buttons; a Yes/No box answers Cancel at the end of input, as callers expect.
bool AllowedAnswer(int style, platform::MsgBoxResult r) {
  const std::vector<platform::MsgBoxResult> buttons = platform::MsgBoxButtons(style);
  if (std::find(buttons.begin(), buttons.end(), r) != buttons.end()) return true;
  return r == platform::mrCancel && buttons.size() == 2 && buttons[0] == platform::mrYes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int style = in.ConsumeIntegral<std::uint16_t>();
  const int optionCount = in.ConsumeIntegralInRange(0, 12);
  std::vector<std::string> options;
  for (int i = 0; i < optionCount; ++i) options.push_back("Option " + std::to_string(i + 1));
  const std::string defaultText = in.ConsumeRandomLengthString(16);
  std::istringstream answers(in.ConsumeRemainingBytesAsString());
  std::ostringstream shown;
  platform::ConsoleDialogs dialogs(answers, shown);

  const platform::MsgBoxResult r = dialogs.MsgBox("Weiter?\r\nZeile 2", style, "Titel");
  if (!AllowedAnswer(style, r)) std::abort();
  const int choice = dialogs.Choose("Auswahl", "Welche?", options);
  if (choice != -1 && (choice < 1 || choice > optionCount)) std::abort();
  dialogs.InputBox("Eingabe", "Titel", defaultText);
  return 0;
}
