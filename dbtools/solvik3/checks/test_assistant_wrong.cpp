/*
 * Presents the check for invalid assistance entries; RunTest returns trNotImplemented and
 * RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_assistant_wrong.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestAssistantWrong::Name() const { return "Ungültige Assistenzeinträge"; }

std::string clsTestAssistantWrong::Description() const { return ""; }

bool clsTestAssistantWrong::UsableForDBVersion(std::int32_t nDBVersion) const {
  // The range starts later than most checks here: 29 is refused, 30 through 59 are accepted.
  return nDBVersion >= 30 && nDBVersion < 60;
}

std::int32_t clsTestAssistantWrong::RunTest() { return trNotImplemented; }

void clsTestAssistantWrong::RunRepair() {}

std::string clsTestAssistantWrong::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
