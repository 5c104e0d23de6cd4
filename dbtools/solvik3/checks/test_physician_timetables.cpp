/*
 * Presents the check for invalid physicians in time tables, offered for versions 15 to 59; RunTest
 * returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_physician_timetables.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPhysicianTimetables::Name() const { return "Ungültige Behandler in Zeittabellen"; }

std::string clsTestPhysicianTimetables::Description() const { return ""; }

bool clsTestPhysicianTimetables::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Version 15 is the lowest accepted and 59 the highest.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPhysicianTimetables::RunTest() { return trNotImplemented; }

void clsTestPhysicianTimetables::RunRepair() {}

std::string clsTestPhysicianTimetables::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
