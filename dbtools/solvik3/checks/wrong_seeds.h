#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestWrongSeeds : public CheckBase, public IRepairable, public IJetSpecific {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  std::int32_t TheTest(bool blRepair);
  std::int32_t pGetSeedIdeal(const std::string& sTable, const std::string& sColumn);
};

}  // namespace solvik3
