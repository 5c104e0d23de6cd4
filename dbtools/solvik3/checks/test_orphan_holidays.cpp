/*
 * Presents the check for orphaned employee holidays, offered for database versions 15 to 59;
 * RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_orphan_holidays.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestOrphanHolidays::Name() const { return "Verwaiste Mitarbeiter-Urlaube"; }

std::string clsTestOrphanHolidays::Description() const { return ""; }

bool clsTestOrphanHolidays::UsableForDBVersion(std::int32_t nDBVersion) const {
  // 15 passes, 60 does not.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestOrphanHolidays::RunTest() { return trNotImplemented; }

void clsTestOrphanHolidays::RunRepair() {}

std::string clsTestOrphanHolidays::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
