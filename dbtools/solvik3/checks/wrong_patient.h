#pragma once

#include <functional>
#include <string>

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestWrongPatient : public CheckBase, public IOnlyForInternalDb {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

  // The statement the check was written with, which it runs on server databases, and the form
  // the file database runs when the streamed join cannot be exact: the same rows in the same
  // order (see wrong_patient.cpp).
  static const char* const kSqlAsWritten;
  static const char* const kSqlFileDatabase;

  // How the rows were found on the file database.
  enum class FileForm { Streamed, StreamedInHalves, Statement };
  // On the file database: finds the rows and calls `read` with the statement that reads them, in
  // the order of kSqlAsWritten. Streamed: the statement reads the rows of what the streamed join
  // found, kept in a table of the temporary database while `read` runs and dropped afterwards,
  // also on error. Statement: the values are of a kind the streamed join does not compare exactly,
  // or the patients would take too much memory; the statement is kSqlFileDatabase, or
  // kSqlAsWritten where a table does not address its rows by _rowid_ (WITHOUT ROWID, a view).
  // From `splitFrom` appointments on, the streamed join reads two halves of them at once, the
  // later through a second session (StreamedInHalves); where none can be opened, or a
  // transaction is open, one session reads both.
  static FileForm ReadFileDatabaseRows(db::Connection& cn,
                                       const std::function<void(const std::string& sql)>& read,
                                       std::int64_t splitFrom = 500000);
};

}  // namespace solvik3
