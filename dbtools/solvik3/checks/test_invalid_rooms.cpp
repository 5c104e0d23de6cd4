/*
 * Presents the check for room numbers below 0 or above the maximum, offered for versions 15 to 59;
 * RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_invalid_rooms.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestInvalidRooms::Name() const { return "Zimmer < 0 oder > MAX"; }

std::string clsTestInvalidRooms::Description() const { return ""; }

bool clsTestInvalidRooms::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestInvalidRooms::RunTest() { return trNotImplemented; }

void clsTestInvalidRooms::RunRepair() {}

std::string clsTestInvalidRooms::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
