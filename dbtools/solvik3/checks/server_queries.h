#pragma once
// Work that a PostgreSQL server does for a check itself, so that only what the check reports
// crosses from the server instead of every appointment: reading a million rows through the
// ODBC driver costs far more than the server needs to find the few that matter. Each function
// gives exactly what the check's own reading of the rows would give, in the same order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/ado.h"
#include "runtime/variant.h"

namespace solvik3::server {

// Whether `cn` reaches a PostgreSQL server.
bool IsPostgres(const db::Connection& cn);

// The values of the number column `column` of `table` that occur more than once, ascending,
// each as often as it repeats (a value found k times stands k - 1 times): the column read once
// in ascending order, keeping each value equal to the one before; on PostgreSQL the server
// groups them, with the same result. A Null value raises error 94 as reading it does. `table`
// and `column` are names of the schema.
std::vector<std::int32_t> RepeatedNumbers(db::Connection& cn, const std::string& table,
                                          const std::string& column);

// An appointment that overlaps an earlier one in the same room on the same day.
struct Overlap {
  std::int32_t nr = 0;
  std::int32_t datum = 0;
  std::int32_t zimmer = 0;
  std::int32_t von = 0;
  std::int32_t bis = 0;
  runtime::Variant patientname;
  runtime::Variant patientvorname;
  std::int32_t partner = 0;  // the appointment that holds the last clashing position
};

// PostgreSQL: the overlaps that the occupancy walk of the overlap check finds (appointments
// with leistungsnr < 90000, in the order datum, zimmer, von and then storage order), worked out
// by the server. std::nullopt when a row would stop that walk with an error (a Null among nr,
// datum, zimmer, von, bis, or a time position outside 0 to 300): the check then walks the rows
// itself, so that it fails as it always did. From `splitFrom` appointments on (as the server's
// statistics count them) the server works on two halves of the days at once, the later one
// through a second connection opened like `cn` (db::Connection::OpenLike); without one, `cn`
// reads both.
std::optional<std::vector<Overlap>> Overlaps(db::Connection& cn, std::int64_t splitFrom = 200000);

// PostgreSQL: the statement of the wrong-patient check (appointments whose name differs, case
// ignored, from that of the patient numbered (patientnr - 1) / 10), with the columns of the
// statement as written in the same positions, and its rows in the order of the file database:
// by day (Null first), then storage order of patient, then of termine.
extern const char* const kWrongPatientSql;

}  // namespace solvik3::server
