/*
 * Tests the -10 patient check. The cases cover which rows it lists and that the listing leaves the
 * indentation raised. They also check that the repair deletes every negative patient number, and
 * that errors from both TheTest and the repair are recorded under their procedure names.
 */
#include "dbtools/solvik3/checks/patient_minus_ten.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddPatient;
using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

TEST(PatientMinusTen, ListsTheLegacyRecordAndLeavesTheIndentation) {
  CheckHarness h;
  AddPatient(h, -10, 7, "Altlast");
  AddPatient(h, -10, 8, Variant::Null());
  // Patient -3 is not listed, because the query selects only -10.
  AddPatient(h, -3, 9, "Andere");
  clsTestPatientMinusTen t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätze gefunden", "  nr=7;patname=Altlast", "  nr=8;patname="}));
  // One Indent step gives 2, and TheTest does not take it back after the listing.
  EXPECT_EQ(h.env().CurrentIndent(), 2);
}

TEST(PatientMinusTen, OtherNegativeNumbersAloneAreFine) {
  CheckHarness h;
  AddPatient(h, -3, 9, "Andere");
  clsTestPatientMinusTen t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(PatientMinusTen, RepairRemovesEveryNegativePatient) {
  CheckHarness h;
  AddPatient(h, -10, 7, "Altlast");
  AddPatient(h, -3, 9, "Andere");
  // The repair removes -10 and -3 but keeps 0 and 4, which leaves the two rows counted below.
  AddPatient(h, 0, 10, "Null");
  AddPatient(h, 4, 11, "Muster");
  clsTestPatientMinusTen t;
  h.Repair(t);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM patient WHERE patientnr<0").ToLong(), 0);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM patient").ToLong(), 2);
  EXPECT_EQ(h.ReportLines(), (Lines{"Kritischer Datensatz wurde gelöscht."}));
}

TEST(PatientMinusTen, ErrorsAreRecordedWithTheProcedure) {
  struct Case {
    const char* location;
    std::function<void(CheckHarness&, clsTestPatientMinusTen&)> action;
  };
  // Each case pairs an action with the procedure name that must appear in the error report when
  // the patient table is missing.
  const std::vector<Case> cases{
      {"clsTestPatientMinusTen.TheTest", [](CheckHarness& h, auto& t) { h.Run(t); }},
      {"clsTestPatientMinusTen.IRepairable_RunRepair",
       [](CheckHarness& h, auto& t) { h.Repair(t); }},
  };
  for (const Case& c : cases) {
    CheckHarness h;
    // Without the patient table every statement of the check fails, so each action must throw.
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
