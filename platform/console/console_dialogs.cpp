/*
 * Each box prints a header, the text and, when it has more than one answer, an answers line, then
 * reads lines until one maps to a result. Show builds the button set and the extra button's words
 * and offers them through one list. It then loops over ReadAnswer, and AnswerToResult maps each
 * word to a button the box has. Matching is exact, because callers trim blanks and lower the case
 * first.
 */
#include "platform/console/console_dialogs.h"

#include <charconv>
#include <istream>
#include <ostream>

#include "runtime/text.h"

namespace platform {

namespace {

struct ButtonSet {
  std::vector<MsgBoxResult> buttons;
  MsgBoxResult onEndOfInput;
};

// End of input answers Cancel, even for a Yes/No box that has no Cancel button. Only the OK-only
// set has one button, so it answers OK, and only the Abort/Retry/Ignore set starts with Abort.
ButtonSet ButtonsOf(int style) {
  ButtonSet set{MsgBoxButtons(style), mrCancel};
  if (set.buttons.size() == 1)
    set.onEndOfInput = mrOK;
  else if (set.buttons.front() == mrAbort)
    set.onEndOfInput = mrAbort;
  return set;
}

bool Has(const ButtonSet& set, MsgBoxResult r) {
  for (MsgBoxResult b : set.buttons)
    if (b == r) return true;
  return false;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (word == w) return true;
  return false;
}

bool IsCancelWord(const std::string& w) { return OneOf(w, {"a", "abbrechen", "c", "cancel"}); }

// The button an answer word stands for in this box, or 0 when it stands for none of them.
int AnswerToResult(const std::string& word, const ButtonSet& set) {
  // Returns the first candidate the box has, so the order matters: a yes word in an OK/Cancel box
  // finds no mrYes and falls through to mrOK.
  auto pick = [&](std::initializer_list<MsgBoxResult> candidates) -> int {
    for (MsgBoxResult r : candidates)
      if (Has(set, r)) return r;
    return 0;
  };
  if (OneOf(word, {"j", "ja", "y", "yes"})) return pick({mrYes, mrOK});
  if (OneOf(word, {"n", "nein", "no"})) return pick({mrNo});
  if (IsCancelWord(word)) {
    // In an OK-only box a cancel word answers OK, as Escape closes such a box.
    if (set.buttons.size() == 1) return mrOK;
    return pick({mrCancel, mrAbort});
  }
  if (OneOf(word, {"ok", "o"})) return pick({mrOK});
  if (OneOf(word, {"w", "wiederholen", "r", "retry"})) return pick({mrRetry});
  if (OneOf(word, {"i", "ignorieren", "ignore"})) return pick({mrIgnore});
  if (word == "abort") return pick({mrAbort});
  // 0 is no MsgBoxResult value, so the caller can test the result as false.
  return 0;
}

const char* GermanWord(MsgBoxResult r) {
  switch (r) {
    case mrOK: return "ok";
    case mrCancel: return "abbrechen";
    case mrAbort: return "abbrechen";
    case mrRetry: return "wiederholen";
    case mrIgnore: return "ignorieren";
    case mrYes: return "ja";
    case mrNo: return "nein";
    case mrExtraButton: return "";
  }
  return "";
}

// The short answer the answers line shows for a button.
std::string ShortWord(MsgBoxResult r) {
  switch (r) {
    case mrOK: return "o";
    case mrCancel:
    case mrAbort: return "a";
    case mrRetry: return "w";
    case mrIgnore: return "i";
    case mrYes: return "j";
    case mrNo: return "n";
    case mrExtraButton: return "";
  }
  return "";
}

}  // namespace

std::string ConsoleText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Example: "a\r\nb\rc" gives "a\nb\nc". A CR followed by LF is one break, so the LF is
    // skipped, and a lone LF is copied as it is.
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

std::string CaptionOrTitle(const std::string& caption) {
  return caption.empty() ? ApplicationTitle() : caption;
}

}  // namespace

std::string MsgBoxIconName(int style) {
  // Bits 4 to 7 hold the icon (16, 32, 48, 64). The button and default-button bits are masked off,
  // and any other value there shows as "none".
  switch (style & 0xF0) {
    case mbCritical: return "critical";
    case mbQuestion: return "question";
    case mbExclamation: return "warning";
    case mbInformation: return "information";
    default: return "none";
  }
}

std::string MsgBoxButtonsName(int style) {
  // The low four bits hold the button set; an unknown set is named "OK", as MsgBoxButtons treats
  // it as OK only.
  switch (style & 0x0F) {
    case mbOKCancel: return "OKCancel";
    case mbAbortRetryIgnore: return "AbortRetryIgnore";
    case mbYesNoCancel: return "YesNoCancel";
    case mbYesNo: return "YesNo";
    case mbRetryCancel: return "RetryCancel";
    default: return "OK";
  }
}

bool ConsoleDialogs::ReadAnswer(std::string& line) {
  out_ << "> " << std::flush;
  if (!std::getline(in_, line)) {
    // At end of input the line end is written here, so later output does not continue on the
    // prompt's line.
    out_ << '\n' << std::flush;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

MsgBoxResult ConsoleDialogs::MsgBox(const std::string& text, int style,
                                    const std::string& caption) {
  return Show(text, style, {}, caption);
}

MsgBoxResult ConsoleDialogs::MsgBoxWithButton(const std::string& text, int style,
                                              const std::string& extraButton,
                                              const std::string& caption) {
  return Show(text, style, extraButton, caption);
}

MsgBoxResult ConsoleDialogs::Show(const std::string& text, int style,
                                  const std::string& extraButton, const std::string& caption) {
  const ButtonSet set = ButtonsOf(style);
  const MsgBoxResult defaultButton = DefaultButton(style);
  // The extra button's answer words: its text without the access-key mark, and its first letter
  // unless that letter already answers one of the standard buttons.
  std::string extraShown;
  for (char c : extraButton)
    if (c != '&') extraShown += c;
  const std::string extraWord = runtime::ToLowerText(extraShown);
  // Takes the first byte of the lowered text and clears it when it is one of the standard answer
  // letters. So "Neu" can be answered only by "neu" and is listed without a short form.
  std::string extraLetter = extraWord.substr(0, 1);
  if (OneOf(extraLetter, {"j", "y", "n", "a", "c", "o", "w", "r", "i"})) extraLetter.clear();

  const bool answerRequired = (style & mbAnswerRequired) != 0;
  // Every answer with its short form; the default marked, or none for a required answer.
  std::vector<std::string> words;
  std::string answers;
  // Each answer goes into words, for the hint lines, and into the answers line, where it shows as
  // "short = word" or as the word alone when it has no short form.
  auto offer = [&](const std::string& shortForm, const std::string& word, bool isDefault) {
    words.push_back(word);
    answers +=
        (answers.empty() ? "" : ", ") + (shortForm.empty() ? word : shortForm + " = " + word);
    if (isDefault && !answerRequired) answers += " (Vorgabe)";
  };
  for (MsgBoxResult b : set.buttons) offer(ShortWord(b), GermanWord(b), b == defaultButton);
  if (!extraWord.empty()) offer(extraLetter, extraWord, false);

  out_ << '[' << CaptionOrTitle(caption) << "] (icon: " << MsgBoxIconName(style)
       << "; buttons: " << MsgBoxButtonsName(style) << ")\n"
       << ConsoleText(text) << '\n';
  // An OK-only box without an extra button has one word, so it prints no answers line.
  if (words.size() > 1) {
    out_ << "Antworten: " << answers;
    if (answerRequired) out_ << "; ohne Vorgabe, bitte eine Antwort eingeben";
    out_ << '\n';
  }
  auto listOfWords = [&] {
    std::string list;
    for (size_t i = 0; i < words.size(); ++i)
      list += (i == 0 ? "" : i + 1 == words.size() ? " oder " : ", ") + words[i];
    return list;
  };
  std::string line;
  while (ReadAnswer(line)) {
    std::string word = runtime::ToLowerText(runtime::Trim(line, runtime::kLineBlanks));
    // With a required answer, an empty or blank line is no answer: the reason is printed and the
    // question is asked again.
    if (word.empty() && answerRequired) {
      out_ << "Diese Frage ändert Daten und braucht eine Antwort: " << listOfWords() << ".\n";
      continue;
    }
    if (word.empty()) return defaultButton;
    // The extra words are tested before the standard ones, so an extra text that equals a standard
    // word answers the extra button.
    if (!extraWord.empty() && (word == extraWord || (!extraLetter.empty() && word == extraLetter)))
      return mrExtraButton;
    if (int r = AnswerToResult(word, set)) return static_cast<MsgBoxResult>(r);
    out_ << "Bitte antworten Sie mit " << listOfWords()
         << " (leer: " << (answerRequired ? "keine Antwort" : GermanWord(defaultButton)) << ").\n";
  }
  return set.onEndOfInput;
}

std::optional<std::string> ConsoleDialogs::InputBox(const std::string& prompt,
                                                    const std::string& title,
                                                    const std::string& defaultText) {
  out_ << '[' << CaptionOrTitle(title) << "] (input";
  if (!defaultText.empty()) out_ << "; default: " << defaultText;
  out_ << ")\n" << ConsoleText(prompt) << '\n';
  std::string line;
  if (!ReadAnswer(line)) return std::nullopt;
  // An empty line gives the default text, which is empty when none was passed. The line is not
  // trimmed, so blanks come back as typed.
  if (line.empty()) return defaultText;
  return line;
}

int ConsoleDialogs::Choose(const std::string& title, const std::string& question,
                           const std::vector<std::string>& options) {
  const int count = static_cast<int>(options.size());
  out_ << '[' << CaptionOrTitle(title) << "] (choice: 1-" << count << ")\n"
       << ConsoleText(question) << '\n';
  for (int i = 0; i < count; ++i) out_ << (i + 1) << ") " << options[i] << '\n';
  // The options are printed even when there are none, but then no line is read.
  if (count == 0) return -1;
  std::string line;
  while (ReadAnswer(line)) {
    std::string word = runtime::ToLowerText(runtime::Trim(line, runtime::kLineBlanks));
    if (word.empty() || IsCancelWord(word)) return -1;
    int n = 0;
    // from_chars accepts no leading "+" or blanks, and the end check rejects trailing text, so
    // "+1" and "1x" are asked again. "-1" parses but fails the range check.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (ec == std::errc() && end == word.data() + word.size() && n >= 1 && n <= count) return n;
    out_ << "Bitte eine Nummer von 1 bis " << count << " eingeben (leer: abbrechen).\n";
  }
  return -1;
}

}  // namespace platform
