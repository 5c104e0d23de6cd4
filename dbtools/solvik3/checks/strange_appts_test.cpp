/*
 * Runs clsTestStrangeAppts through CheckHarness against appointments made by AddAppointment, whose
 * default values show in the expected listing lines (datum 45366, leist 100, beh 0, zimmer 0, von
 * 40, bis 50, 'Anna Muster'). One parameterized test blanks each required column in turn. Other
 * tests pin the listing format, the repair for duplicate, missing, batched and non-integer
 * numbers, and which errors reach the caller recorded. Each test builds its own harness, so rows
 * never carry over between tests.
 */
#include "dbtools/solvik3/checks/strange_appts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using appointment_test::Count;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// One blanked column and whether the check should report it; row 1 is always complete, so a report
// names only row 2.
struct NullColumnCase {
  const char* column;
  bool reported;  // leistungsnr NULL: the statement never reads the row
};

class StrangeNullColumn : public ::testing::TestWithParam<NullColumnCase> {};

TEST_P(StrangeNullColumn, NullInARequiredColumnIsReported) {
  const NullColumnCase& c = GetParam();
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}});
  AddAppointment(h.db(), {{"nr", 2}, {c.column, Variant::Null()}});
  clsTestStrangeAppts t;
  // A reported row makes the check return trSevere, while an unreported one leaves trOk.
  EXPECT_EQ(h.Run(t), c.reported ? trSevere : trOk);
  const Lines lines = h.ReportLines();
  if (c.reported) {
    // Three lines: the count line, an empty line because the listing starts with a line break,
    // then the row for nr=2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1 ungültige/seltsame Termineinträge gefunden.");
    // rfind with position 0 only matches at the start, so this is a prefix test on the row line.
    EXPECT_EQ(lines[2].rfind("         nr=2; ", 0), 0u) << lines[2];
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, StrangeNullColumn,
    ::testing::Values(NullColumnCase{"datum", true}, NullColumnCase{"leistungsnr", false},
                      NullColumnCase{"leistungsname", true}, NullColumnCase{"behandler", true},
                      NullColumnCase{"zimmer", true}, NullColumnCase{"patientnr", true},
                      NullColumnCase{"patientname", true}, NullColumnCase{"patientvorname", true},
                      NullColumnCase{"von", true}, NullColumnCase{"bis", true},
                      NullColumnCase{"typ", true}, NullColumnCase{"gruppe", true},
                      NullColumnCase{"anzahltermine", true}, NullColumnCase{"struktur", true},
                      NullColumnCase{"prio1", true}, NullColumnCase{"prio2", true},
                      NullColumnCase{"prio3", true}),
    [](const auto& info) { return std::string(info.param.column); });

// Row 1 fails on typ and row 2 on datum and more, while row 3 passes, which gives a count of 2. In
// row 2 the NULLs print empty through NzText, and the NULL date becomes day 0 through NzValue,
// shown as 30.12.1899.
TEST(StrangeAppointments, ListingShowsEmptyForNullAndDayZeroForANullDate) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"typ", Variant::Null()}, {"zimmer", 3}});
  AddAppointment(h.db(), {{"nr", 2},
                          {"datum", Variant::Null()},
                          {"behandler", Variant::Null()},
                          {"patientvorname", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 3}});
  clsTestStrangeAppts t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 ungültige/seltsame Termineinträge gefunden.", "",
                   "         nr=1; datum=45366 (15.03.2024) leist=100 beh=0 zimmer=3, von=40, "
                   "bis=50; 'Anna Muster'",
                   "         nr=2; datum= (30.12.1899) leist=100 beh= zimmer=0, von=40, bis=50; "
                   "' Muster'"}));
}

// Row 4 is NULL in patientname, but its leistungsnr of 90000 keeps it out of the statement and
// makes pCheckAppt accept it, so it stays. The repair path never logs.
TEST(StrangeAppointments, RepairDeletesFailingRowsOnlyAndWritesNothing) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"prio2", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 2}});
  AddAppointment(h.db(), {{"nr", 3}, {"struktur", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 4}, {"leistungsnr", 90000}, {"patientname", Variant::Null()}});
  clsTestStrangeAppts t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "nr IN (1,3)"), 0);
  EXPECT_EQ(Count(h, "nr IN (2,4)"), 2);
  EXPECT_TRUE(h.ReportLines().empty());
}

// The failing set holds 5 and 1000..1699, which is 701 numbers. With batches of 500 they go out as
// two IN statements. The NULL numbers are read again with 'nr IS NULL'. Each row read again is
// checked once more, so only the failing copy of 5 and the failing NULL row go.
TEST(StrangeAppointments, RepairReadsAgainOnlyByNumberAndDeletesOnlyFailingRows) {
  CheckHarness h;
  // Number 5 twice: one failing, one fine copy; failing rows without a number; more failing
  // numbers than fit into one statement.
  AddAppointment(h.db(), {{"nr", 5}, {"prio1", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 5}});
  AddAppointment(h.db(), {{"nr", Variant::Null()}, {"typ", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", Variant::Null()}});
  for (int nr = 1000; nr < 1700; ++nr)
    AddAppointment(h.db(), {{"nr", nr}, {"gruppe", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 2000}});
  clsTestStrangeAppts t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "nr = 5"), 1);
  EXPECT_EQ(Count(h, "nr = 5 AND prio1 IS NULL"), 0);
  EXPECT_EQ(Count(h, "nr IS NULL"), 1);
  EXPECT_EQ(Count(h, "nr IS NULL AND typ IS NULL"), 0);
  EXPECT_EQ(Count(h, "nr >= 1000"), 1);
  // After the repair nothing fails, so a plain run reports trOk.
  EXPECT_EQ(h.Run(t), trOk);
}

// "A7" is no integer type, so the repair reads every row again. It deletes A7 and nr 3 and leaves
// only nr 4.
TEST(StrangeAppointments, RepairWithANumberThatIsNoWholeNumberReadsEveryRowAgain) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", "A7"}, {"prio1", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 3}, {"prio2", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 4}});
  clsTestStrangeAppts t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "1=1"), 1);
  EXPECT_EQ(Count(h, "nr = 4"), 1);
}

// With prio3 gone, ReadStatement falls back to the plain statement. The lookup of prio3 in
// pCheckAppt then throws, and PassOn records the error under the method's name.
TEST(StrangeAppointments, MissingColumnIsRecordedByTheRowCheck) {
  CheckHarness h;
  h.env().cn->Execute("ALTER TABLE termine DROP COLUMN prio3");
  h.db().Exec(
      "INSERT INTO termine (nr,datum,leistungsnr,leistungsname,behandler,zimmer,patientnr,"
      "patientname,patientvorname,von,bis,typ,gruppe,anzahltermine,struktur,prio1,prio2) "
      "VALUES (1,45366,100,'Kontrolle',0,0,11,'Muster','Anna',40,50,0,0,1,'x',0,0)");
  clsTestStrangeAppts t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_TRUE(caught.recorded);
  EXPECT_NE(caught.report.find("clsTestStrangeAppts.pCheckAppt"), std::string::npos)
      << caught.report;
}

// Without the table the error arises before any row check, in code that has no handler, so it
// arrives unrecorded.
TEST(StrangeAppointments, ErrorOfTheStatementPassesUnrecorded) {
  CheckHarness h;
  h.db().Exec("DROP TABLE termine");
  clsTestStrangeAppts t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_FALSE(caught.recorded);
}

}  // namespace
}  // namespace solvik3
