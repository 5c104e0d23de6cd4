/*
 * Presents the check for duplicated journal IDs, offered for database versions 15 to 59; RunTest
 * returns trNotImplemented and RunRepair makes no change.
 */
#include "dbtools/solvik3/checks/test_duplicate_journal_ids.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestDuplicateJournalIDs::Name() const { return "Doppelte Journal-ID's/Schlüsselverletzung"; }

std::string clsTestDuplicateJournalIDs::Description() const { return ""; }

bool clsTestDuplicateJournalIDs::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Lower bound inclusive, upper exclusive: 59 passes, 60 fails.
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestDuplicateJournalIDs::RunTest() { return trNotImplemented; }

void clsTestDuplicateJournalIDs::RunRepair() {}

std::string clsTestDuplicateJournalIDs::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
