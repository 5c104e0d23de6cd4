/*
 * Tests the orphaned-appointment check through the check harness. Fixture rows go into a test
 * database, the check runs, and its return code, report lines and indentation are compared. The
 * cases cover which appointments are listed and that the indentation is reset even when nothing is
 * found. A third case shows that a database error reaches the caller without being recorded in the
 * report.
 */
#include "dbtools/solvik3/checks/orphaned_appointment.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::AddPatient;
using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

TEST(OrphanedAppointments, ListsAppointmentsOfMissingInternalPatients) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  // a patient without number matches no appointment and must not hide the others
  h.db().Insert("patient", {{"patientnr", Variant::Null()}, {"Name", "Ohne Nummer"}});
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}});  // patient 1 exists
  AddAppointment(h.db(), {{"nr", 2}, {"patientnr", 21}});  // patient 2 missing
  AddAppointment(h.db(), {{"nr", 3}, {"patientnr", 0}});   // no patient
  // Appointment 4 points at the same missing patient as appointment 2. It is not expected in the
  // listing, because its service number marks it as a shift entry.
  AddAppointment(h.db(), {{"nr", 4}, {"patientnr", 21}, {"leistungsnr", 90000}});  // shift entry
  // NULL text fields are printed as 'NULL'. The NULL date comes out as day 1000, whose text form
  // is 26.09.1902.
  AddAppointment(h.db(), {{"nr", 5},
                          {"patientnr", 31},
                          {"leistungsname", Variant::Null()},
                          {"datum", Variant::Null()},
                          {"patientname", Variant::Null()}});
  clsTestOrphanedAppointment t;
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
  // Init and SetupOutput are called by hand instead of Run. This lets the indentation be raised
  // before RunTest, so its reset can be observed.
  t.init(&h.env());
  h.env().SetupOutput(h.ReportPath(), false);
  h.env().Indent();
  EXPECT_EQ(t.RunTest(), trOk);
  EXPECT_EQ(h.env().CurrentIndent(), 0);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(OrphanedAppointments, ErrorPassesUnrecorded) {
  CheckHarness h;
  h.db().Exec("DROP TABLE patient");
  clsTestOrphanedAppointment t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  // The error still reaches the caller, but no entry naming the procedure is written for it.
  EXPECT_FALSE(caught.recorded);
}

}  // namespace
}  // namespace solvik3
