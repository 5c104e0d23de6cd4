#pragma once

#include <cstdint>
#include <vector>

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Monthly closings of the time recording: closings of persons that are gone, gaps between the
// closed months of a person, and a latest closing that differs from the one noted for the
// person. The repair removes the persons that are gone and the closings after the noted one,
// then notes the latest remaining closing of every person.
class clsTestStafftimeClosings : public RepairableCheck {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::string GetRepairQuestionPrompt() const override;

 protected:
  std::int32_t TheTest(bool blRepair) override;

 private:
  // Each returns true when it found nothing.
  bool TestStafftimeClosings01(bool blRepair);
  bool TestStafftimeClosings02(bool blRepair);
  // True when nLastClosingYM is the closing noted in the person's bdeperson row, or when
  // there is nothing to compare with.
  bool IsClosingInBDEPerson(std::int32_t nPersonID, std::int32_t nLastClosingYM);
  // The year-month number (year * 100 + month) of the month after nMonthYearNumber.
  std::int32_t IncMonthYear(std::int32_t nMonthYearNumber);

  void DeletePersonsLogged(const std::vector<std::int32_t>& ids);
};

}  // namespace solvik3
