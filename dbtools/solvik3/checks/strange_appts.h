#pragma once

#include <cstdint>
#include <set>
#include <string>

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
  // Check, or with `blRepair` delete each failing row.
  std::int32_t TheTest(bool blRepair) override;

 private:
  // The statement that reads the appointments for the row check (at least every failing one).
  std::string ReadStatement();
  // True when the current row of `rs` is a plausible appointment.
  bool pCheckAppt(const db::Recordset& rs);
  // Deletes the failing rows among those numbered `numbers`, or without a number
  // (`nullNumber`); with `oddNumber` among all rows.
  void DeleteFailingRows(const std::set<std::int64_t>& numbers, bool nullNumber, bool oddNumber);
};

}  // namespace solvik3
