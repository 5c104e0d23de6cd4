#include "dbtools/solvik3/checks/orphaned_appointment.h"

#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestOrphanedAppointment::Name() const {
  return "Interne DB: Termine nichtexistierender Patienten";
}

std::string clsTestOrphanedAppointment::Description() const {
  return "Sucht Termine, bei denen der Patient nicht mehr existiert. Dieser Test ist nur "
         "sinnvoll, wenn der Kalivo stand-alone, also ohne AIS/ZIS-Anbindung betrieben wurde!";
}

bool clsTestOrphanedAppointment::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestOrphanedAppointment::RunTest() {
  // An appointment refers to internal patient p by the number 10 * p + 1. The statement the
  // check was written with,
  //   SELECT nr,datum,leistungsname,patientnr,patientname FROM termine
  //   WHERE (NOT EXISTS(SELECT nr FROM patient WHERE termine.patientnr=patient.patientnr * 10 +1))
  //   AND (leistungsnr<90000) AND termine.patientnr>0
  // probes the whole patient table once per appointment (no index can serve the computed
  // number): hours on a large practice. The NOT IN form below selects the same rows, because
  // termine.patientnr > 0 excludes Null on the left and Null patient numbers never match, and
  // is answered from one temporary index.
  const std::int64_t found = appointment::ListFoundRows(
      *env_,
      server::IsPostgres(*env_->cn)
          ? server::kOrphanedAppointmentsSql
          : "SELECT nr,datum,leistungsname,patientnr,patientname "
            "FROM termine "
            "WHERE termine.patientnr NOT IN ("
            "  SELECT patientnr * 10 + 1 FROM patient WHERE patientnr IS NOT NULL) "
            "AND (leistungsnr<90000) AND termine.patientnr>0",
      appointment::AppointmentEntry);
  return found > 0 ? trWarning : trOk;
}

}  // namespace solvik3
