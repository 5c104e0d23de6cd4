#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace db {
class Recordset;
}

namespace solvik3 {

class clsTestStrangeAppts : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  // Check, or with `blRepair` delete each failing row as it is read.
  std::int32_t TheTest(bool blRepair) override;

 private:
  // True when the current row of `rs` is a plausible appointment.
  bool pCheckAppt(const db::Recordset& rs);
};

}  // namespace solvik3
