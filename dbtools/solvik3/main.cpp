// Solvik3: the logical database check tool of KALIVO. Without options it opens its window (Qt
// with a display, the console form otherwise); --run, --repair and --build-reference do the
// same work without a window (see command_line.h and Solvik3 --help).

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dbtools/common/errmgr.h"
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

// The error manager's warning box and retry prompt use the same dialogs as the window.
void UseDialogsForErrors(const std::shared_ptr<platform::Dialogs>& dialogs) {
  errmgr::GetHost().dialogs = dialogs;
}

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
  std::shared_ptr<platform::Dialogs> dialogs;
  if (cl.mode == RunMode::Run) {
    dialogs = std::make_shared<platform::ConsoleDialogs>(noAnswers, std::cerr);
  } else {
    dialogs = std::make_shared<platform::ConsoleDialogs>(std::cin, std::cout);
  }
  UseDialogsForErrors(dialogs);
  FrmMainServices services = MakeProgramServices(cl, dialogs);

  if (cl.mode == RunMode::BuildReference) {
    // Only an authorised build creates a missing reference file. Without one the check list
    // cannot be loaded; the load's boxes go to standard error and take their end-of-input
    // answer, so that they cannot take the authorisation code from standard input.
    platform::ConsoleDialogs unanswered(noAnswers, std::cerr);
    auto switched = std::make_shared<platform::DialogsWrapper>(unanswered);
    services.dialogs = switched;
    UseDialogsForErrors(switched);
    frmMain model(std::move(services));
    return BuildReferenceScripted(model, std::cerr, [&] { switched->SetTarget(*dialogs); });
  }
  frmMain model(std::move(services));
  if (cl.mode == RunMode::Repair) return RepairScripted(model, cl.repairRow, std::cout, std::cerr);
  return RunChecksScripted(model, cl, std::cout, std::cerr);
}

int RunConsoleWindow(const CommandLine& cl) {
  auto dialogs = std::make_shared<platform::ConsoleDialogs>(std::cin, std::cout);
  UseDialogsForErrors(dialogs);
  FrmMainServices services = MakeProgramServices(cl, dialogs);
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
  std::shared_ptr<platform::Dialogs> dialogs = platform::MakeDialogs();
  UseDialogsForErrors(dialogs);
  FrmMainServices services = MakeProgramServices(cl, dialogs);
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
