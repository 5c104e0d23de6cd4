/*
 * Presents the check for physician indexes above the maximum in appointments, offered for versions
 * 15 to 59; RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_physician_bigger_max.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPhysicianBiggerMax::Name() const { return "Behandlerindex > MAX (Termine)"; }

std::string clsTestPhysicianBiggerMax::Description() const { return ""; }

bool clsTestPhysicianBiggerMax::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Versions 60 and above are refused.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPhysicianBiggerMax::RunTest() { return trNotImplemented; }

void clsTestPhysicianBiggerMax::RunRepair() {}

std::string clsTestPhysicianBiggerMax::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
