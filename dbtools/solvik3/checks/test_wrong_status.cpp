/*
 * Gives this check its display name and empty description, accepts every database version, and
 * returns an empty repair prompt.
 */
#include "dbtools/solvik3/checks/test_wrong_status.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestWrongStatus::Name() const { return "Inkonsistente Wartestatuseinträge (MB#5401)"; }

std::string clsTestWrongStatus::Description() const { return ""; }

bool clsTestWrongStatus::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  // The argument is never read, so any number passes.
  return true;
}

std::int32_t clsTestWrongStatus::RunTest() { return trNotImplemented; }

void clsTestWrongStatus::RunRepair() {}

std::string clsTestWrongStatus::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
