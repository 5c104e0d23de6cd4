#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Persons of the time recording whose staff row is gone; the repair removes their
// time-recording data.
class clsTestStafftimeOrphans : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
