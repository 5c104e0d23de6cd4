/*
 * Presents the check for physician indexes above the maximum in performance times, offered for
 * versions 15 to 59; RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_physician_bigger_max_tt.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPhysicianBiggerMaxTT::Name() const { return "Behandlerindex > MAX (Leistungszeiten)"; }

std::string clsTestPhysicianBiggerMaxTT::Description() const { return ""; }

bool clsTestPhysicianBiggerMaxTT::UsableForDBVersion(std::int32_t nDBVersion) const {
  // 59 passes, 60 fails.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPhysicianBiggerMaxTT::RunTest() { return trNotImplemented; }

void clsTestPhysicianBiggerMaxTT::RunRepair() {}

std::string clsTestPhysicianBiggerMaxTT::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
