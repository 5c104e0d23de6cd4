// Solvik3: the logical database check tool of KALIVO. Without options it opens its window (Qt
// with a display, the console form otherwise); --run, --repair and --build-reference do the
// same work without a window (see command_line.h and Solvik3 --help).

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/console_view.h"
#include "dbtools/solvik3/main_window.h"
#include "dbtools/solvik3/main_window_services.h"
#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "runtime/app_error.h"

#ifdef KALIVO_WITH_QT
#include <QApplication>

#include "dbtools/solvik3/qt/main_window.h"
#include "platform/qt/qt_dialogs.h"
#endif

namespace {

using namespace solvik3;

// Without a display the console is the viewer of the report: "starting" the viewer prints the
// file to standard output.
class ConsoleViewerShell : public platform::ShellWrapper {
 public:
  ConsoleViewerShell(platform::Shell& target, platform::FileSystem& files)
      : ShellWrapper(target), files_(files) {}
  std::string AssociatedProgramForFile(const std::string&) override { return {}; }
  bool StartDetached(const std::vector<std::string>& argv, std::string* error) override {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      std::string text;
      if (files_.ReadFile(argv[i], text) != platform::ERROR_SUCCESS) {
        if (error) *error = "Die Datei '" + argv[i] + "' kann nicht gelesen werden.";
        return false;
      }
      std::cout << "\n----- " << argv[i] << " -----\n";
      std::istringstream in(text);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << line << "\n";
      }
      std::cout << "----- Ende des Reports -----\n";
    }
    return true;
  }

 private:
  platform::FileSystem& files_;
};

int RunScripted(const CommandLine& cl) {
  // --run asks nothing: its boxes (a load error, an internal warning) go to standard error and
  // take their end-of-input answer, so that standard output holds only the grid rows.
  std::istringstream noAnswers;
  platform::ConsoleDialogs unanswered(noAnswers, std::cerr);
  platform::ConsoleDialogs answered(std::cin, std::cout);
  platform::Dialogs& dialogs = cl.mode == RunMode::Run ? unanswered : answered;

  if (cl.mode == RunMode::BuildReference) {
    // Only an authorised build creates a missing reference file. Without one the check list
    // cannot be loaded; the load's boxes go to standard error and take their end-of-input
    // answer, so that they cannot take the authorisation code from standard input.
    platform::DialogsWrapper switched(unanswered);
    platform::DefaultDialogsScope useSwitched(switched);
    frmMain model(MakeProgramServices(cl));
    return BuildReferenceScripted(model, std::cerr, [&] { switched.SetTarget(dialogs); });
  }
  platform::DefaultDialogsScope useDialogs(dialogs);
  frmMain model(MakeProgramServices(cl));
  if (cl.mode == RunMode::Repair) return RepairScripted(model, cl.repairRow, std::cout, std::cerr);
  return RunChecksScripted(model, cl, std::cout, std::cerr);
}

int RunConsoleWindow(const CommandLine& cl) {
  platform::ConsoleDialogs dialogs(std::cin, std::cout);
  platform::DefaultDialogsScope useDialogs(dialogs);
  FrmMainServices services = MakeProgramServices(cl);
  ConsoleViewerShell viewer(platform::Shell::Default(), platform::FileSystem::Default());
  services.shell = &viewer;
  frmMain model(std::move(services));
  ConsoleView view(model, std::cin, std::cout, std::cerr);
  return view.Run();
}

#ifdef KALIVO_WITH_QT
int RunQtWindow(const CommandLine& cl, int argc, char** argv) {
  QApplication app(argc, argv);
  platform::qt::RegisterQtDialogs();
  FrmMainServices services = MakeProgramServices(cl);
  services.doEvents = [] { QCoreApplication::processEvents(); };
  frmMain model(std::move(services));
  return solvik3::qt::RunWindow(model);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::ApplyLocaleDateFormats();
  platform::SetApplicationTitle("Solvik3");

  CommandLine cl;
  try {
    cl = ParseCommandLine(args);
    TakeLoneFileAsDatabase(
        cl, [](const std::string& path) { return platform::FileSystem::Default().IsFile(path); });
  } catch (const runtime::AppError& e) {
    std::cerr << "Solvik3: " << e.description << "\n";
    return kExitUsage;
  }
  if (cl.mode == RunMode::Help) {
    std::cout << UsageText();
    return kExitOk;
  }
  if (cl.mode != RunMode::Window) return RunScripted(cl);
#ifdef KALIVO_WITH_QT
  if (platform::ChooseDialogsKind() == platform::DialogsKind::Qt)
    return RunQtWindow(cl, argc, argv);
#endif
  return RunConsoleWindow(cl);
}
