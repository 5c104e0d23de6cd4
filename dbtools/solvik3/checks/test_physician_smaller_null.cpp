/*
 * Presents the check for physician indexes below 0, offered for database versions 15 up to but
 * excluding 60, with RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_physician_smaller_null.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestPhysicianSmallerNull::Name() const { return "Behandlerindex < 0 "; }

std::string clsTestPhysicianSmallerNull::Description() const { return ""; }

bool clsTestPhysicianSmallerNull::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPhysicianSmallerNull::RunTest() { return trNotImplemented; }

}  // namespace solvik3
