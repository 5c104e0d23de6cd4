/*
 * Holds the process-wide dialog state: the application title, the registered toolkit factory and
 * the Default() object. Default() forwards each call to the innermost scope's target, or else to
 * an implementation made at the first box. MakeDialogs reads the environment through
 * ChooseDialogsKind and falls back to the console form when no factory is registered.
 */
#include "platform/dialogs.h"

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "platform/console/console_dialogs.h"
#include "platform/system_info.h"
#include "runtime/text.h"

namespace platform {

namespace {

std::string& TitleStorage() {
  // Set from the executable's name at first use, which includes the first SetApplicationTitle
  // call; that call then overwrites it.
  static std::string title = ExecutableName();
  return title;
}

DialogsFactory& GuiFactory() {
  static DialogsFactory factory = nullptr;
  return factory;
}

// Dialogs::Default(): forwards to the target of a DefaultDialogsScope, else chooses and makes the
// implementation at the first call of a box.
class DialogsOnFirstBox : public Dialogs {
 public:
  MsgBoxResult MsgBox(const std::string& text, int style, const std::string& caption) override {
    return Get().MsgBox(text, style, caption);
  }
  MsgBoxResult MsgBoxWithButton(const std::string& text, int style, const std::string& extraButton,
                                const std::string& caption) override {
    return Get().MsgBoxWithButton(text, style, extraButton, caption);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    return Get().InputBox(prompt, title, defaultText);
  }
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override {
    return Get().Choose(title, question, options);
  }

  Dialogs* ScopeTarget() const { return scoped_.load(); }
  void SetScopeTarget(Dialogs* target) { scoped_.store(target); }

 private:
  Dialogs& Get() {
    // A scope target wins on every call, even after the implementation has been made. The
    // implementation is made only when a call arrives without a scope target.
    if (Dialogs* scoped = scoped_.load()) return *scoped;
    // call_once makes the implementation exactly once, even with concurrent first calls. So the
    // environment and the factory registered at that moment decide for the rest of the run.
    std::call_once(made_, [this] { dialogs_ = MakeDialogs(); });
    return *dialogs_;
  }
  std::atomic<Dialogs*> scoped_{nullptr};
  std::once_flag made_;
  std::unique_ptr<Dialogs> dialogs_;
};

DialogsOnFirstBox& ProcessDialogs() {
  static DialogsOnFirstBox dialogs;
  return dialogs;
}

bool IsSetNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset, so DISPLAY="" does not choose Qt. QT_QPA_PLATFORM, below,
  // counts as soon as it is set.
  return v != nullptr && *v != '\0';
}

}  // namespace

std::vector<MsgBoxResult> MsgBoxButtons(int style) {
  switch (style & 0x0F) {
    case mbOKCancel: return {mrOK, mrCancel};
    case mbAbortRetryIgnore: return {mrAbort, mrRetry, mrIgnore};
    case mbYesNoCancel: return {mrYes, mrNo, mrCancel};
    case mbYesNo: return {mrYes, mrNo};
    case mbRetryCancel: return {mrRetry, mrCancel};
    default: return {mrOK};
  }
}

MsgBoxResult DefaultButton(int style) {
  std::vector<MsgBoxResult> buttons = MsgBoxButtons(style);
  // Bits 8 to 11 give the index: mbDefaultButton2 (256) gives 1, mbDefaultButton3 (512) gives 2.
  // With mbYesNo + mbDefaultButton3, index 2 is past the two buttons, so Yes is returned.
  size_t index = (static_cast<unsigned>(style) >> 8) & 0x0Fu;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

void SetApplicationTitle(const std::string& title) { TitleStorage() = title; }
const std::string& ApplicationTitle() { return TitleStorage(); }

void RegisterGuiDialogs(DialogsFactory factory) { GuiFactory() = factory; }

DialogsKind ChooseDialogsKind() {
  if (const char* ui = std::getenv("KALIVO_UI")) {
    // Compared in lower case; a value that is neither word falls through to the display check.
    std::string forced = runtime::ToLowerText(ui);
    if (forced == "console") return DialogsKind::Console;
    if (forced == "qt") return DialogsKind::Qt;
  }
  if (IsSetNonEmpty("DISPLAY") || IsSetNonEmpty("WAYLAND_DISPLAY") ||
      std::getenv("QT_QPA_PLATFORM") != nullptr)
    return DialogsKind::Qt;
  return DialogsKind::Console;
}

Dialogs& Dialogs::Default() { return ProcessDialogs(); }

// A scope aimed at Default() itself would forward to itself for ever: it changes nothing.
DefaultDialogsScope::DefaultDialogsScope(Dialogs& target)
    : previous_(ProcessDialogs().ScopeTarget()) {
  // The previous target is recorded in any case, so when nothing is set here the destructor writes
  // back the same value.
  if (&target != &ProcessDialogs()) ProcessDialogs().SetScopeTarget(&target);
}

DefaultDialogsScope::~DefaultDialogsScope() { ProcessDialogs().SetScopeTarget(previous_); }

std::unique_ptr<Dialogs> MakeDialogs() {
  // Qt is used only when a factory is registered; otherwise the console form reads std::cin.
  if (ChooseDialogsKind() == DialogsKind::Qt && GuiFactory() != nullptr) return GuiFactory()();
  return std::make_unique<ConsoleDialogs>(std::cin, std::cout);
}

}  // namespace platform
