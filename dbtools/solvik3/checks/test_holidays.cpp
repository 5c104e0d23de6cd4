/*
 * Presents the check for holidays and I/K days counted more than once, offered for database
 * versions 15 to 59; RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_holidays.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestHolidays::Name() const { return "Mehrfachgezählte Urlaube/I/K-Tage"; }

std::string clsTestHolidays::Description() const { return ""; }

bool clsTestHolidays::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestHolidays::RunTest() { return trNotImplemented; }

void clsTestHolidays::RunRepair() {}

std::string clsTestHolidays::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
