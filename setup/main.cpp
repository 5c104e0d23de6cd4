// setup: the start launcher of the KALIVO installation medium. It shows the medium's start page
// (layout.html beside the program) in a browser window, or in the console without a display,
// and opens the installers and documents behind its buttons.

#include <iostream>
#include <string>
#include <vector>

#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/process_table.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/system_power.h"
#include "platform/system_probe.h"
#include "runtime/command_line.h"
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
    "Voraussetzungen: Administratorrechte (root, etwa über sudo; die Gruppe sudo allein genügt\n"
    "nicht) und ein deutsches Regionalformat (LC_ALL, LC_TIME oder LANG = de_DE). Ohne\n"
    "Bildschirm (oder mit KALIVO_UI=console) erscheint die Startseite als nummerierte Auswahl in\n"
    "der Konsole: Programme des Mediums laufen dann im Vordergrund in derselben Konsole, danach\n"
    "kommt die Auswahl wieder; der Neustart fragt vorher \"Rechner jetzt neu starten? (j/n)\".\n"
    "\n"
    "  --help, -h, /?   diese Hilfe\n"
    "\n"
    "Rückgabewerte: 0 Startseite geschlossen (oder setup lief schon), 1 Start abgelehnt (keine\n"
    "Administratorrechte, kein deutsches Regionalformat, Sprachdatei oder Startseite fehlt).\n";

// The desktop's "open" in the window: a program file of the medium runs, everything else goes
// to the program the desktop associates with it. What happens then is not awaited and not
// examined.
void OpenOnMedium(const std::string& path) {
  if (platform::FileSystem::Default().IsProgramFile(path))
    platform::StartDetached({path});
  else
    platform::OpenWithDefaultProgram(path);
}

// The same in the console, which is the user's terminal: a program runs in the foreground on
// it and the menu comes back when it ends; a document or folder is handed to the desktop only
// where there is one to show it, otherwise its path is printed with what was tried.
void OpenOnMediumInConsole(const std::string& path) {
  std::string error;
  if (platform::FileSystem::Default().IsProgramFile(path)) {
    std::cout << "Starte " << path << " ...\n" << std::flush;
    const int exit = platform::Shell::Default().RunInForeground({path}, &error);
    if (exit < 0)
      std::cerr << "setup: " << error << "\n";
    else
      std::cout << "Beendet (Rückgabewert " << exit << "): " << path << "\n";
    return;
  }
  platform::SystemInfo& system = platform::SystemInfo::Default();
  bool desktop = false;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "BROWSER"})
    desktop = desktop || !system.EnvironmentVariable(variable).value_or("").empty();
  if (!desktop) {
    std::cout << "Nicht geöffnet: " << path << "\n"
              << "Versucht: das Öffnen mit dem Programm der Arbeitsoberfläche (xdg-open); ohne "
                 "grafische Oberfläche\n(weder DISPLAY noch WAYLAND_DISPLAY noch BROWSER ist "
                 "gesetzt) kann es nichts anzeigen.\nBitte öffnen Sie die Datei an einem Rechner "
                 "mit Bildschirm.\n";
    return;
  }
  if (platform::OpenWithDefaultProgram(path, &error))
    std::cout << "Geöffnet: " << path << "\n";
  else
    std::cerr << "setup: " << error << "\n";
}

// The medium is the launcher's own folder; the installed launcher's medium lies in the package's
// data folder.
std::string MediumFolder() {
  platform::SystemInfo& system = platform::SystemInfo::Default();
  return platform::IsInstalledProgram(system) ? platform::ShippedDataFolder(system) + "/medium"
                                              : system.ProgramFolder();
}

// False when the start page refused to run.
bool RunConsole(const std::string& folder, int modeCode, platform::Dialogs& dialogs) {
  platform::HtmlBrowserView view;
  setup::ConsoleView console(view, std::cin, std::cout);
  setup::LumoServices services{dialogs,
                               view,
                               console,
                               platform::SystemProbe::Default(),
                               platform::SystemPower::Default(),
                               [](const std::string& path) { OpenOnMediumInConsole(path); },
                               [](const std::string& dir) {
                                 platform::FileSystem::Default().SetCurrentFolder(dir);
                               }};
  setup::CLumoDlg dlg(std::move(services), folder, modeCode);
  console.Run(dlg);
  return !dlg.Refused();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && runtime::IsHelpWord(args[0])) {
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
          return gui.RunStartPage(folder, modeCode,
                                  [](const std::string& path) { OpenOnMedium(path); });
        }};
    return setup::ExitStatusFor(setup::CLumoApp::InitInstance(app));
  }
#endif
  platform::ConsoleDialogs dialogs(std::cin, std::cout);
  setup::AppServices app{platform::ProcessTable::Default(), dialogs,
                         [] { return platform::IsPrivileged(); },
                         [&] { return RunConsole(folder, modeCode, dialogs); }};
  return setup::ExitStatusFor(setup::CLumoApp::InitInstance(app));
}
