#pragma once

#include "dbtools/solvik3/contract.h"

namespace solvik3 {

// Booking rows of the time recording that are present more than once; the repair deletes every
// row of each such group.
class clsTestDuplicateBDEBuchungIDs : public ISolvikTest, public IRepairable {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  void init(clsTestEnvironment* env) override { env_ = env; }
  std::int32_t RunTest() override;
  void RunRepair() override;
  std::string GetRepairQuestionPrompt() const override;

 private:
  std::int32_t TheTest(bool blRepair);

  clsTestEnvironment* env_ = nullptr;
};

}  // namespace solvik3
