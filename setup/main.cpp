// setup: the start launcher of the KALIVO installation medium. It shows the medium's start page
// (layout.html beside the program) in a browser window, or in the console without a display,
// and opens the installers and documents behind its buttons.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"
#include "platform/install_layout.h"
#include "platform/process_table.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/system_power.h"
#include "platform/system_probe.h"
#include "setup/console_view.h"
#include "setup/start_page.h"
#include "setup/startup.h"

#ifdef KALIVO_WITH_WEBENGINE
#include "setup/qt/start_page_window.h"
#endif

namespace {

constexpr const char* kUsage =
    "Aufruf: setup [/install | /update | /silent | /support]\n"
    "\n"
    "Startet das Installationsmedium von KALIVO: die Startseite layout.html neben dem Programm\n"
    "mit den Schaltflächen für Installation, Handbuch und Werkzeuge des Mediums. Texte und Ziele\n"
    "der Schaltflächen stehen in bin/language.xml. Die Schalter werden angenommen, ändern aber\n"
    "nichts am Ablauf. Als kalivo-setup installiert, zeigt es das Medium in\n"
    "/usr/share/kalivo/medium.\n"
    "\n"
    "Voraussetzungen: Administratorrechte (root oder Gruppe sudo, wheel oder admin) und ein\n"
    "deutsches Regionalformat (LC_ALL, LC_TIME oder LANG = de_DE). Ohne Bildschirm (oder mit\n"
    "KALIVO_UI=console) erscheint die Startseite als nummerierte Auswahl in der Konsole.\n"
    "\n"
    "  --help   diese Hilfe\n";

// The desktop's "open": a program file of the medium runs, everything else goes to the program
// the desktop associates with it. What happens then is not awaited and not examined; only the
// console, which has no desktop to show an error, prints why an opening failed.
void OpenOnMedium(const std::string& path, bool console) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  std::string error;
  bool started;
  if (!ec && std::filesystem::is_regular_file(status) &&
      (status.permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none) {
    started = platform::StartDetached({path}, &error);
  } else {
    started = platform::OpenWithDefaultProgram(path, &error);
  }
  if (console) {
    if (started)
      std::cout << "Geöffnet: " << path << "\n";
    else
      std::cerr << "setup: " << error << "\n";
  }
}

// The medium is the launcher's own folder; the installed launcher's medium lies in the package's
// data folder.
std::string MediumFolder() {
  platform::SystemInfo& system = platform::SystemInfo::Default();
  return platform::IsInstalledProgram(system) ? platform::ShippedDataFolder(system) + "/medium"
                                               : system.ProgramFolder();
}

int RunConsole(const std::string& folder, int modeCode, platform::Dialogs& dialogs) {
  platform::HtmlBrowserView view;
  setup::ConsoleView console(view, std::cin, std::cout);
  setup::LumoServices services{dialogs,
                               view,
                               console,
                               platform::SystemProbe::Default(),
                               platform::SystemPower::Default(),
                               [](const std::string& path) { OpenOnMedium(path, true); },
                               [](const std::string& dir) {
                                 std::error_code ec;
                                 std::filesystem::current_path(dir, ec);
                               }};
  setup::CLumoDlg dlg(std::move(services), folder, modeCode);
  return console.Run(dlg);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  const int modeCode = setup::ModeCodeFor(args);
  const std::string folder = MediumFolder();

  // The framework's start (toolkit and dialogs) comes before the single-instance test.
#ifdef KALIVO_WITH_WEBENGINE
  if (platform::ChooseDialogsKind() == platform::DialogsKind::Qt) {
    setup::qt::LauncherGui gui(argc, argv);
    setup::AppServices app{
        platform::ProcessTable::Default(), gui.dialogs(), [] { return platform::IsPrivileged(); },
        [&] {
          gui.RunStartPage(folder, modeCode,
                           [](const std::string& path) { OpenOnMedium(path, false); });
        }};
    setup::CLumoApp::InitInstance(app);
    return 0;
  }
#endif
  platform::ConsoleDialogs dialogs(std::cin, std::cout);
  setup::AppServices app{platform::ProcessTable::Default(), dialogs,
                         [] { return platform::IsPrivileged(); },
                         [&] { RunConsole(folder, modeCode, dialogs); }};
  setup::CLumoApp::InitInstance(app);
  return 0;
}
