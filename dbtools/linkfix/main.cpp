// Linkfix: the link-correction tool of KALIVO. It replaces the Pelisto server placeholder in the
// document links of the scheduling database by the server's base address. Without options it
// asks for the address in its window (Qt with a display, the console form otherwise);
// --base-url gives it without asking. See Linkfix --help.

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbtools/linkfix/command_line.h"
#include "dbtools/linkfix/console_view.h"
#include "dbtools/linkfix/main_window.h"
#include "dbtools/linkfix/startup.h"
#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"
#include "platform/install_layout.h"
#include "platform/system_info.h"
#include "runtime/app_error.h"

#ifdef KALIVO_WITH_QT
#include <QApplication>

#include "dbtools/linkfix/qt/main_window.h"
#include "platform/qt/qt_dialogs.h"
#endif

namespace {

using namespace linkfix;

// Start, then the window as `showWindow` runs it. Every message box of the program goes through
// MsgBoxEx, which shows it through platform::Dialogs::Default().
template <class ShowWindow>
int Run(const CommandLine& cl, ShowWindow showWindow) {
  LinkfixServices services = MakeProgramServices(
      cl.db, SetupTracing(platform::OwnFilesFolder(), platform::ExecutableName()));
  const StartResult start = Start(services);
  if (start != StartResult::ShowWindow) return ExitStatusFor(start, nullptr);
  frmMain model(services);
  showWindow(model);
  return ExitStatusFor(start, &model);
}

// --base-url: the messages appear on standard output and take their end-of-input answer.
int RunWithBaseUrl(const CommandLine& cl) {
  std::istringstream noAnswers;
  platform::ConsoleDialogs dialogs(noAnswers, std::cout);
  platform::DefaultDialogsScope useDialogs(dialogs);
  return Run(cl, [&](frmMain& model) {
    model.Form_Load();
    model.SetBaseUrlText(*cl.baseUrl);
    model.cmdOk_Click();
  });
}

int RunConsoleWindow(const CommandLine& cl) {
  platform::ConsoleDialogs dialogs(std::cin, std::cout);
  platform::DefaultDialogsScope useDialogs(dialogs);
  return Run(cl, [&](frmMain& model) { ConsoleView(model, dialogs, std::cout).Run(); });
}

#ifdef KALIVO_WITH_QT
int RunQtWindow(const CommandLine& cl, int argc, char** argv) {
  QApplication app(argc, argv);
  platform::qt::RegisterQtDialogs();
  return Run(cl, [](frmMain& model) { linkfix::qt::RunWindow(model); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::ApplyLocaleDateFormats();
  platform::SetApplicationTitle("Linkfix");

  CommandLine cl;
  try {
    cl = ParseCommandLine(args);
  } catch (const runtime::AppError& e) {
    std::cerr << "Linkfix: " << e.description << "\n";
    return kExitUsage;
  }
  if (cl.help) {
    std::cout << UsageText();
    return kExitOk;
  }
  if (cl.baseUrl) return RunWithBaseUrl(cl);
#ifdef KALIVO_WITH_QT
  if (platform::ChooseDialogsKind() == platform::DialogsKind::Qt)
    return RunQtWindow(cl, argc, argv);
#endif
  return RunConsoleWindow(cl);
}
