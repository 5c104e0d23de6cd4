/*
 * Presents the Access check for fixed-length character fields where variable-length ones are
 * expected; it is offered for every version, and RunTest returns trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_fixed_char.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestFixedChar::Name() const { return "Access DB: Fixed Characters statt VarChars"; }

std::string clsTestFixedChar::Description() const { return ""; }

bool clsTestFixedChar::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::int32_t clsTestFixedChar::RunTest() { return trNotImplemented; }

}  // namespace solvik3
