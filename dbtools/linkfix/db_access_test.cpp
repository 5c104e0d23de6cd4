// clsKalivoDb and clsPlsOld on small databases of the database builder.

#include "dbtools/linkfix/db_access.h"

#include "db/ado.h"
#include "dbtools/linkfix/pelisto_server.h"
#include "dbtools/linkfix/test_fixture.h"
#include "runtime/app_error.h"

namespace linkfix {
namespace {

using runtime::Variant;
using testing::LinkfixTest;

// Open builds a new clsKalivoDb on the fixture's locator and tracer and connects it, so a failing
// OpenDB surfaces as an exception in the test.
class KalivoDbTest : public LinkfixTest {
 protected:
  std::unique_ptr<clsKalivoDb> Open() {
    auto kdb = std::make_unique<clsKalivoDb>(Services().locateDatabase, tracer);
    kdb->OpenDB();
    return kdb;
  }
};

// Covers every table entry, a number between entries (31), zero and -1 as unknown, and 34 and 41
// as later versions; no database is needed, so the object gets neither locator nor tracer.
TEST(DBVersionToString, NamesEachKnownVersionAndTheRanges) {
  struct Case {
    std::int32_t version;
    const char* text;
  };
  const Case cases[] = {
      {1, "DBVersion 1, KV 3.2.5 (05/2000) oder KV 3.3.2 (12/2000)"},
      {15, "DBVersion 15, KV 3.3.4 (03/2001)"},
      {23, "DBVersion 23, KV 3.3.5 (05/2002)"},
      {28, "DBVersion 28, KV 3.3.6 (06/2003) oder KV 3.3.7 oder KV 3.3.7 SP1 (11/2004)"},
      {29, "DBVersion 29, KV 3.4.0 (05/2006) oder KV 3.4.0 SP1 (10/2006)"},
      {30, "DBVersion 30, KV 3.6 (03/2007)"},
      {32, "DBVersion 32, KV 3.8 (02/2008)"},
      {33, "DBVersion 33, KV 4.0"},
      {31, "DBVersion 31, unbekannte Programmversion"},
      {0, "DBVersion 0, unbekannte Programmversion"},
      {-1, "DBVersion -1, unbekannte Programmversion"},
      {34, "DBVersion 34, > KV 4.0"},
      {41, "DBVersion 41, > KV 4.0"},
  };
  clsKalivoDb kdb(nullptr, nullptr);
  for (const Case& c : cases) EXPECT_EQ(kdb.DBVersionToString(c.version), c.text) << c.version;
}

// The second case shows exact case, the third that an inserted placeholder is not replaced again,
// the last that an empty replacement just deletes it.
TEST(ReplaceAll, ReplacesEveryOccurrenceWithExactCaseAndDoesNotRescan) {
  EXPECT_EQ(ReplaceAll("::QMURL::a/::QMURL::b", kPlaceholder, "http://s/"),
            "http://s/a/http://s/b");
  EXPECT_EQ(ReplaceAll("::qmurl::a", kPlaceholder, "http://s/"), "::qmurl::a");
  EXPECT_EQ(ReplaceAll("::QMURL::a", kPlaceholder, "x::QMURL::"), "x::QMURL::a");
  EXPECT_EQ(ReplaceAll("::QMURL::a", kPlaceholder, ""), "a");
}

TEST_F(KalivoDbTest, ReadsTheVersionOrMinusOneWithoutPraxisRow) {
  MakeDb(32);
  EXPECT_EQ(Open()->GetDBVersion(), 32);
  // Built without a praxis row, so GetDBVersion falls back to -1.
  MakeDb(40, false);
  EXPECT_EQ(Open()->GetDBVersion(), -1);
}

// A Null link and a lower-case placeholder count as links but not as placeholders; only the
// exact-case link added last makes the second check true, seen through the connection opened
// before it was added.
TEST_F(KalivoDbTest, TellsWhetherLinksAndPlaceholdersExist) {
  MakeDb(40);
  auto kdb = Open();
  EXPECT_FALSE(kdb->HasQmAssignments());
  EXPECT_FALSE(kdb->HasQmAssignmentsWithPlaceholders());
  AddLink(Variant::Null());
  AddLink(std::string("::qmurl::pelisto/a.pdf"));
  AddLink(std::string("http://qm:8080/pelisto/b.pdf"));
  EXPECT_TRUE(kdb->HasQmAssignments());
  EXPECT_FALSE(kdb->HasQmAssignmentsWithPlaceholders());
  AddLink(std::string("::QMURL::pelisto/c.pdf"));
  EXPECT_TRUE(kdb->HasQmAssignmentsWithPlaceholders());
}

TEST_F(KalivoDbTest, CorrectsEveryPlaceholderOnceAndCountsLinks) {
  MakeDb(40);
  const auto twice = AddLink(std::string("::QMURL::weiter?ziel=::QMURL::pelisto/a.pdf"));
  const auto lower = AddLink(std::string("::qmurl::pelisto/b.pdf"));
  const auto none = AddLink(Variant::Null());
  const auto once = AddLink(std::string("::QMURL::pelisto/c.pdf"));
  const auto done = AddLink(std::string("http://alt:80/pelisto/d.pdf"));

  // Only two rows hold the exact placeholder, so the count is 2 although one of them holds it
  // twice; the lower-case, Null and absolute links stay as they were.
  EXPECT_EQ(Open()->CorrectAssignments("http://qm:8080/"), 2);
  EXPECT_EQ(Link(twice).ToString(), "http://qm:8080/weiter?ziel=http://qm:8080/pelisto/a.pdf");
  EXPECT_EQ(Link(lower).ToString(), "::qmurl::pelisto/b.pdf");
  EXPECT_TRUE(Link(none).IsNull());
  EXPECT_EQ(Link(once).ToString(), "http://qm:8080/pelisto/c.pdf");
  EXPECT_EQ(Link(done).ToString(), "http://alt:80/pelisto/d.pdf");

  // The trace shows level 5 for the overall step and level 1 for each link and the count.
  const std::string trace = Trace();
  EXPECT_NE(trace.find("[5] KVDBUTIL clsKalivoDb.CorrectAssignments: Correcting URL placeholder "
                       "'::QMURL::' => 'http://qm:8080/'"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("[1] KVDBUTIL clsKalivoDb.CorrectAssignments: Correcting URL "
                       "'::QMURL::pelisto/c.pdf' => 'http://qm:8080/pelisto/c.pdf'"),
            std::string::npos);
  EXPECT_NE(
      trace.find("[1] KVDBUTIL clsKalivoDb.CorrectAssignments: assignments corrected, count=2"),
      std::string::npos);
}

// The second of three rows refuses its update at marker 50, so the first row, already changed,
// must be taken back with the whole transaction.
TEST_F(KalivoDbTest, AFailureInTheMiddleTakesBackEarlierRowsAndReportsTheAddress) {
  MakeDb(40);
  const auto first = AddLink(std::string("::QMURL::a.pdf"));
  const auto refused = AddLink(std::string("::QMURL::b.pdf"));
  const auto later = AddLink(std::string("::QMURL::c.pdf"));
  FailUpdateOf(refused);

  auto kdb = Open();
  try {
    kdb->CorrectAssignments("http://qm:8080/");
    FAIL() << "no error";
  } catch (const runtime::AppError& e) {
    EXPECT_NE(e.description.find("Schreibfehler der Testdatenbank"), std::string::npos)
        << e.description;
    // The caller gets the error as rethrown by the error manager, not the connection's own
    // exception.
    EXPECT_EQ(e.source, "shmErrMgr.ErrorIn");
  }
  // A handled error at the top closes the call chain so ErrorReport holds the whole stack.
  errmgr::ErrorIn("Test.Top", {}, errmgr::errMarkHandled);
  const std::string report = errmgr::ErrorReport();
  EXPECT_NE(
      report.find(
          "  Call Stack: clsKalivoDb.CorrectAssignments(sBaseURL='http://qm:8080/')  in Zeile 50 "),
      std::string::npos)
      << report;
  // The report notes the rollback attempt, which errRollback adds while a transaction is open.
  EXPECT_NE(report.find("Connection: Versuche RollbackTransaction "), std::string::npos) << report;
  // One transaction: the link corrected before the failure is taken back with the rest.
  EXPECT_EQ(kdb->Connection()->TransactionLevel(), 0);
  EXPECT_EQ(Link(first).ToString(), "::QMURL::a.pdf");
  EXPECT_EQ(Link(refused).ToString(), "::QMURL::b.pdf");
  EXPECT_EQ(Link(later).ToString(), "::QMURL::c.pdf");
}

// Without treatqm every query fails, and each method's report must name it, CorrectAssignments
// together with its argument.
TEST_F(KalivoDbTest, OperationsReportTheirNamesWhenTheyFail) {
  // A version-40 database without the links table, and one that cannot be found.
  MakeDb(40).Exec("DROP TABLE treatqm");
  struct Case {
    const char* method;
    std::function<void(clsKalivoDb&)> call;
  };
  const Case cases[] = {
      {"clsKalivoDb.HasQmAssignments(", [](clsKalivoDb& k) { k.HasQmAssignments(); }},
      {"clsKalivoDb.HasQmAssignmentsWithPlaceholders(",
       [](clsKalivoDb& k) { k.HasQmAssignmentsWithPlaceholders(); }},
      {"clsKalivoDb.CorrectAssignments(sBaseURL='x')",
       [](clsKalivoDb& k) { k.CorrectAssignments("x"); }},
  };
  for (const Case& c : cases) {
    // Reset so each report holds only its own case.
    errmgr::ResetState();
    auto kdb = Open();
    EXPECT_THROW(c.call(*kdb), runtime::AppError) << c.method;
    errmgr::ErrorIn("Test.Top", {}, errmgr::errMarkHandled);
    EXPECT_NE(errmgr::ErrorReport().find(std::string("  Call Stack: ") + c.method),
              std::string::npos)
        << errmgr::ErrorReport();
  }

  errmgr::ResetState();
  // A file that does not exist makes the open fail at marker 30.
  clsKalivoDb missing([this] { return db::FileDatabaseTarget((dir / "fehlt.db").string()); },
                      nullptr);
  EXPECT_THROW(missing.OpenDB(), runtime::AppError);
  errmgr::ErrorIn("Test.Top", {}, errmgr::errMarkHandled);
  EXPECT_NE(errmgr::ErrorReport().find("  Call Stack: clsKalivoDb.OpenDB()  in Zeile 30"),
            std::string::npos)
      << errmgr::ErrorReport();
  // CloseDB on a connection that never opened must not throw.
  missing.CloseDB();  // ignores that nothing is open
}

TEST_F(KalivoDbTest, BaseUrlNeedsServerAndPort) {
  struct Case {
    std::map<std::string, std::string> values;
    const char* expected;
  };
  const Case cases[] = {
      {{{testing::kServer, "qm-server"}, {testing::kPort, "8080"}}, "http://qm-server:8080/"},
      {{{testing::kServer, "qm-server/"}, {testing::kPort, "8080/"}}, "http://qm-server/:8080/"},
      {{{testing::kServer, "qm-server"}}, ""},
      {{{testing::kPort, "8080"}}, ""},
      {{{testing::kServer, ""}, {testing::kPort, "8080"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    registry = c.values;
    EXPECT_EQ(clsPlsOld(Services().readRegistry).GetBaseUrl(), c.expected);
  }
}

}  // namespace
}  // namespace linkfix
