#include "dbtools/solvik3/checks/wrong_patient.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::NzText;
using StringTools::NzValue;

namespace {

// Column positions of the statement below: both tables have a column "nr", so the fields are
// read by position.
enum Column : int {
  kApptNr = 0,
  kDatum = 1,
  kLeistungsname = 2,
  kPatientPatientnr = 3,
  kPatientNr = 4,
  kPatientname = 5,
  kName = 6,
};

std::string WrongPatientEntry(const db::Recordset& row) {
  auto value = [&row](Column c) -> const Variant& { return row.Fields(c).Value(); };
  const Variant datum = NzValue(value(kDatum), Variant("1000"));
  return StringTools::FillPlaceholders(
      "nr=[*];leistungsname='[*]';datum=[*];datumstr=[*];patientnr=[*];termine.patient='[*]';"
      "patient.patient='[*]'",
      {value(kApptNr), NzText(value(kLeistungsname), "NULL"), datum, appointment::DateOfDay(datum),
       NzText(value(kPatientPatientnr), "NULL"), NzText(value(kPatientname), "NULL"),
       NzText(value(kName), "NULL")});
}

}  // namespace

std::string clsTestWrongPatient::Name() const { return "Falsche Patientennamen-Zuordnungen"; }

std::string clsTestWrongPatient::Description() const {
  return "Test auf falsche, interne Patientenname-Zuordnungen. Dieser Test ist nur sinnvoll, "
         "wenn der Kalivo stand-alone, also ohne AIS/ZIS-Anbindung betrieben wurde!";
}

bool clsTestWrongPatient::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

// An appointment refers to internal patient p by the number 10 * p + 1. As written, the join
// can only be served from the appointment side's index: the engine walks the patients and
// fetches every appointment row from its index entry, one random read per appointment (seconds
// on a large practice). The form the check runs computes the number once per patient in a
// derived table that the engine keeps apart (TOP keeps it from being merged into the join), and
// the unary plus keeps the appointments from being reached through their index, so that they are
// read once in storage order and each looks its patient up in a temporary index of the derived
// table. The rows are the same: a Null patient number gives a Null key in both forms and joins
// nothing, and the name comparison is unchanged. So is the order: the engine's sort is stable,
// and as written it meets equal days in the order of the patient walk (patient.nr, the counter)
// and, within one patient, in storage order of the appointments, which the second sort key and
// the storage-order walk give again.
const char* const clsTestWrongPatient::kSqlAsWritten =
    "SELECT termine.nr,datum,leistungsname,patient.patientnr,"
    "       patient.nr,patientname,name "
    "FROM termine INNER JOIN patient "
    "ON termine.patientnr=(patient.patientnr * 10 + 1) "
    "WHERE patientname <> Name AND termine.leistungsnr<90000 "
    "ORDER BY datum";
const char* const clsTestWrongPatient::kSql =
    "SELECT termine.nr,datum,leistungsname,p.patientnr,p.nr,patientname,name "
    "FROM termine INNER JOIN ("
    "  SELECT TOP 2147483647 patientnr * 10 + 1 AS pnr,patientnr,nr,name FROM patient) AS p "
    "ON +termine.patientnr=p.pnr "
    "WHERE patientname <> Name AND termine.leistungsnr<90000 "
    "ORDER BY +datum,p.nr";

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestWrongPatient::RunTest() {
  const std::int64_t found = appointment::ListFoundRows(*env_, kSql, WrongPatientEntry);
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
