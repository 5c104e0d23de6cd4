/*
 * Declares the empty-string property check: a repairable check with the Jet marker, so the grid
 * shows "[A]" and it starts unticked off SQLite.
 */
#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestAllowZeroLength : public RepairableCheck, public IJetSpecific {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
