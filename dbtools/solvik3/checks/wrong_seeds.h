#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestWrongSeeds : public RepairableCheck, public IJetSpecific {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  // Also PostgreSQL: its counters are sequences.
  bool AppliesToEngine(const std::string& dbmsName) const override;
  // The repair of RepairableCheck, with this check's own line in an error report.
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  std::int32_t TheTest(bool blRepair) override;
  std::int32_t pGetSeedIdeal(const std::string& sTable, const std::string& sColumn);
};

}  // namespace solvik3
