/*
 * Presents the check for overlapping appointments in the same room, offered for database versions
 * 15 up to but excluding 60, with RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_appt_overlappings.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestApptOverlappings::Name() const { return "Terminüberlappungen im selben Raum"; }

std::string clsTestApptOverlappings::Description() const { return ""; }

bool clsTestApptOverlappings::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestApptOverlappings::RunTest() { return trNotImplemented; }

}  // namespace solvik3
