/*
 * Converts a day number into a date value, lists the rows of a query under a count line in the
 * environment's log, and formats one appointment row as an entry line. ListFoundRows calls the
 * given RowLine once per row. AppointmentEntry is the RowLine that the appointment checks pass in,
 * and it uses DateOfDay for its datumstr field.
 */
#include "dbtools/solvik3/checks/appointment_common.h"

#include <memory>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/check_base.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3::appointment {

using runtime::Variant;

Variant DateOfDay(const Variant& dayNumber) { return Variant::Date(dayNumber.ToDouble()); }

std::int64_t ListFoundRows(clsTestEnvironment& env, const std::string& sql,
                           const RowLine& rowLine) {
  // A static cursor, so that the count is known before the first entry is written.
  auto rs = env.cn->OpenRecordset(sql, db::CursorType::Static, db::LockType::ReadOnly);
  // The count is taken before any row is read; with zero rows nothing is logged and no indent is
  // added.
  const std::int64_t count = rs->RecordCount();
  if (count > 0) {
    env.Log(std::to_string(count) + " Datensätz(e) gefunden");
    env.Indent();
    for (const db::Recordset& row : Rows(rs)) env.Log(rowLine(row));
  }
  rs->Close();
  // This runs whether or not rows were found, so it also clears an indent that was set before the
  // call.
  env.IndentZero();
  return count;
}

std::string AppointmentEntry(const db::Recordset& row) {
  // A NULL datum becomes the text "1000". It is printed as datum=1000, and DateOfDay reads it as
  // day 1000 (26.09.1902 in the tests).
  const Variant datum = StringTools::NzValue(row["datum"], Variant("1000"));
  return StringTools::FillPlaceholders(
      "nr=[*];leistungsname='[*]';datum=[*];datumstr=[*];patient='[*]'",
      {row["nr"], StringTools::NzText(row["leistungsname"], "NULL"), datum, DateOfDay(datum),
       StringTools::NzText(row["patientname"], "NULL")});
}

}  // namespace solvik3::appointment
