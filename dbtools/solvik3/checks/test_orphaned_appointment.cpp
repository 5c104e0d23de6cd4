/*
 * Presents the check for appointments of patients that do not exist in the internal database,
 * offered for versions 15 to 59, with RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_orphaned_appointment.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestOrphanedAppointment::Name() const { return "Interne DB: Termine nichtexistierender Patienten"; }

std::string clsTestOrphanedAppointment::Description() const { return ""; }

bool clsTestOrphanedAppointment::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestOrphanedAppointment::RunTest() { return trNotImplemented; }

}  // namespace solvik3
