/*
 * Presents the Access check for the 'empty string not allowed' error: it is offered for every
 * database version, RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_allow_zero_length.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestAllowZeroLength::Name() const { return "Access DB: Fehler 'Leere Zeichenfolge nicht erlaubt'"; }

std::string clsTestAllowZeroLength::Description() const { return ""; }

bool clsTestAllowZeroLength::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::int32_t clsTestAllowZeroLength::RunTest() { return trNotImplemented; }

void clsTestAllowZeroLength::RunRepair() {}

std::string clsTestAllowZeroLength::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
