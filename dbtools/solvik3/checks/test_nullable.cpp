#include "dbtools/solvik3/checks/test_nullable.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestNullable::Name() const { return "Textfeld unerwartet NULLable"; }

std::string clsTestNullable::Description() const { return ""; }

bool clsTestNullable::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestNullable::RunTest() { return trNotImplemented; }

void clsTestNullable::RunRepair() {}

std::string clsTestNullable::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
