// Freigabe: see freigabe.h and `Freigabe --help`.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/shares.h"
#include "platform/system_info.h"
#include "sharetools/freigabe.h"

#ifdef KALIVO_WITH_QT
#include "platform/qt/qt_dialogs.h"
#endif

namespace {

// Chooses and creates the dialogs on the first box only: most runs show none, and an installer
// that runs the tool with an unreachable display must not fail on a toolkit it does not need.
class DialogsOnFirstUse : public platform::Dialogs {
 public:
  platform::MsgBoxResult MsgBox(const std::string& text, int style,
                                const std::string& caption) override {
    return Get().MsgBox(text, style, caption);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    return Get().InputBox(prompt, title, defaultText);
  }
  int Choose(const std::string& title, const std::string& question,
             const std::vector<std::string>& options) override {
    return Get().Choose(title, question, options);
  }

 private:
  platform::Dialogs& Get() {
    if (!dialogs_) dialogs_ = platform::MakeDialogs();
    return *dialogs_;
  }
  std::unique_ptr<platform::Dialogs> dialogs_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::SetApplicationTitle(sharetools::kFreigabeCaption);
#ifdef KALIVO_WITH_QT
  platform::qt::RegisterQtDialogs();
#endif
  DialogsOnFirstUse dialogs;
  sharetools::FreigabeEnv env{dialogs, platform::Shares::Default(), std::cout, std::cerr,
                              platform::OsCode() != 0};
  return sharetools::RunFreigabe(args, env);
}
