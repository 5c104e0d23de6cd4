/*
 * Presents the check for duplicated BDE booking IDs, offered for database versions 15 to 59;
 * RunTest returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_duplicate_bde_buchung_ids.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestDuplicateBDEBuchungIDs::Name() const { return "Doppelte BDEBuchung-ID's/Schlüsselverletzung"; }

std::string clsTestDuplicateBDEBuchungIDs::Description() const { return ""; }

bool clsTestDuplicateBDEBuchungIDs::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Lower bound inclusive, upper exclusive: 59 passes, 60 fails.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestDuplicateBDEBuchungIDs::RunTest() { return trNotImplemented; }

void clsTestDuplicateBDEBuchungIDs::RunRepair() {}

std::string clsTestDuplicateBDEBuchungIDs::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
