#include "dbtools/solvik3/checks/wrong_patient.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "db/ado.h"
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

TEST(WrongPatientNames, RunFormGivesTheRowsOfTheWrittenStatementInItsOrder) {
  CheckHarness h;
  AddPatient(h, 1, 100, "Muster");
  AddPatient(h, 2, 200, "Müller");
  AddPatient(h, 3, 300, Variant::Null());  // no name
  AddPatient(h, 4, 400, "Straße");
  AddPatient(h, 4, 401, "Strasse");  // a second patient with the same number
  AddPatient(h, -1, 500, "Negativ");
  h.db().Insert("patient", {{"nr", 600}, {"Name", "OhneNummer"}});  // patient without number
  int nr = 0;
  auto add = [&](const Variant& patientnr, const Variant& name, std::int32_t datum,
                 std::int32_t leistungsnr = 100) {
    AddAppointment(h.db(), {{"nr", ++nr},
                            {"patientnr", patientnr},
                            {"patientname", name},
                            {"datum", datum},
                            {"leistungsnr", leistungsnr}});
  };
  add(11, "muster", 45000);                // case only: no finding
  add(11, "Mustermann", 45001);            // finding
  add(21, "MÜLLER", 45001);                // umlaut in other case: no finding
  add(21, "Mueller", 45001);               // finding on the same day as others
  add(21, "Muller", 44000);                // finding
  add(31, "Irgendwer", 45002);             // patient without name: Null, no finding
  add(11, Variant::Null(), 45002);         // appointment without name: no finding
  add(41, "Strasse", 45001);               // differs from one of the two patients 4
  add(41, "Weg", 45001);                   // differs from both
  add(-9, "Anders", 45003);                // patient -1
  add(Variant::Null(), "Niemand", 45003);  // appointment without patient number
  add(1, "OhneNummer", 45003);             // would match a Null number only by mistake
  add(11, "Schicht", 45001, 90000);        // shift entries are left out
  add(21, "Abc", 45001);                   // finding, same day, inserted after a later patient's
  add(21, "Mueller", 44999);               // the same number and name again: a finding of its own
  add(21, "MUELLER", 45001);               // differs only in case from another finding's name
  add(21, "Mueller", 45001, 90000);        // a shift entry with a finding's number and name
  add("21", "Text", 45001);                // number given as text is stored as a number
  add("abc", "Muster", 45001);             // a number that is no number joins nothing
  AddAppointment(h.db(), {{"nr", ++nr},
                          {"patientnr", 11},
                          {"patientname", "X"},
                          {"datum", Variant::Null()}});  // day Null sorts first

  const std::vector<std::string> asWritten = h.AllRows(clsTestWrongPatient::kSqlAsWritten);
  EXPECT_EQ(h.AllRows(clsTestWrongPatient::kSqlFileDatabase), asWritten);
  EXPECT_EQ(asWritten.size(), 12u);
}

}  // namespace
}  // namespace solvik3
