#include "dbtools/solvik3/checks/test_stafftime_orphans.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStafftimeOrphans::Name() const { return "Stafftime: Verwaiste Einträge"; }

std::string clsTestStafftimeOrphans::Description() const { return ""; }

bool clsTestStafftimeOrphans::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 32 && nDBVersion <= 35;
}

std::int32_t clsTestStafftimeOrphans::RunTest() { return trNotImplemented; }

void clsTestStafftimeOrphans::RunRepair() {}

std::string clsTestStafftimeOrphans::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
