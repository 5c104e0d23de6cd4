#pragma once

#include "dbtools/solvik3/contract.h"

namespace solvik3 {

// Employee holiday entries whose employee no longer exists; the repair deletes them.
class clsTestOrphanHolidays : public ISolvikTest, public IRepairable {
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
