/*
 * Presents the check for physician indexes above the maximum in Prio2 data; RunTest returns
 * trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_physician_bigger_max_prio2.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPhysicianBiggerMaxPrio2::Name() const { return "Behandlerindex > MAX (Prio2)"; }

std::string clsTestPhysicianBiggerMaxPrio2::Description() const { return ""; }

bool clsTestPhysicianBiggerMaxPrio2::UsableForDBVersion(std::int32_t nDBVersion) const {
  // The range starts at 29, one version below the assistance and strange-appointment checks: 28 is
  // refused, 29 through 59 are accepted.
  return nDBVersion >= 29 && nDBVersion < 60;
}

std::int32_t clsTestPhysicianBiggerMaxPrio2::RunTest() { return trNotImplemented; }

void clsTestPhysicianBiggerMaxPrio2::RunRepair() {}

std::string clsTestPhysicianBiggerMaxPrio2::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
