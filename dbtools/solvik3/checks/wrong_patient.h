#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestWrongPatient : public CheckBase, public IOnlyForInternalDb {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

  // The statement the check was written with, which it runs on server databases, and the form
  // it runs on the file database: the same rows in the same order (see wrong_patient.cpp).
  static const char* const kSqlAsWritten;
  static const char* const kSqlFileDatabase;
  // The statement for the database behind `cn`.
  static const char* SqlFor(const db::Connection& cn);
};

}  // namespace solvik3
