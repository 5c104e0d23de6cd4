#pragma once
// Message boxes, input box and choice dialog. Three implementations: Qt 6 Widgets when a display
// is there, the console form otherwise (written to standard output, answered from standard
// input), and a recording fake for tests (platform/testing/fake_dialogs.h). MakeDialogs() picks
// one: KALIVO_UI=console|qt forces one; else Qt when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
// is set; else console.
//
// One route: a program's models and modules reach the user through Dialogs::Default() (or the
// Dialogs a test gives a model's services). A program whose run needs another form than the
// environment's choice (a scripted run that asks nothing) sets it once with DefaultDialogsScope.
//
// Thread rules: boxes are modal and belong to the user-interface thread; every call of a Dialogs
// comes from that thread (the Qt implementation needs the thread of the QApplication, the
// console one reads one answer at a time from standard input). Default() itself may be called
// from any thread and makes its implementation once. SetApplicationTitle, RegisterGuiDialogs and
// DefaultDialogsScope belong to the program's start (or a test's set-up), before the boxes they
// concern.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Button sets and icons, numbered as the classic message box numbers them, so that callers can
// combine them into one style value as the original code did (vbYesNoCancel + vbCritical).
enum MsgBoxStyle : int {
  mbOKOnly = 0,
  mbOKCancel = 1,
  mbAbortRetryIgnore = 2,
  mbYesNoCancel = 3,
  mbYesNo = 4,
  mbRetryCancel = 5,
  mbCritical = 16,
  mbQuestion = 32,
  mbExclamation = 48,  // the warning icon
  mbInformation = 64,
  mbDefaultButton2 = 256,
  mbDefaultButton3 = 512,
  // Ours, beyond the classic values: the answer changes the practice's data. The window keeps
  // its default button; the console form takes no empty line for such a question and asks again.
  mbAnswerRequired = 0x01000000,
};

// Results, numbered as the classic message box returns them.
enum MsgBoxResult : int {
  mrOK = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrExtraButton = 100,  // the extra button of MsgBoxWithButton
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // style = buttons + icon (+ default button). An empty caption means the application title.
  virtual MsgBoxResult MsgBox(const std::string& text, int style = mbOKOnly,
                              const std::string& caption = {}) = 0;
  // The same box with one more button after the style's set, labelled `extraButton` ("&" marks
  // its access key); returns mrExtraButton when that button is chosen. The default shows the
  // plain box, so a Dialogs without it never offers the extra choice.
  virtual MsgBoxResult MsgBoxWithButton(const std::string& text, int style,
                                        const std::string& extraButton,
                                        const std::string& caption = {}) {
    (void)extraButton;
    return MsgBox(text, style, caption);
  }
  // Returns the entered text, or std::nullopt on Cancel / end of input.
  virtual std::optional<std::string> InputBox(const std::string& prompt,
                                              const std::string& title = {},
                                              const std::string& defaultText = {}) = 0;
  // Modal choice among options (shown in order). Returns the 1-based number of the chosen
  // option, or -1 when the user cancels.
  virtual int Choose(const std::string& title, const std::string& question,
                     const std::vector<std::string>& options) = 0;

  // The dialogs of this process: the target of the innermost DefaultDialogsScope; without one,
  // the implementation MakeDialogs() chooses, made at the first box (most runs of a tool show
  // none, and a run with an unreachable display must not fail on a toolkit it never needs).
  // Lives until exit.
  static Dialogs& Default();
};

// While it lives, Dialogs::Default() forwards to `target` instead of the environment's choice:
// for a program whose run needs another form, and for tests. The target is not owned and must
// outlive the scope. Scopes nest; the end of one brings back what was there before, so they end
// in the reverse order of their start.
class DefaultDialogsScope {
 public:
  explicit DefaultDialogsScope(Dialogs& target);
  ~DefaultDialogsScope();
  DefaultDialogsScope(const DefaultDialogsScope&) = delete;
  DefaultDialogsScope& operator=(const DefaultDialogsScope&) = delete;

 private:
  Dialogs* previous_;
};

// Forwards every call to a target; a test derives from it and overrides one call. A program may
// send later calls to another target (SetTarget), e.g. once a phase whose boxes must not read
// answers from standard input is over. The target is not owned and must outlive its use.
class DialogsWrapper : public Dialogs {
 public:
  explicit DialogsWrapper(Dialogs& target) : target_(&target) {}
  MsgBoxResult MsgBox(const std::string& text, int style = mbOKOnly,
                      const std::string& caption = {}) override {
    return target_->MsgBox(text, style, caption);
  }
  MsgBoxResult MsgBoxWithButton(const std::string& text, int style, const std::string& extraButton,
                                const std::string& caption = {}) override {
    return target_->MsgBoxWithButton(text, style, extraButton, caption);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                      const std::string& defaultText = {}) override {
    return target_->InputBox(prompt, title, defaultText);
  }
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override {
    return target_->Choose(title, question, options);
  }
  void SetTarget(Dialogs& target) { target_ = &target; }

 protected:
  Dialogs& target() const { return *target_; }

 private:
  Dialogs* target_;
};

// The buttons of a style's button set in display order (an unknown set counts as OK only),
// and the one chosen on Enter (mbDefaultButton2/3; the first when the set has fewer buttons).
std::vector<MsgBoxResult> MsgBoxButtons(int style);
MsgBoxResult DefaultButton(int style);

// The application title used when a caption is empty (the executable's name by default).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// The implementation for this process, chosen as described above. When Qt is chosen but no
// toolkit implementation has been registered (RegisterGuiDialogs), the console one is used.
// The console implementation answers from std::cin and writes to std::cout.
std::unique_ptr<Dialogs> MakeDialogs();

enum class DialogsKind { Console, Qt };
// The choice MakeDialogs makes from the environment: KALIVO_UI=console|qt (any case) forces one;
// otherwise Qt when DISPLAY or WAYLAND_DISPLAY is non-empty or QT_QPA_PLATFORM is set.
DialogsKind ChooseDialogsKind();

// The toolkit implementation registers itself here, so that kalivo_platform does not depend on
// the toolkit: a Qt program calls platform::qt::RegisterQtDialogs() once at start (see
// platform/qt/qt_dialogs.h). Registering again replaces the factory; nullptr removes it.
using DialogsFactory = std::unique_ptr<Dialogs> (*)();
void RegisterGuiDialogs(DialogsFactory factory);

}  // namespace platform
