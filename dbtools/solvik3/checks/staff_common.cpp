/*
 * Database helpers for the staff checks: one number from a query, the highest practitioner index,
 * a day number as a date value, and logging a query's rows under a count header.
 */
#include "dbtools/solvik3/checks/staff_common.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/check_base.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3::staff {

std::int32_t SingleNumber(db::Connection& cn, const std::string& sql, std::int32_t whenNoRow) {
  auto rs = cn.OpenRecordset(sql, db::CursorType::ForwardOnly, db::LockType::ReadOnly);
  std::int32_t value = whenNoRow;
  // Only the first field of the first row is read; an empty result leaves `whenNoRow`.
  if (!rs->IsEOF()) value = rs->Fields(0).Value().ToLong();
  rs->Close();
  return value;
}

std::int32_t HighestPractitionerIndex(db::Connection& cn) {
  // COUNT always yields one row, so the fallback 0 is never used. Three practitioners give 2; none
  // gives -1.
  return SingleNumber(cn, "SELECT COUNT(id) AS zahl FROM person WHERE typ=0", 0) - 1;
}

runtime::Variant DateOfDay(const runtime::Variant& dayNumber, double nullDay) {
  return runtime::Variant::Date(StringTools::NzValue(dayNumber, nullDay).ToDouble());
}

std::int64_t ListRows(clsTestEnvironment& env, const std::string& sql, const RowLine& rowLine) {
  // A static cursor gives the exact count that heads the listing.
  auto rs = env.cn->OpenRecordset(sql, db::CursorType::Static, db::LockType::ReadOnly);
  if (rs->IsEOF()) {
    rs->Close();
    return 0;
  }
  // The count is read only after the empty case has returned, so a logged count is never 0.
  const std::int64_t count = rs->RecordCount();
  env.Log(std::to_string(count) + " Datensätz(e) gefunden");
  env.Indent();
  for (const db::Recordset& row : Rows(rs)) env.Log(rowLine(row));
  return count;
}

}  // namespace solvik3::staff
