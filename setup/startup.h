#pragma once
// CLumoApp, the launcher's start: the single-instance test, the administrator test and the
// start page window, after which the program ends.

#include <functional>
#include <string>

#include "platform/dialogs.h"
#include "platform/process_table.h"

namespace setup {

// The administrator message, English and German joined as the original shows them.
inline constexpr const char* kAdministratorText =
    "In order to execute this application, you need to belong to the administrator user group."
    "Zur Ausführung dieser Anwendung müssen Sie zur Gruppe der Administratoren gehören.\r\n";
inline constexpr const char* kAdministratorCaption = "Note - Hinweis";

// True when another process (another id) runs an executable with exactly this process's base
// name, letter case included. Processes that cannot be examined do not count.
bool AnotherInstanceRuns(platform::ProcessTable& processes);

struct AppServices {
  platform::ProcessTable& processes;
  platform::Dialogs& dialogs;
  std::function<bool()> isAdministrator;
  // Constructs the start page window and shows it until it closes. False when the start page
  // refused to run (no language file or start page, not German, unknown system, page set-up
  // failed): its box has been shown.
  std::function<bool()> runStartPage;
};

enum class AppOutcome { SecondInstance, NotAdministrator, StartPageRefused, StartPageClosed };

// The exit status of the launcher for an outcome: 1 after a refusal, so that a script sees it;
// 0 otherwise (a second start ends silently, as the user meant nothing by it).
int ExitStatusFor(AppOutcome outcome);

class CLumoApp {
 public:
  // The registry profile root; the launcher reads and writes no profile value.
  static constexpr const char* kProfileRoot = "OV";

  // The application's initialisation. It never asks for a message loop: when it returns, the
  // program ends.
  static AppOutcome InitInstance(AppServices& services);
};

}  // namespace setup
