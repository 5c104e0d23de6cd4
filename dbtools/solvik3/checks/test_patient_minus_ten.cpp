#include "dbtools/solvik3/checks/test_patient_minus_ten.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPatientMinusTen::Name() const { return "Interner Patient -10"; }

std::string clsTestPatientMinusTen::Description() const { return ""; }

bool clsTestPatientMinusTen::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPatientMinusTen::RunTest() { return trNotImplemented; }

void clsTestPatientMinusTen::RunRepair() {}

std::string clsTestPatientMinusTen::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
