/*
 * Presents the check for appointments with invalid or odd data; RunTest returns trNotImplemented
 * and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_strange_appts.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStrangeAppts::Name() const { return "Termine mit ungültigen/seltsamen Daten"; }

std::string clsTestStrangeAppts::Description() const { return ""; }

bool clsTestStrangeAppts::UsableForDBVersion(std::int32_t nDBVersion) const {
  // 29 is refused, 30 through 59 are accepted.
  return nDBVersion >= 30 && nDBVersion < 60;
}

std::int32_t clsTestStrangeAppts::RunTest() { return trNotImplemented; }

void clsTestStrangeAppts::RunRepair() {}

std::string clsTestStrangeAppts::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
