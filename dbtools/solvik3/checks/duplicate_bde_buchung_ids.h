#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Booking rows of the time recording that are present more than once; the repair deletes every
// row of each such group.
class clsTestDuplicateBDEBuchungIDs : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
