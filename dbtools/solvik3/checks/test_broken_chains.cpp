/*
 * Presents the check for incomplete chain definitions and appointment chains, offered for database
 * versions 15 to 59, with RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_broken_chains.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestBrokenChains::Name() const { return "Unvollständige Kettendefinitionen/Terminketten"; }

std::string clsTestBrokenChains::Description() const { return ""; }

bool clsTestBrokenChains::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestBrokenChains::RunTest() { return trNotImplemented; }

}  // namespace solvik3
