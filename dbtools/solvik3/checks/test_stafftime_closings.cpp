/*
 * Presents the Stafftime check for inconsistent closings; RunTest returns trNotImplemented and
 * RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_stafftime_closings.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStafftimeClosings::Name() const { return "Stafftime: Inkonsistente Abschlüsse"; }

std::string clsTestStafftimeClosings::Description() const { return ""; }

bool clsTestStafftimeClosings::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Unlike most checks here, the upper bound is inclusive: 32 through 35 are accepted, 36 is
  // refused.
  return nDBVersion >= 32 && nDBVersion <= 35;
}

std::int32_t clsTestStafftimeClosings::RunTest() { return trNotImplemented; }

void clsTestStafftimeClosings::RunRepair() {}

std::string clsTestStafftimeClosings::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
