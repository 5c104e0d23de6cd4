#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Numbers that occur more than once in the change journal; the repair deletes every row that
// carries such a number.
class clsTestDuplicateJournalIDs : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
