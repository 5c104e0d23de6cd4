#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace db {
class Recordset;
}

namespace solvik3 {

class clsTestStrangeAppts : public CheckBase, public IRepairable {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  // Check, or with `blRepair` delete each failing row as it is read.
  std::int32_t TheTest(bool blRepair);
  // True when the current row of `rs` is a plausible appointment.
  bool pCheckAppt(const db::Recordset& rs);
};

}  // namespace solvik3
