// Checks of the internal patient references: orphaned appointments, wrong patient names and the
// legacy patient -10.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbtools/solvik3/checks/appointment_test_support.h"
#include "dbtools/solvik3/checks/orphaned_appointment.h"
#include "dbtools/solvik3/checks/patient_minus_ten.h"
#include "dbtools/solvik3/checks/wrong_patient.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// Inserts a patient with first name Anna. In these tests termine.patientnr is ten times the
// patient number plus one (11 for patient 1, 21 for patient 2), as the expected entries show; nr
// is a separate record number.
void AddPatient(CheckHarness& h, std::int32_t patientnr, std::int32_t nr, const Variant& name) {
  h.db().Insert("patient",
                {{"patientnr", patientnr}, {"nr", nr}, {"Name", name}, {"vorname", "Anna"}});
}

// ---- orphaned appointments -----------------------------------------------------------------

TEST(OrphanedAppointments, ListsAppointmentsOfMissingInternalPatients) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  // a patient without number matches no appointment and must not hide the others
  h.db().Insert("patient", {{"patientnr", Variant::Null()}, {"Name", "Ohne Nummer"}});
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}});  // patient 1 exists
  AddAppointment(h.db(), {{"nr", 2}, {"patientnr", 21}});  // patient 2 missing
  AddAppointment(h.db(), {{"nr", 3}, {"patientnr", 0}});   // no patient
  AddAppointment(h.db(), {{"nr", 4}, {"patientnr", 21}, {"leistungsnr", 90000}});  // shift entry
  // Nr 5 points to the missing patient 3 and has NULL name, date and patient name, so the entry
  // shows each NULL fallback, including datum 1000.
  AddAppointment(h.db(), {{"nr", 5},
                          {"patientnr", 31},
                          {"leistungsname", Variant::Null()},
                          {"datum", Variant::Null()},
                          {"patientname", Variant::Null()}});
  clsTestOrphanedAppointment t;
  // Found rows give trWarning. Nr 1 has its patient, nr 3 has none and nr 4 is a shift entry, so
  // only nr 2 and nr 5 are listed.
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"2 Datensätz(e) gefunden",
             "  nr=2;leistungsname='Kontrolle';datum=45366;datumstr=15.03.2024;patient='Muster'",
             "  nr=5;leistungsname='NULL';datum=1000;datumstr=26.09.1902;patient='NULL'"}));
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(OrphanedAppointments, NothingFoundResetsTheIndentation) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}});
  clsTestOrphanedAppointment t;
  // Calls RunTest directly after init and SetupOutput rather than through h.Run. An Indent set
  // beforehand is then still active when the check starts, which makes its reset to 0 visible.
  t.init(&h.env());
  h.env().SetupOutput(h.ReportPath(), false);
  h.env().Indent();
  EXPECT_EQ(t.RunTest(), trOk);
  EXPECT_EQ(h.env().CurrentIndent(), 0);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(OrphanedAppointments, ErrorPassesUnrecorded) {
  CheckHarness h;
  // Without the patient table the query fails; the error must reach the caller while the error
  // manager holds no current error.
  h.db().Exec("DROP TABLE patient");
  clsTestOrphanedAppointment t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_FALSE(caught.recorded);
}

// ---- wrong patient names -------------------------------------------------------------------

TEST(WrongPatientNames, ListsAppointmentsWhoseNameDiffersFromThePatient) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  AddPatient(h, 2, 200, "Meier");
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}, {"patientname", "Muster"}});
  // Same patient 1 as nr 1 but a different name, with NULL date and service name, so it is listed
  // with datum 1000 and leistungsname NULL.
  AddAppointment(h.db(), {{"nr", 2},
                          {"patientnr", 11},
                          {"patientname", "Mustermann"},
                          {"datum", Variant::Null()},
                          {"leistungsname", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 3}, {"patientnr", 21}, {"patientname", "Müller"}});
  // With leistungsnr 90000 the mismatched name is ignored.
  AddAppointment(h.db(),
                 {{"nr", 4}, {"patientnr", 21}, {"patientname", "X"}, {"leistungsnr", 90000}});
  // Patient 3 does not exist, so there is no name to compare and nr 5 is not listed.
  AddAppointment(h.db(), {{"nr", 5}, {"patientnr", 31}, {"patientname", "Niemand"}});
  clsTestWrongPatient t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätz(e) gefunden",
                   "  nr=2;leistungsname='NULL';datum=1000;datumstr=26.09.1902;patientnr=1;"
                   "termine.patient='Mustermann';patient.patient='Muster'",
                   "  nr=3;leistungsname='Kontrolle';datum=45366;datumstr=15.03.2024;patientnr=2;"
                   "termine.patient='Müller';patient.patient='Meier'"}));
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(WrongPatientNames, MatchingNamesAreFine) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  AddPatient(h, 2, 101, "Müller");
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}, {"patientname", "Muster"}});
  // the file database compares text ignoring case, umlauts included
  AddAppointment(h.db(), {{"nr", 2}, {"patientnr", 21}, {"patientname", "MÜLLER"}});
  clsTestWrongPatient t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// ---- patient -10 ---------------------------------------------------------------------------

TEST(PatientMinusTen, ListsTheLegacyRecordAndLeavesTheIndentation) {
  CheckHarness h;
  AddPatient(h, -10, 7, "Altlast");
  AddPatient(h, -10, 8, Variant::Null());
  AddPatient(h, -3, 9, "Andere");
  clsTestPatientMinusTen t;
  // Unlike the appointment checks, which warn, this finding is severe.
  EXPECT_EQ(h.Run(t), trSevere);
  // The count line here reads "Datensätze" without "(e)"; a NULL name prints as empty, and the -3
  // patient is not listed.
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätze gefunden", "  nr=7;patname=Altlast", "  nr=8;patname="}));
  // This check keeps the indentation it stepped into after listing, instead of resetting it to 0.
  EXPECT_EQ(h.env().CurrentIndent(), 2);
}

TEST(PatientMinusTen, OtherNegativeNumbersAloneAreFine) {
  CheckHarness h;
  AddPatient(h, -3, 9, "Andere");
  clsTestPatientMinusTen t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// The repair deletes every patientnr below 0, not only -10. Patients 0 and 4 remain, giving the
// count of 2, and a single confirmation line is written.
TEST(PatientMinusTen, RepairRemovesEveryNegativePatient) {
  CheckHarness h;
  AddPatient(h, -10, 7, "Altlast");
  AddPatient(h, -3, 9, "Andere");
  AddPatient(h, 0, 10, "Null");
  AddPatient(h, 4, 11, "Muster");
  clsTestPatientMinusTen t;
  h.Repair(t);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM patient WHERE patientnr<0").ToLong(), 0);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM patient").ToLong(), 2);
  EXPECT_EQ(h.ReportLines(), (Lines{"Kritischer Datensatz wurde gelöscht."}));
}

// Unlike the orphaned-appointment check, errors here are recorded by the error manager, and the
// report names the failing procedure: TheTest for a run, IRepairable_RunRepair for a repair.
TEST(PatientMinusTen, ErrorsAreRecordedWithTheProcedure) {
  struct Case {
    const char* location;
    std::function<void(CheckHarness&, clsTestPatientMinusTen&)> action;
  };
  const std::vector<Case> cases{
      {"clsTestPatientMinusTen.TheTest", [](CheckHarness& h, auto& t) { h.Run(t); }},
      {"clsTestPatientMinusTen.IRepairable_RunRepair",
       [](CheckHarness& h, auto& t) { h.Repair(t); }},
  };
  for (const Case& c : cases) {
    // Each case gets its own harness and check, with the patient table dropped.
    CheckHarness h;
    h.db().Exec("DROP TABLE patient");
    clsTestPatientMinusTen t;
    const auto caught = CatchAppError([&] { c.action(h, t); });
    EXPECT_TRUE(caught.thrown) << c.location;
    EXPECT_TRUE(caught.recorded) << c.location;
    EXPECT_NE(caught.report.find(c.location), std::string::npos) << caught.report;
  }
}

}  // namespace
}  // namespace solvik3
