#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestPhysicianBiggerMax : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  // The repair of RepairableCheck, with this check's own line in an error report.
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  std::int32_t TheTest(bool blRepair) override;
  // Offers deleting or rewriting the nCount rows TheTest found and does what the user chose.
  void DoRepair(std::int64_t nCount);
};

}  // namespace solvik3
