/*
 * Gives this check its display name, an empty description and the schema versions it runs on.
 */
#include "dbtools/solvik3/checks/test_wrong_patient.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestWrongPatient::Name() const { return "Falsche Patientennamen-Zuordnungen"; }

std::string clsTestWrongPatient::Description() const { return ""; }

bool clsTestWrongPatient::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Accepts 15 through 59; 60 is excluded.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestWrongPatient::RunTest() { return trNotImplemented; }

}  // namespace solvik3
