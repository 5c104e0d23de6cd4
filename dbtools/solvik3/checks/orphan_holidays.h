#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Employee holiday entries whose employee no longer exists; the repair deletes them.
class clsTestOrphanHolidays : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
