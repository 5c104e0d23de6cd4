#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestPhysicianBiggerMax : public CheckBase, public IRepairable {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  std::int32_t TheTest(bool blRepair);
  // Offers deleting or rewriting the nCount rows TheTest found and does what the user chose.
  void DoRepair(std::int64_t nCount);
};

}  // namespace solvik3
