#include "dbtools/solvik3/checks/wrong_patient.h"

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/checks/server_queries.h"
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
// fetches every appointment row from its index entry, one random read per appointment. Any join
// that looks rows up in an index in an order unrelated to that index reads it at random, and
// once the index outgrows the page cache every lookup is a read from disk.
//
// So the file database runs a sort-merge form. The appointments are read once in storage order
// and sorted into their distinct pairs of patient number and name (g); the patients are sorted
// by the number their appointments carry (p). Each pair then looks its patients up in a
// temporary index of p in ascending order, so each page of that index is read once, and only
// the pairs whose name differs fetch their appointments again through the patient-number index.
// The sorts run in the engine's external sorter (GROUP BY), whose memory is bounded; a GROUP BY
// on a unique position keeps every patient row. The unary plus keeps the sorts from reading the
// tables through their indexes and the grouping from being dropped, and CROSS JOIN fixes the
// order of the loops.
//
// The rows are the same: a pair stands for every appointment with that number and that exact
// name (the comparison is repeated per appointment), a Null patient number joins nothing in
// both forms, the key comparison has no affinity on either side, and the name comparison is
// unchanged. So is the order: as written, the engine's stable sort meets equal days in the
// order of the patient walk (storage order of patient) and, within one patient, in the order of
// the index entries, which is storage order of termine; the sort keys day, patient position and
// appointment position give that order again.
const char* const clsTestWrongPatient::kSqlAsWritten =
    "SELECT termine.nr,datum,leistungsname,patient.patientnr,"
    "       patient.nr,patientname,name "
    "FROM termine INNER JOIN patient "
    "ON termine.patientnr=(patient.patientnr * 10 + 1) "
    "WHERE patientname <> Name AND termine.leistungsnr<90000 "
    "ORDER BY datum";
const char* const clsTestWrongPatient::kSqlFileDatabase =
    "SELECT t.nr,t.datum,t.leistungsname,p.patientnr,p.nr,t.patientname,p.name "
    "FROM (SELECT patientnr,patientname FROM termine WHERE leistungsnr<90000 "
    "      GROUP BY +patientnr,patientname) AS g "
    "CROSS JOIN (SELECT patientnr * 10 + 1 AS pnr,_rowid_ AS pos,patientnr,nr,name "
    "      FROM patient GROUP BY 1,+_rowid_) AS p "
    "CROSS JOIN termine AS t "
    "WHERE +g.patientnr=p.pnr AND g.patientname <> p.name "
    "  AND t.patientnr=g.patientnr AND t.patientname=g.patientname AND t.leistungsnr<90000 "
    "ORDER BY +t.datum,p.pos,t._rowid_";

const char* clsTestWrongPatient::SqlFor(const db::Connection& cn) {
  if (server::IsPostgres(cn)) return server::kWrongPatientSql;
  return cn.Target().IsFileDatabase() ? kSqlFileDatabase : kSqlAsWritten;
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestWrongPatient::RunTest() {
  const std::int64_t found =
      appointment::ListFoundRows(*env_, SqlFor(*env_->cn), WrongPatientEntry);
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
