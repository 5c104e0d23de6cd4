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

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestWrongPatient::RunTest() {
  const std::int64_t found =
      appointment::ListFoundRows(*env_,
                                 "SELECT termine.nr,datum,leistungsname,patient.patientnr,"
                                 "       patient.nr,patientname,name "
                                 "FROM termine INNER JOIN patient "
                                 "ON termine.patientnr=(patient.patientnr * 10 + 1) "
                                 "WHERE patientname <> Name AND termine.leistungsnr<90000 "
                                 "ORDER BY datum",
                                 WrongPatientEntry);
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
