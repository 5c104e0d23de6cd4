#pragma once
// Helpers shared by the checks of practitioner, assistant, room and time-definition indexes.
// Practitioners, rooms and assistants are referred to by zero-based position, not by key: with n
// practitioners (person.typ = 0) the valid practitioner indexes are 0 to n - 1.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "db/ado.h"
#include "runtime/variant.h"

namespace solvik3 {
class clsTestEnvironment;
}

namespace solvik3::staff {

// The whole-number value of the first field of the first row of `sql`; `whenNoRow` when the
// statement returns no row.
std::int32_t SingleNumber(db::Connection& cn, const std::string& sql, std::int32_t whenNoRow);

// The highest valid practitioner index: the number of practitioners minus 1 (-1 without any).
std::int32_t HighestPractitionerIndex(db::Connection& cn);

// The calendar date a day number stands for, as a date value for a report line; a NULL day
// shows as the date of `nullDay`.
runtime::Variant DateOfDay(const runtime::Variant& dayNumber, double nullDay);

using RowLine = std::function<std::string(const db::Recordset& row)>;

// Reads the rows of `sql` and, when there are any, writes the finding: the row count followed by
// " Datensätz(e) gefunden", then one step further in one line per row made by `rowLine`.
// Returns the number of rows (0: nothing written). The result set is closed on return.
std::int64_t ListRows(clsTestEnvironment& env, const std::string& sql, const RowLine& rowLine);

}  // namespace solvik3::staff
