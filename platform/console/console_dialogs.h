#pragma once
// The console form of the dialogs, for runs without a display (SSH, scripts). Each dialog is
// written to `out` and answered by one line from `in`:
//
//   [Caption] (icon: warning; buttons: YesNo)
//   text, line breaks kept
//   > answer
//
// Message box answers (any case, blanks around ignored): j/ja/y/yes = Yes, n/nein/no = No,
// a/abbrechen/c/cancel = Cancel, ok/o = OK, w/wiederholen/r/retry = Retry,
// i/ignorieren/ignore = Ignore, abort = Abort. A yes word confirms an OK button, a cancel word
// stands for Abort in an Abort/Retry/Ignore box and for OK in an OK-only box (as Escape does).
// An empty line chooses the default button (mbDefaultButton2/3; the first button when the box
// has fewer). End of input answers Cancel; an OK-only box answers OK, Abort/Retry/Ignore
// answers Abort, and Yes/No answers Cancel (which callers testing for mrYes read as "not yes").
// Any other answer is asked again after a hint line.
//
// Below the text of a box with more than one button, one line lists every answer with its
// short form and marks the default: "Antworten: j = ja (Vorgabe), n = nein, a = abbrechen".
// A box with an extra button (MsgBoxWithButton) lists it last; its answer is the button's text
// without "&" (any case), or its first letter when that letter stands for no other answer.
// With mbAnswerRequired (a question whose answer changes data) no default is marked and an
// empty line does not answer: the question is asked again.
//
// Choice dialog: header "[Title] (choice: 1-N)", the question, then one line "N) option" each;
// the answer is the option's number. An empty line, a cancel word or end of input cancels (-1);
// anything else (not a number, out of range) is asked again. Without options the dialog is
// shown and -1 returned at once.
//
// Input box: header "[Title] (input)" or "[Title] (input; default: text)", the prompt, then the
// answer line taken as it stands (only a trailing CR is removed). An empty line gives the
// default text, end of input std::nullopt.

#include <iosfwd>

#include "platform/dialogs.h"

namespace platform {

class ConsoleDialogs : public Dialogs {
 public:
  // Both streams must outlive this object.
  ConsoleDialogs(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  MsgBoxResult MsgBox(const std::string& text, int style = mbOKOnly,
                      const std::string& caption = {}) override;
  MsgBoxResult MsgBoxWithButton(const std::string& text, int style, const std::string& extraButton,
                                const std::string& caption = {}) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                      const std::string& defaultText = {}) override;
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override;

 private:
  // Writes the prompt "> " and reads one answer line; false at end of input.
  bool ReadAnswer(std::string& line);
  MsgBoxResult Show(const std::string& text, int style, const std::string& extraButton,
                    const std::string& caption);

  std::istream& in_;
  std::ostream& out_;
};

// The names the console header uses for the icon and the button set of a style value.
std::string MsgBoxIconName(int style);
std::string MsgBoxButtonsName(int style);
// A text of the programs as the console shows it: every line break (CR LF, or a CR alone) as a
// plain line end.
std::string ConsoleText(const std::string& text);

}  // namespace platform
