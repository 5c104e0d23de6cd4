#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestDoublePerformanceTime : public CheckBase, public IRepairable {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  // Lists the second and later rows of each (leistung, behandler) pair in leistungzeit.
  std::int32_t TheTest();
};

}  // namespace solvik3
