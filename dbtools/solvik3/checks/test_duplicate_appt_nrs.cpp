#include "dbtools/solvik3/checks/test_duplicate_appt_nrs.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestDuplicateApptNrs::Name() const { return "Doppelte Terminnummern/Schlüsselverletzung"; }

std::string clsTestDuplicateApptNrs::Description() const { return ""; }

bool clsTestDuplicateApptNrs::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestDuplicateApptNrs::RunTest() { return trNotImplemented; }

void clsTestDuplicateApptNrs::RunRepair() {}

std::string clsTestDuplicateApptNrs::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
