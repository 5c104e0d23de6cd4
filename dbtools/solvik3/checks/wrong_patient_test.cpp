#include "dbtools/solvik3/checks/wrong_patient.h"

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
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

TEST(WrongPatientNames, ListsAppointmentsWhoseNameDiffersFromThePatient) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  AddPatient(h, 2, 200, "Meier");
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}, {"patientname", "Muster"}});
  AddAppointment(h.db(), {{"nr", 2},
                          {"patientnr", 11},
                          {"patientname", "Mustermann"},
                          {"datum", Variant::Null()},
                          {"leistungsname", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 3}, {"patientnr", 21}, {"patientname", "Müller"}});
  AddAppointment(h.db(),
                 {{"nr", 4}, {"patientnr", 21}, {"patientname", "X"}, {"leistungsnr", 90000}});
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

}  // namespace
}  // namespace solvik3
