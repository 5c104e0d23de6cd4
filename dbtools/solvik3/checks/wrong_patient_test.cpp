#include "dbtools/solvik3/checks/wrong_patient.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

// Patients and appointments with every kind of tie and Null the join meets: duplicate patient
// numbers, names equal but for case or umlauts, findings on one day across patients.
void AddJoinCases(CheckHarness& h) {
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
  add(51, "Niemand", 45001);               // no patient with that number
  AddAppointment(h.db(), {{"nr", ++nr},
                          {"patientnr", 11},
                          {"patientname", "X"},
                          {"datum", Variant::Null()}});  // day Null sorts first
}

using Form = clsTestWrongPatient::FileForm;

// The rows the check reads on the file database, and the form that found them; from
// `splitFrom` appointments on, the streamed join reads them in two halves at once.
std::pair<std::vector<std::string>, Form> FileDatabaseRows(CheckHarness& h,
                                                           std::int64_t splitFrom = 1000000) {
  std::vector<std::string> rows;
  const Form form = clsTestWrongPatient::ReadFileDatabaseRows(
      *h.env().cn, [&](const std::string& sql) { rows = h.AllRows(sql); }, splitFrom);
  return {rows, form};
}

std::int64_t TemporaryTables(CheckHarness& h) {
  return h.env()
      .cn->OpenForwardOnly("SELECT count(*) FROM temp.sqlite_master")
      ->Fields(0)
      .Value()
      .ToLongLong();
}

TEST(WrongPatientNames, FileDatabaseFormsGiveTheRowsOfTheWrittenStatementInItsOrder) {
  struct Case {
    const char* what;
    std::function<void(CheckHarness&)> add;  // besides AddJoinCases
    Form form;
    std::size_t rows;
    bool sortMerge = true;  // the sort-merge statement can run (it needs _rowid_)
  };
  auto sql = [](std::string statement) {
    return [statement](CheckHarness& h) { h.db().Exec(statement); };
  };
  const std::string appointment =
      "INSERT INTO termine (nr,datum,leistungsnr,leistungsname,patientnr,patientname) "
      "VALUES (900,45001,100,'Kontrolle',";
  const std::vector<Case> cases = {
      {"the join as it stands", [](CheckHarness&) {}, Form::Streamed, 12},
      {"a patient number as text computes its key as the engine does",
       sql("INSERT INTO patient (nr,patientnr,Name) VALUES (700,'abc','Text')"), Form::Streamed,
       13},
      {"an appointment's number that is no number", sql(appointment + "'abc','Muster')"),
       Form::Statement, 12},
      {"an appointment's number with a fraction", sql(appointment + "11.5,'Muster')"),
       Form::Statement, 12},
      {"a patient number with a fraction meets an appointment",
       [&](CheckHarness& h) {
         h.db().Exec("INSERT INTO patient (nr,patientnr,Name) VALUES (700,2.5,'Halb')");
         h.db().Exec(appointment + "26,'Ganz')");
       },
       Form::Statement, 13},
      {"a key beyond whole numbers",
       sql("INSERT INTO patient (nr,patientnr,Name) VALUES (700,922337203685477581,'Gross')"),
       Form::Statement, 12},
      {"a patient name that is a blob meets an appointment",
       sql("UPDATE patient SET Name=X'4D7573746572' WHERE nr=100"), Form::Statement, 13},
      {"a patient name that is a blob and meets none",
       sql("INSERT INTO patient (nr,patientnr,Name) VALUES (700,9,X'4D7573746572')"),
       Form::Streamed, 12},
      {"an appointment name that is a blob", sql(appointment + "11,X'4D7573746572')"),
       Form::Statement, 13},
      {"an appointment name that is a blob and meets no patient",
       sql(appointment + "51,X'4D7573746572')"), Form::Streamed, 12},
      {"names that are no UTF-8 compare by their bytes",
       [&](CheckHarness& h) {
         h.db().Exec(
             "INSERT INTO patient (nr,patientnr,Name) VALUES (700,7,"
             "CAST(X'4DFC6C6C6572' AS TEXT))");
         h.db().Exec(appointment + "71,CAST(X'4DDC4C4C4552' AS TEXT))");
         h.db().Exec(appointment + "71,'Müller')");
       },
       Form::Streamed, 14},
      {"patient numbers far apart",
       [&](CheckHarness& h) {
         h.db().Exec("INSERT INTO patient (nr,patientnr,Name) VALUES (700,-900000000000000,'A')");
         h.db().Exec("INSERT INTO patient (nr,patientnr,Name) VALUES (701,900000000000000,'B')");
         h.db().Exec(appointment + "-8999999999999999,'X')");
         h.db().Exec(appointment + "9000000000000001,'Y')");
       },
       Form::Streamed, 14},
      {"a name column of numeric affinity",
       sql("CREATE TABLE kopie AS SELECT * FROM patient; DROP TABLE patient; "
           "CREATE TABLE patient (nr INTEGER PRIMARY KEY, patientnr LONG, Name NUMERIC, "
           "vorname TEXT(50)); INSERT INTO patient SELECT nr,patientnr,Name,vorname FROM kopie"),
       Form::Statement, 12},
      {"patients without row numbers",
       sql("CREATE TABLE kopie AS SELECT * FROM patient; DROP TABLE patient; "
           "CREATE TABLE patient (nr INTEGER PRIMARY KEY, patientnr LONG, Name TEXT(50), "
           "vorname TEXT(50)) WITHOUT ROWID; "
           "INSERT INTO patient SELECT nr,patientnr,Name,vorname FROM kopie"),
       Form::Statement, 12, false},
      {"appointments beyond one batch of lookups",
       [&](CheckHarness& h) {
         for (int i = 0; i < 200; ++i)
           h.db().Exec("INSERT INTO termine (nr,datum,leistungsnr,patientnr,patientname) VALUES (" +
                       std::to_string(1000 + i) + "," + std::to_string(45000 + i % 7) + ",100," +
                       (i % 3 == 0 ? "21" : "11") + "," + (i % 2 ? "'Muster'" : "'Anders'") + ")");
       },
       Form::Streamed, 145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckHarness h;
    AddJoinCases(h);
    c.add(h);
    const std::vector<std::string> asWritten = h.AllRows(clsTestWrongPatient::kSqlAsWritten);
    EXPECT_EQ(asWritten.size(), c.rows);
    if (c.sortMerge) {
      EXPECT_EQ(h.AllRows(clsTestWrongPatient::kSqlFileDatabase), asWritten);
    }
    const auto [rows, form] = FileDatabaseRows(h);
    EXPECT_EQ(form, c.form);
    EXPECT_EQ(rows, asWritten);
    EXPECT_EQ(TemporaryTables(h), 0);
    // The same in two halves at once: what either half meets decides the form.
    const auto [inHalves, halvesForm] = FileDatabaseRows(h, 1);
    EXPECT_EQ(halvesForm, c.form == Form::Streamed ? Form::StreamedInHalves : c.form);
    EXPECT_EQ(inHalves, asWritten);
    EXPECT_EQ(TemporaryTables(h), 0);
  }
}

TEST(WrongPatientNames, NoSecondSessionInsideATransaction) {
  CheckHarness h;
  AddJoinCases(h);
  const std::vector<std::string> before = h.AllRows(clsTestWrongPatient::kSqlAsWritten);
  h.env().cn->BeginTrans();
  h.env().cn->Execute("UPDATE termine SET patientname='Geaendert' WHERE patientnr=11");
  const std::vector<std::string> changed = h.AllRows(clsTestWrongPatient::kSqlAsWritten);
  ASSERT_NE(changed, before);
  // A second session would read the later half as it was before the transaction.
  EXPECT_EQ(FileDatabaseRows(h, 1), std::make_pair(changed, Form::Streamed));
  h.env().cn->RollbackTrans();
  EXPECT_EQ(FileDatabaseRows(h, 1), std::make_pair(before, Form::StreamedInHalves));
}

TEST(WrongPatientNames, StreamedJoinWithoutPatientsOrWithoutFindings) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"patientnr", 11}, {"patientname", "Muster"}});
  EXPECT_EQ(FileDatabaseRows(h), std::make_pair(Lines{}, Form::Streamed));
  AddPatient(h, 1, 100, "MUSTER");
  EXPECT_EQ(FileDatabaseRows(h), std::make_pair(Lines{}, Form::Streamed));
}

TEST(WrongPatientNames, StreamedJoinLeavesNoTableBehindOnErrorAndWorksReadOnly) {
  CheckHarness h;
  AddJoinCases(h);
  const std::vector<std::string> asWritten = h.AllRows(clsTestWrongPatient::kSqlAsWritten);
  EXPECT_THROW(clsTestWrongPatient::ReadFileDatabaseRows(
                   *h.env().cn, [](const std::string&) { throw std::runtime_error("Abbruch"); }),
               std::runtime_error);
  EXPECT_EQ(TemporaryTables(h), 0);

  auto readOnly = std::make_shared<db::Connection>();
  readOnly->SetCursorLocation(db::CursorLocation::Client);
  readOnly->Open(h.db().ConnectionString() + ";Mode=Read");
  h.env().cn = readOnly;
  EXPECT_EQ(FileDatabaseRows(h), std::make_pair(asWritten, Form::Streamed));
  EXPECT_EQ(FileDatabaseRows(h, 1), std::make_pair(asWritten, Form::StreamedInHalves));
  EXPECT_EQ(TemporaryTables(h), 0);
}

}  // namespace
}  // namespace solvik3
