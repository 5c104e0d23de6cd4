/*
 * Presents the check for appointments outside the frame time, offered for database versions 15 to
 * 59; RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_appt_out_of_range.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestApptOutOfRange::Name() const { return "Termine außerhalb der Rahmenzeit"; }

std::string clsTestApptOutOfRange::Description() const { return ""; }

bool clsTestApptOutOfRange::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Version 15 is accepted, 60 is not.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestApptOutOfRange::RunTest() { return trNotImplemented; }

void clsTestApptOutOfRange::RunRepair() {}

std::string clsTestApptOutOfRange::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
