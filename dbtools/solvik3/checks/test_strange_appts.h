#pragma once

#include "dbtools/solvik3/contract.h"

namespace db {
class Recordset;
}

namespace solvik3 {

class clsTestStrangeAppts : public ISolvikTest, public IRepairable {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  void init(clsTestEnvironment* env) override { env_ = env; }
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  // Check, or with `blRepair` delete each failing row as it is read.
  std::int32_t TheTest(bool blRepair);
  // True when the current row of `rs` is a plausible appointment.
  bool pCheckAppt(const db::Recordset& rs);

  clsTestEnvironment* env_ = nullptr;
};

}  // namespace solvik3
