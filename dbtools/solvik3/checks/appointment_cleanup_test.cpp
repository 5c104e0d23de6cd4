// Checks that delete appointments in their repair: outside the frame time, duplicated numbers,
// unusable rows.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbtools/solvik3/checks/appointment_test_support.h"
#include "dbtools/solvik3/checks/appt_out_of_range.h"
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"
#include "dbtools/solvik3/checks/strange_appts.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::AddAppointment;
using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// Counts termine rows for a raw WHERE fragment; "1=1" counts every row.
std::int64_t Count(CheckHarness& h, const std::string& where) {
  return h.db().Scalar("SELECT COUNT(*) FROM termine WHERE " + where).ToLongLong();
}

// ---- frame time ----------------------------------------------------------------------------

struct FrameCase {
  const char* label;
  Variant von;
  Variant bis;
  std::int32_t leistungsnr;
  bool reported;
};

class FrameTime : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTime, ReportsOnlyEntriesThatLeaveTheFrame) {
  const FrameCase& c = GetParam();
  CheckHarness h;
  // Sets a frame of anfang 20 and ende 200. Each case adds one appointment with nr 7 and checks
  // whether it is reported.
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(),
                 {{"nr", 7}, {"von", c.von}, {"bis", c.bis}, {"leistungsnr", c.leistungsnr}});
  clsTestApptOutOfRange t;
  EXPECT_EQ(h.Run(t), c.reported ? trSevere : trOk);
  EXPECT_EQ(h.ReportLines().empty(), !c.reported);
}

// Both frame bounds are inclusive: 20 to 200 passes, while 19 or 201 is reported. A start of 0
// passes for leistungsnr 90000 and 90001 but not for 500000. A NULL von is judged by bis alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTime,
    ::testing::Values(FrameCase{"exactly_the_frame", 20, 200, 100, false},
                      FrameCase{"ends_one_late", 20, 201, 100, true},
                      FrameCase{"starts_one_early", 19, 50, 100, true},
                      FrameCase{"starts_after_the_end", 201, 210, 100, true},
                      FrameCase{"shift_entry_at_zero", 0, 50, 90000, false},
                      FrameCase{"other_entry_at_zero", 0, 50, 90001, false},
                      FrameCase{"kind_500000_at_zero", 0, 50, 500000, true},
                      FrameCase{"null_start_inside", Variant::Null(), 150, 100, false},
                      FrameCase{"null_start_end_late", Variant::Null(), 250, 100, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The report has a summary with the count and frame, a blank line, then one indented line per
// appointment. NULL fields show as follows: datum as day 0 (30.12.1899), von as empty, behandler
// and patient number as 0, and the names as ','.
TEST(FrameTimeReport, SummaryThenOneLinePerAppointment) {
  CheckHarness h;
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(), {{"nr", 1}, {"von", 20}, {"bis", 200}});
  AddAppointment(h.db(), {{"nr", 2}, {"von", 20}, {"bis", 201}});
  AddAppointment(h.db(), {{"nr", 3},
                          {"von", Variant::Null()},
                          {"bis", 250},
                          {"datum", Variant::Null()},
                          {"leistungsnr", 500000},
                          {"behandler", Variant::Null()},
                          {"patientnr", Variant::Null()},
                          {"patientname", Variant::Null()},
                          {"patientvorname", Variant::Null()}});
  clsTestApptOutOfRange t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Termin(e) außerhalb der Rahmenzeit (anfang=20, ende=200) gefunden.", "",
                   "         nr=2; datum=45366 (15.03.2024) von=20, bis=201; leistungsnr=100; "
                   "behandler=0; pat=11 'Muster,Anna'",
                   "         nr=3; datum=0 (30.12.1899) von=, bis=250; leistungsnr=500000; "
                   "behandler=0; pat=0 ','"}));
}

TEST(FrameTimeRepair, DeletesTheEntriesFoundAndListsThem) {
  CheckHarness h;
  h.db().Exec("UPDATE praxis SET anfang=20, ende=200");
  AddAppointment(h.db(), {{"nr", 1}, {"von", 20}, {"bis", 200}});
  AddAppointment(h.db(), {{"nr", 2}, {"von", 10}, {"bis", 30}});
  // nr 3 starts at 0 with leistungsnr 90000, which the frame rule lets through, so the repair
  // keeps it.
  AddAppointment(h.db(), {{"nr", 3}, {"von", 0}, {"bis", 10}, {"leistungsnr", 90000}});
  clsTestApptOutOfRange t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "nr=2"), 0);
  EXPECT_EQ(Count(h, "nr IN (1,3)"), 2);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Termin(e) außerhalb der Rahmenzeit (anfang=20, ende=200) gefunden.", "",
                   "         nr=2; datum=45366 (15.03.2024) von=10, bis=30; leistungsnr=100; "
                   "behandler=0; pat=11 'Muster,Anna'"}));
  // After the repair the only offender is gone, so a new run is clean.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(FrameTimeErrors, MissingFrameEndsTheCheckAndIsRecorded) {
  struct Case {
    bool withPraxisRow;
    const char* frame;  // UPDATE of the praxis row
    std::int32_t error;
  };
  // A NULL anfang or ende raises the invalid-use-of-null error. A missing praxis row raises 3021.
  // Every case must be recorded with the TheTest name and must leave the check's report empty.
  for (const Case& c : {Case{true, "anfang=NULL, ende=200", runtime::kErrInvalidUseOfNull},
                        Case{true, "anfang=20, ende=NULL", runtime::kErrInvalidUseOfNull},
                        Case{false, "", 3021}}) {  // no praxis row: no current record
    CheckHarness h(35, c.withPraxisRow);
    if (c.withPraxisRow) h.db().Exec(std::string("UPDATE praxis SET ") + c.frame);
    AddAppointment(h.db(), {{"nr", 1}});
    clsTestApptOutOfRange t;
    const auto caught = CatchAppError([&] { h.Run(t); });
    EXPECT_EQ(caught.number, c.error) << c.frame;
    EXPECT_TRUE(caught.recorded) << c.frame;
    EXPECT_NE(caught.report.find("clsTestApptOutOfRange.TheTest"), std::string::npos)
        << caught.report;
    EXPECT_TRUE(h.ReportLines().empty());
  }
}

// ---- duplicate numbers ---------------------------------------------------------------------

TEST(DuplicateNumbers, UniqueNumbersAreFine) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}});
  AddAppointment(h.db(), {{"nr", 2}});
  clsTestDuplicateApptNrs t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// Three rows with nr 5 count as two duplicates. Each duplicate gets an entry that lists all three
// rows, then a closing blank line.
TEST(DuplicateNumbers, ThreeTimesStandsTwiceAndIsListedTwice) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 4}});
  AddAppointment(h.db(), {{"nr", 5}, {"patientname", "Erst"}});
  AddAppointment(h.db(), {{"nr", 5}, {"patientname", "Zweit"}, {"datum", Variant::Null()}});
  AddAppointment(h.db(),
                 {{"nr", 5}, {"patientname", Variant::Null()}, {"patientnr", Variant::Null()}});
  int pumps = 0;
  // Counting DoEvents calls shows how often the check yields while it works.
  h.env().DoEvents = [&] { ++pumps; };
  clsTestDuplicateApptNrs t;
  EXPECT_EQ(h.Run(t), trSevere);
  const std::string first =
      "         nr=5; datum=45366 (15.03.2024); leistungsnr=100; behandler=0; pat=11 Erst";
  const std::string second =
      "         nr=5; datum=0 (30.12.1899); leistungsnr=100; behandler=0; pat=11 Zweit";
  const std::string third =
      "         nr=5; datum=45366 (15.03.2024); leistungsnr=100; behandler=0; pat=0 ";
  EXPECT_EQ(h.ReportLines(), (Lines{"2 doppelte Terminnummern gefunden", first, second, third,
                                    first, second, third, ""}));
  EXPECT_EQ(pumps, 2);
}

TEST(DuplicateNumbers, RepairDeletesEveryRowOfTheNumberAndWritesNothing) {
  CheckHarness h;
  for (int nr : {3, 5, 5, 5, 8, 8}) AddAppointment(h.db(), {{"nr", nr}});
  int pumps = 0;
  h.env().DoEvents = [&] { ++pumps; };
  clsTestDuplicateApptNrs t;
  h.Repair(t);
  // Every row of a duplicated number is deleted, not just the extras: of six rows only nr 3
  // remains.
  EXPECT_EQ(Count(h, "1=1"), 1);
  EXPECT_EQ(Count(h, "nr=3"), 1);
  EXPECT_TRUE(h.ReportLines().empty());
  // 5,5,5 gives two list entries and 8,8 gives one, so there are three entries each pumped twice.
  EXPECT_EQ(pumps, 6);  // three list entries, once while listing and once while deleting
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(DuplicateNumbers, NullNumberEndsTheCheckAndIsRecorded) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}});
  // A NULL nr raises invalid use of null, which is recorded under the check's TheTest.
  AddAppointment(h.db(), {{"nr", Variant::Null()}});
  clsTestDuplicateApptNrs t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
  EXPECT_TRUE(caught.recorded);
  EXPECT_NE(caught.report.find("clsTestDuplicateApptNrs.TheTest"), std::string::npos)
      << caught.report;
}

// ---- strange data --------------------------------------------------------------------------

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
  EXPECT_EQ(h.Run(t), c.reported ? trSevere : trOk);
  const Lines lines = h.ReportLines();
  if (c.reported) {
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1 ungültige/seltsame Termineinträge gefunden.");
    EXPECT_EQ(lines[2].rfind("         nr=2; ", 0), 0u) << lines[2];
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// Setting any of the listed columns to NULL makes the row reported, except leistungsnr.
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

// Row 1 fails on its NULL typ and row 3 passes. For row 2, the listing shows a NULL datum as empty
// with day 0's date, and a NULL behandler as empty. A NULL first name leaves the space before the
// surname (' Muster').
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

TEST(StrangeAppointments, RepairDeletesFailingRowsOnlyAndWritesNothing) {
  CheckHarness h;
  AddAppointment(h.db(), {{"nr", 1}, {"prio2", Variant::Null()}});
  AddAppointment(h.db(), {{"nr", 2}});
  AddAppointment(h.db(), {{"nr", 3}, {"struktur", Variant::Null()}});
  // nr 4, with leistungsnr 90000 and a NULL patientname, is expected to survive the repair, so
  // this column is not required for that leistungsnr.
  AddAppointment(h.db(), {{"nr", 4}, {"leistungsnr", 90000}, {"patientname", Variant::Null()}});
  clsTestStrangeAppts t;
  h.Repair(t);
  EXPECT_EQ(Count(h, "nr IN (1,3)"), 0);
  EXPECT_EQ(Count(h, "nr IN (2,4)"), 2);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(StrangeAppointments, MissingColumnIsRecordedByTheRowCheck) {
  CheckHarness h;
  // Drops prio3 through the connection so the statement still runs and the failure happens while a
  // row is checked. That per-row routine records the error itself.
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

TEST(StrangeAppointments, ErrorOfTheStatementPassesUnrecorded) {
  CheckHarness h;
  // Without the table the statement itself fails. This error passes up unrecorded, unlike the
  // per-row failure above.
  h.db().Exec("DROP TABLE termine");
  clsTestStrangeAppts t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_FALSE(caught.recorded);
}

}  // namespace
}  // namespace solvik3
