/*
 * Presents the check for appointments in the extreme future or past, offered for database versions
 * 15 up to but excluding 60, with RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_appointment_history.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestAppointmentHistory::Name() const { return "Termine in extremer Zukunft/Vergangenheit"; }

std::string clsTestAppointmentHistory::Description() const { return ""; }

bool clsTestAppointmentHistory::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestAppointmentHistory::RunTest() { return trNotImplemented; }

}  // namespace solvik3
