#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Day entries (holiday and absence kinds) entered more than once for the same person and day;
// the repair keeps the entry with the highest number.
class clsTestHolidays : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

  // The order the check was written with, which it uses on server databases, and the order it
  // uses on the file database: the same rows in the same order (see holidays.cpp).
  static const char* const kOrderAsWritten;
  static const char* const kOrderFileDatabase;
  // The statement for the day entries that `where` selects.
  static std::string Sql(const char* where, bool fileDatabase);

 protected:
  std::int32_t TheTest(bool blRepair) override;
};

}  // namespace solvik3
