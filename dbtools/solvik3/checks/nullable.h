#pragma once

#include <memory>

#include "db/ado.h"
#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestNullable : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  // Also remembers the version: it selects the reference rows of later runs.
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  // Keeps the environment and opens the schema reference.
  void init(clsTestEnvironment* env) override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;

 private:
  std::int32_t CheckColumns(const std::string& sTableName, bool blRepair);
  std::shared_ptr<db::Connection> cnRef_;
  mutable std::int32_t version_ = 0;
};

}  // namespace solvik3
