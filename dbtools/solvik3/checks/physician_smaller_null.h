#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestPhysicianSmallerNull : public CheckBase {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

 private:
  // Lists the appointments with a negative practitioner index; trSevere when any.
  std::int32_t TheTest();
};

}  // namespace solvik3
