/*
 * Runs the launcher's start checks in order. A running copy of the same executable ends it with no
 * message, and a user who is not an administrator gets one box and ends it. Otherwise the start
 * page runs. ExitStatusFor turns the two refusals into status 1.
 */
#include "setup/startup.h"

namespace setup {

bool AnotherInstanceRuns(platform::ProcessTable& processes) {
  const int self = processes.CurrentProcessId();
  const std::optional<std::string> ownName = processes.ExecutableBaseName(self);
  if (!ownName) return false;
  for (int id : processes.ProcessIds()) {
    // Id 0 and the process itself are skipped, so only another process with the same name counts.
    if (id == 0 || id == self) continue;
    std::optional<std::string> name = processes.ExecutableBaseName(id);
    if (name && *name == *ownName) return true;
  }
  return false;
}

AppOutcome CLumoApp::InitInstance(AppServices& services) {
  if (AnotherInstanceRuns(services.processes)) return AppOutcome::SecondInstance;
  if (!services.isAdministrator()) {
    services.dialogs.MsgBox(kAdministratorText, platform::mbOKOnly | platform::mbCritical,
                            kAdministratorCaption);
    return AppOutcome::NotAdministrator;
  }
  return services.runStartPage() ? AppOutcome::StartPageClosed : AppOutcome::StartPageRefused;
}

int ExitStatusFor(AppOutcome outcome) {
  return outcome == AppOutcome::NotAdministrator || outcome == AppOutcome::StartPageRefused ? 1 : 0;
}

}  // namespace setup
