/*
 * Gives this check its display name and empty description, accepts every database version, and
 * returns an empty repair prompt.
 */
#include "dbtools/solvik3/checks/test_wrong_seeds.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestWrongSeeds::Name() const { return "Access DB: Ungültige Autoincrement-Seeds'"; }

std::string clsTestWrongSeeds::Description() const { return ""; }

bool clsTestWrongSeeds::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  // Any number passes, zero and negatives included.
  return true;
}

std::int32_t clsTestWrongSeeds::RunTest() { return trNotImplemented; }

void clsTestWrongSeeds::RunRepair() {}

std::string clsTestWrongSeeds::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
