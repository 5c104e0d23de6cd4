#pragma once
// Helpers shared by the appointment checks (termine, patient, leistungzeit).

#include <cstdint>
#include <functional>
#include <string>

#include "db/ado.h"
#include "runtime/variant.h"

namespace solvik3 {
class clsTestEnvironment;
}

namespace solvik3::appointment {

// The calendar date that a day number stands for, as a date value for FillPlaceholders. A day
// number given as text (the "1000" default of a NULL day) counts as its number. Errors: 94 for
// Null, 13 for text that is no number.
runtime::Variant DateOfDay(const runtime::Variant& dayNumber);

using RowLine = std::function<std::string(const db::Recordset& row)>;

// Reads the rows of `sql` once. With rows it writes the row count followed by
// " Datensätz(e) gefunden", steps in with Indent and writes one entry per row made by `rowLine`.
// When reading is done the indentation is set back to 0, also when nothing was found.
// Returns the number of rows.
std::int64_t ListFoundRows(clsTestEnvironment& env, const std::string& sql, const RowLine& rowLine);

// The entry of an appointment row (columns nr, datum, leistungsname, patientname) as the checks
// for orphaned and far-off appointments write it.
std::string AppointmentEntry(const db::Recordset& row);

}  // namespace solvik3::appointment
