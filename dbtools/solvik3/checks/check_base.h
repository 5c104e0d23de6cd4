#pragma once
// What every check shares: the environment it was given, the pass-on error handler, reading the
// rows of a recordset, and the version ranges the checks apply to.

#include <cstdint>
#include <memory>
#include <string>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/contract.h"

namespace solvik3 {

// The line break inside an accumulated listing; the report writer turns it into one report line
// per row.
inline constexpr const char* kLineBreak = "\r\n";

// Whether nDBVersion lies in [first, end).
constexpr bool VersionInRange(std::int32_t nDBVersion, std::int32_t first, std::int32_t end) {
  return nDBVersion >= first && nDBVersion < end;
}

// The versions of the appointment schema that most checks read: 15 up to, not including, 60.
constexpr bool IsAppointmentSchemaVersion(std::int32_t nDBVersion) {
  return VersionInRange(nDBVersion, 15, 60);
}

// Called in a catch block: records the error being handled for `method` (the report names the
// method, its parameter values, the connection or recordset `dbObject` and the `envNames` with
// their `envValues`) and throws it on to the caller marked as handled. This is the handler of
// every check procedure that passes its errors on.
[[noreturn]] void PassOn(const std::string& method, const errmgr::Values& values = {},
                         std::shared_ptr<runtime::Object> dbObject = nullptr,
                         const std::string& envNames = {}, const errmgr::Values& envValues = {});

// The rows of a recordset from its current row on, for a range-for:
//   for (db::Recordset& row : Rows(rs)) ...;
// Each step is MoveNext. When the rows are used up the recordset is closed; leaving the loop
// early (break, return, an error) leaves it open, as the hand-written loops did.
class RowRange {
 public:
  struct End {};
  class Iterator {
   public:
    explicit Iterator(db::Recordset& rs) : rs_(&rs) {}
    db::Recordset& operator*() const { return *rs_; }
    Iterator& operator++() {
      rs_->MoveNext();
      return *this;
    }
    // Seeing the end closes the recordset.
    bool operator!=(End) const {
      if (!rs_->IsEOF()) return true;
      rs_->Close();
      return false;
    }

   private:
    db::Recordset* rs_;
  };

  explicit RowRange(db::Recordset& rs) : rs_(rs) {}
  Iterator begin() const { return Iterator(rs_); }
  End end() const { return {}; }

 private:
  db::Recordset& rs_;
};

inline RowRange Rows(db::Recordset& rs) { return RowRange(rs); }
inline RowRange Rows(const std::shared_ptr<db::Recordset>& rs) { return RowRange(*rs); }

// A check that keeps the environment init gives it. The environment outlives every check.
class CheckBase : public ISolvikTest {
 public:
  void init(clsTestEnvironment* env) override { env_ = env; }

 protected:
  clsTestEnvironment* env_ = nullptr;
};

// A check whose repair is its check run in repair mode: RunTest is TheTest(false), RunRepair is
// TheTest(true).
class RepairableCheck : public CheckBase, public IRepairable {
 public:
  std::int32_t RunTest() override { return TheTest(false); }
  void RunRepair() override { TheTest(true); }

 protected:
  virtual std::int32_t TheTest(bool blRepair) = 0;
};

}  // namespace solvik3
