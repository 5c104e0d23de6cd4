// The checks whose work a PostgreSQL server does itself (server_queries.h) find on the server
// exactly what they find in the file: the same rows, in the same order, the same failures. Each
// case is written into a file fixture, copied row by row in the same order into a database of a
// private server, and checked on both.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/ado.h"
#include "db/statement_observer.h"
#include "dbtools/solvik3/checks/appt_overlappings.h"
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"
#include "dbtools/solvik3/checks/orphaned_appointment.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/checks/wrong_patient.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "platform/testing/private_postgres.h"
#include "tools/dbgen/schema.h"
#include "tools/dbgen/server.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::AddPatient;
using appointment_test::kToday;
using platform::testing::PrivatePostgres;
using runtime::Variant;
using testing::CatchAppError;
using testing::CheckHarness;

// What one run of a check gave: its level and report, or the error that stopped it.
struct Outcome {
  std::int32_t level = -1;
  std::int32_t error = 0;
  std::vector<std::string> report;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.level == b.level && a.error == b.error && a.report == b.report;
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "level " << o.level << ", error " << o.error << "\n";
  for (const std::string& line : o.report) out << "  " << line << "\n";
  return out;
}

class ServerQueries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    server_ = PrivatePostgres::Shared(&why);
    ASSERT_NE(server_, nullptr) << why;
    ASSERT_TRUE(server_->CreateDatabase("checks", &why)) << why;
    server_cn_ = std::make_shared<db::Connection>();
    server_cn_->SetCursorLocation(db::CursorLocation::Client);
    server_cn_->Open(server_->OdbcString("checks"));
    for (const dbgen::detail::TableDef& table : dbgen::detail::Tables(35))
      if (table.name == "termine" || table.name == "patient")
        for (const std::string& sql : dbgen::detail::ServerTableStatements({table}))
          server_cn_->Execute(sql);
  }
  static void TearDownTestSuite() { server_cn_.reset(); }

  // The appointments and patients of the file, in storage order, as the only ones of the
  // server.
  void CopyToServer() {
    for (const char* table : {"termine", "patient"}) {
      server_cn_->Execute(std::string("DELETE FROM ") + table);
      auto rows =
          h_.env().cn->OpenRecordset(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
      std::string columns, marks;
      for (int f = 0; f < rows->FieldCount(); ++f) {
        columns += (f ? ", " : "") + rows->Fields(f).Name();
        marks += f ? ", ?" : "?";
      }
      for (; !rows->IsEOF(); rows->MoveNext()) {
        std::vector<Variant> values;
        for (int f = 0; f < rows->FieldCount(); ++f) values.push_back(rows->Fields(f).Value());
        server_cn_->Execute(
            std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + marks + ")",
            values);
      }
    }
  }

  // The rows of `sql` on the server.
  std::vector<std::string> ServerRows(const std::string& sql) {
    std::shared_ptr<db::Connection> fileCn = h_.env().cn;
    h_.env().cn = server_cn_;
    std::vector<std::string> rows = h_.AllRows(sql);
    h_.env().cn = fileCn;
    return rows;
  }

  Outcome Run(ISolvikTest& check) {
    Outcome out;
    const auto caught = CatchAppError([&] { out.level = h_.Run(check); });
    out.error = caught.number;
    out.report = h_.ReportLines();
    return out;
  }

  // The check on the file and on the server.
  template <class Check>
  void ExpectSameOnBoth() {
    CopyToServer();
    Check onFile;
    const Outcome file = Run(onFile);
    std::shared_ptr<db::Connection> fileCn = h_.env().cn;
    h_.env().cn = server_cn_;
    Check onServer;
    const Outcome server = Run(onServer);
    h_.env().cn = fileCn;
    EXPECT_EQ(server, file);
  }

  void Add(std::int32_t nr, std::int32_t von, std::int32_t bis, std::int32_t zimmer = 0,
           std::int32_t datum = kToday) {
    AddAppointment(h_.db(), {{"nr", nr},
                             {"von", von},
                             {"bis", bis},
                             {"zimmer", zimmer},
                             {"datum", datum},
                             {"patientname", "N" + std::to_string(nr)}});
  }

  // Runs `work`, which reads the values of `column` in two halves at once: this connection
  // reads the lower half only, the upper one comes from a second session.
  void ExpectOnlyEarlierHalfHere(const std::string& column, const std::function<void()>& work) {
    std::vector<std::string> statements;
    db::ObserveStatements(
        *server_cn_, [&](std::string_view sql, std::int64_t) { statements.emplace_back(sql); });
    work();
    db::ObserveStatements(*server_cn_, {});
    auto any = [&](const std::string& part) {
      return std::any_of(statements.begin(), statements.end(), [&](const std::string& sql) {
        return sql.find(part) != std::string::npos;
      });
    };
    EXPECT_TRUE(any(column + " < "));
    EXPECT_FALSE(any(column + " >= "));
  }

  static PrivatePostgres* server_;
  static std::shared_ptr<db::Connection> server_cn_;
  CheckHarness h_;
};

PrivatePostgres* ServerQueries::server_ = nullptr;
std::shared_ptr<db::Connection> ServerQueries::server_cn_;

struct Appt {
  std::int32_t nr, von, bis, zimmer = 0;
};

TEST_F(ServerQueries, OverlapsOfHandPickedDays) {
  const std::vector<std::vector<Appt>> days = {
      {},
      {{1, 10, 20}, {2, 20, 25}},
      {{1, 10, 19}, {2, 20, 25}},
      {{1, 10, 30}, {2, 15, 20}, {3, 18, 40}, {4, 31, 35}},
      // The partner is the owner of the last taken position, not the first.
      {{1, 10, 12}, {2, 11, 16}, {3, 12, 14}},
      // Equal starts keep storage order; a number below 1 takes no position.
      {{5, 10, 20}, {3, 10, 15}, {0, 10, 30}, {-4, 12, 14}, {7, 25, 28}, {8, 5, 5}},
      // A reversed range takes nothing and clashes with nothing; the whole day.
      {{1, 10, 20}, {2, 15, 12}, {3, 0, 300}, {4, 300, 300, 1}, {5, 0, 300, 1}},
      // The same number twice.
      {{6, 10, 20}, {6, 15, 25}, {6, 20, 20}},
  };
  for (const auto& day : days) {
    h_.db().Exec("DELETE FROM termine");
    for (const Appt& a : day) Add(a.nr, a.von, a.bis, a.zimmer);
    SCOPED_TRACE(::testing::PrintToString(day.size()) + " appointments");
    ExpectSameOnBoth<clsTestApptOverlappings>();
  }
}

TEST_F(ServerQueries, OverlapsOfRandomDays) {
  std::mt19937 random(7);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 4; ++round) {
    h_.db().Exec("DELETE FROM termine");
    for (int i = 0; i < 400; ++i) {
      const int von = pick(0, 290);
      Add(pick(-2, 150), von, pick(0, 10) == 0 ? von - 1 : von + pick(0, 12), pick(0, 2),
          kToday + pick(0, 3));
    }
    ExpectSameOnBoth<clsTestApptOverlappings>();
  }
}

TEST_F(ServerQueries, OverlapsOfTwoHalvesOfTheDaysReadAtOnceAreThoseOfAllDays) {
  std::mt19937 random(11);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int i = 0; i < 3000; ++i) {
    const int von = pick(1, 288);
    Add(pick(-1, 3000), von, pick(0, 20) == 0 ? von - 1 : von + pick(0, 12), pick(0, 2),
        kToday + pick(0, 299));
  }
  CopyToServer();
  server_cn_->Execute("ANALYZE termine");
  auto text = [](const std::optional<std::vector<server::Overlap>>& found) {
    std::vector<std::string> lines;
    if (!found) lines.push_back("(stopped)");
    for (const server::Overlap& o : found.value_or(std::vector<server::Overlap>{}))
      lines.push_back(::testing::PrintToString(std::vector<std::int32_t>{o.nr, o.datum, o.zimmer,
                                                                         o.von, o.bis, o.partner}) +
                      o.patientname.ToString());
    return lines;
  };
  const std::vector<std::string> whole =
      text(server::Overlaps(*server_cn_, std::numeric_limits<std::int64_t>::max()));
  std::vector<std::string> halves;
  ExpectOnlyEarlierHalfHere("datum", [&] { halves = text(server::Overlaps(*server_cn_, 0)); });
  EXPECT_GT(whole.size(), 100u);
  EXPECT_EQ(halves, whole);
}

TEST_F(ServerQueries, OverlapRowsThatStopTheWalkStopItOnBoth) {
  const std::vector<std::pair<const char*, Variant>> bad = {
      {"von", Variant(-1)},    {"bis", Variant(301)},       {"von", Variant::Null()},
      {"nr", Variant::Null()}, {"zimmer", Variant::Null()}, {"datum", Variant::Null()}};
  for (const auto& [column, value] : bad) {
    SCOPED_TRACE(column);
    h_.db().Exec("DELETE FROM termine");
    Add(1, 10, 20);
    Add(2, 15, 25);
    AddAppointment(h_.db(), {{"nr", 3}, {"von", 30}, {"bis", 40}, {column, value}});
    ExpectSameOnBoth<clsTestApptOverlappings>();
  }
}

TEST_F(ServerQueries, WrongPatientNames) {
  struct Patient {
    std::int32_t patientnr;
    Variant name;
  };
  // Two patients share the number 4; patient 3 has no name.
  const std::vector<Patient> patients = {{1, "Muster"}, {2, "Müller"}, {3, Variant::Null()},
                                         {4, "Weber"},  {4, "Webers"}, {-1, "Negativ"},
                                         {0, "Null"}};
  for (std::size_t k = 0; k < patients.size(); ++k)
    AddPatient(h_, patients[k].patientnr, static_cast<std::int32_t>(100 + k), patients[k].name);
  struct Appointment {
    Variant patientnr, name, datum;
    std::int32_t leistungsnr = 100;
  };
  const std::vector<Appointment> appointments = {
      {11, "muster", 45000},            // case only: no finding
      {11, "Mustermann", 45001},        // a finding
      {21, "MÜLLER", 45001},            // an umlaut in other case: no finding
      {21, "Mueller", 45001},           // a finding on a day with others
      {21, "Muller", 44000},            // a finding on an earlier day
      {31, "Irgendwer", 45002},         // a patient without name: no finding
      {11, Variant::Null(), 45002},     // an appointment without name: no finding
      {41, "Webers", 45001},            // differs from one of the two patients 4
      {41, "Weg", 45001},               // differs from both
      {-9, "Anders", 45003},            // patient -1
      {1, "Anders", 45003},             // patient 0
      {Variant::Null(), "X", 45003},    // no patient number: joins nothing
      {12, "Anders", 45003},            // no number of the form 10 * p + 1
      {-19, "Anders", 45003},           // no patient -2
      {11, "Schicht", 45001, 90000},    // shift entries are left out
      {21, "Abc", 45001},               // same day, stored after a later patient's finding
      {21, "Mueller", 44999},           // the same number and name again
      {11, "Nachts", Variant::Null()},  // a day of Null sorts first
  };
  std::int32_t nr = 0;
  for (const Appointment& a : appointments)
    AddAppointment(h_.db(), {{"nr", ++nr},
                             {"patientnr", a.patientnr},
                             {"patientname", a.name},
                             {"datum", a.datum},
                             {"leistungsnr", a.leistungsnr}});
  ExpectSameOnBoth<clsTestWrongPatient>();
  // The rows are those of the statement as written.
  std::vector<std::string> asWritten = ServerRows(clsTestWrongPatient::kSqlAsWritten);
  std::vector<std::string> onServer = ServerRows(server::kWrongPatientSql);
  EXPECT_EQ(onServer.size(), 11u);
  std::sort(asWritten.begin(), asWritten.end());
  std::sort(onServer.begin(), onServer.end());
  EXPECT_EQ(onServer, asWritten);
  // A patient number too large for 10 * p + 1 in the column's type stops the statement as
  // written on the server, but neither the file database nor this form.
  AddPatient(h_, 300000000, 200, "Gross");
  ExpectSameOnBoth<clsTestWrongPatient>();
}

TEST_F(ServerQueries, AppointmentsOfMissingPatients) {
  std::int32_t patient = 100;
  for (std::int32_t patientnr : {1, 2, -1, 0, 300000000})
    AddPatient(h_, patientnr, ++patient, "P" + std::to_string(patientnr));
  h_.db().Insert("patient", {{"nr", 99}, {"Name", "OhneNummer"}});  // a patient without number
  struct Appointment {
    Variant patientnr;
    std::int32_t leistungsnr = 100;
  };
  // Storage order differs from the order of the numbers; several appointments of one missing
  // patient.
  const std::vector<Appointment> appointments = {{31},
                                                 {11},
                                                 {51},
                                                 {21},
                                                 {31},
                                                 {12},
                                                 {-9},
                                                 {1},
                                                 {0},
                                                 {-19},
                                                 {Variant::Null()},
                                                 {41, 90000},
                                                 {41},
                                                 {2147483647},
                                                 {31, 90001}};
  std::int32_t nr = 100;
  for (const Appointment& a : appointments)
    AddAppointment(h_.db(), {{"nr", --nr},
                             {"patientnr", a.patientnr},
                             {"leistungsnr", a.leistungsnr},
                             {"patientname", "N" + std::to_string(nr)}});
  ExpectSameOnBoth<clsTestOrphanedAppointment>();
  EXPECT_EQ(h_.ReportLines().size(), 7u);
}

TEST_F(ServerQueries, RepeatedAppointmentNumbers) {
  for (std::int32_t nr : {4, 1, 9, 4, 4, 2, 9, 7}) Add(nr, 10, 20, nr);
  ExpectSameOnBoth<clsTestDuplicateApptNrs>();
  AddAppointment(h_.db(), {{"nr", Variant::Null()}});
  ExpectSameOnBoth<clsTestDuplicateApptNrs>();
}

TEST_F(ServerQueries, RepeatedNumbersOfTwoHalvesReadAtOnceAreThoseOfAllNumbers) {
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) Add(std::uniform_int_distribution<int>(-50, 4000)(random), 10, 20);
  CopyToServer();
  server_cn_->Execute("ANALYZE termine");
  const std::int64_t never = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::int32_t> whole =
      server::RepeatedNumbers(*server_cn_, "termine", "nr", never);
  std::vector<std::int32_t> halves;
  ExpectOnlyEarlierHalfHere(
      "nr", [&] { halves = server::RepeatedNumbers(*server_cn_, "termine", "nr", 0); });
  EXPECT_GT(whole.size(), 500u);
  EXPECT_EQ(halves, whole);
  // Inside a transaction a second session would miss its changes: this one reads all.
  server_cn_->BeginTrans();
  server_cn_->Execute("INSERT INTO termine (nr) VALUES (5000), (5000)");
  const std::vector<std::int32_t> changed =
      server::RepeatedNumbers(*server_cn_, "termine", "nr", 0);
  server_cn_->RollbackTrans();
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back(), 5000);
  EXPECT_EQ(changed.size(), whole.size() + 1);
  // A Null stops both as reading it stops the walk.
  server_cn_->Execute("INSERT INTO termine (nr) VALUES (NULL)");
  for (std::int64_t splitFrom : {std::int64_t{0}, never}) {
    const auto caught =
        CatchAppError([&] { server::RepeatedNumbers(*server_cn_, "termine", "nr", splitFrom); });
    EXPECT_EQ(caught.number, 94);
  }
}

}  // namespace
}  // namespace solvik3
