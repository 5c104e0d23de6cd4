#include "dbtools/solvik3/checks/test_structure.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStructure::Name() const { return "Strukturprüfung Tabellen/Indexe"; }

std::string clsTestStructure::Description() const { return ""; }

bool clsTestStructure::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return false;  // TODO(schema reference): a reference for the version exists
}

std::int32_t clsTestStructure::RunTest() { return trNotImplemented; }

}  // namespace solvik3
