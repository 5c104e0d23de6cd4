/*
 * Tests clsTestDoublePerformanceTime. The check compares the row count of leistungzeit with its
 * number of distinct (leistung, behandler) pairs and lists the second and later rows of each pair.
 * The repair reads the first row of each pair, deletes the table and inserts those rows again.
 * Errors in the repair show as a message box that the harness records in dialogs().calls() instead
 * of throwing. TableRows reads the table back in stored order so the tests can see what the repair
 * kept.
 */
#include "dbtools/solvik3/checks/double_performance_time.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/variant.h"

namespace solvik3 {
namespace {

using appointment_test::CatchAppError;
using runtime::Variant;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

// Variants, so that any column can be given NULL.
struct DurationRow {
  Variant leistung;
  Variant behandler;
  Variant dauer;
  Variant struktur;
};

void AddDurations(CheckHarness& h, const std::vector<DurationRow>& rows) {
  for (const DurationRow& r : rows) {
    h.db().Insert("leistungzeit", {{"leistung", r.leistung},
                                   {"behandler", r.behandler},
                                   {"dauer", r.dauer},
                                   {"struktur", r.struktur}});
  }
}

// The table's rows in their stored order as "leistung.behandler dauer struktur" (NULL empty).
Lines TableRows(CheckHarness& h) {
  Lines rows;
  auto rs = h.env().cn->OpenRecordset("SELECT leistung,behandler,dauer,struktur FROM leistungzeit");
  for (; !rs->IsEOF(); rs->MoveNext()) {
    rows.push_back(
        StringTools::NzText((*rs)["leistung"]) + "." + StringTools::NzText((*rs)["behandler"]) +
        " " + StringTools::NzText((*rs)["dauer"]) + " " + StringTools::NzText((*rs)["struktur"]));
  }
  return rows;
}

// Pair 17.3 appears three times and 18.1 and 4.2 once each. That is five rows but three pairs, so
// the check reports 2 duplicates and the rebuild keeps 17.3 10 a, 18.1 and 4.2.
const std::vector<DurationRow> kDuplicated{
    {17, 3, 10, "a"}, {18, 1, 5, "x"}, {17, 3, 20, "b"}, {4, 2, 5, "y"}, {17, 3, 30, "b"}};

// An empty table ends at the zero count. 17.3 and 17.4 differ in behandler, so they are distinct
// pairs.
TEST(DuplicateDurations, UniquePairsAndAnEmptyTableAreFine) {
  for (const auto& rows :
       {std::vector<DurationRow>{}, std::vector<DurationRow>{{17, 3, 10, "a"}, {17, 4, 10, "a"}}}) {
    CheckHarness h;
    AddDurations(h, rows);
    clsTestDoublePerformanceTime t;
    EXPECT_EQ(h.Run(t), trOk);
    EXPECT_TRUE(h.ReportLines().empty());
  }
}

TEST(DuplicateDurations, ListsSecondAndLaterRowsOfEachPair) {
  CheckHarness h;
  // The service name comes from a join with leistung, so 17 gets a name here.
  h.db().Insert("leistung", {{"leistungsnr", 17}, {"leistungsname", "Kontrolle"}});
  AddDurations(h, kDuplicated);
  clsTestDoublePerformanceTime t;
  EXPECT_EQ(h.Run(t), trSevere);
  const Lines lines = h.ReportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2 doppelte (leistung,behandler)-Definitionen in LeistungZeit");
  // Which of the equal rows comes first within a pair is the engine's; both entries are
  // second or later rows of 17.3.
  for (std::size_t i : {1u, 2u}) {
    // rfind at position 0 tests for a prefix, since struktur may be a or b. The two leading spaces
    // come from the check's Indent.
    EXPECT_EQ(lines[i].rfind("  leistungsnr=17;leistungsname='Kontrolle';behandler=3;struktur=", 0),
              0u)
        << lines[i];
  }
}

// The outer join gives a NULL name for 4, which prints as empty quotes.
TEST(DuplicateDurations, ServiceMissingFromTheCatalogueShowsAnEmptyName) {
  CheckHarness h;
  AddDurations(h, {{4, 2, 5, "y"}, {4, 2, 6, "y"}});
  clsTestDoublePerformanceTime t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(), (Lines{"1 doppelte (leistung,behandler)-Definitionen in LeistungZeit",
                                    "  leistungsnr=4;leistungsname='';behandler=2;struktur=y"}));
}

// COUNT gives 2 but DISTINCT gives only one pair, so the check reaches the listing. There, ToLong
// on the NULL behandler throws, and PassOn records the method name.
TEST(DuplicateDurations, NullPairMemberEndsTheCheckAndIsRecorded) {
  CheckHarness h;
  AddDurations(h, {{17, Variant::Null(), 10, "a"}, {17, Variant::Null(), 10, "a"}});
  clsTestDoublePerformanceTime t;
  const auto caught = CatchAppError([&] { h.Run(t); });
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
  EXPECT_TRUE(caught.recorded);
  EXPECT_NE(caught.report.find("clsTestDoublePerformanceTime.TheTest"), std::string::npos)
      << caught.report;
}

TEST(DurationRebuild, KeepsTheFirstRowOfEachPairInFirstAppearanceOrder) {
  CheckHarness h;
  AddDurations(h, kDuplicated);
  int pumps = 0;
  // DoEvents is called once for each kept pair, so the three pairs give 3.
  h.env().DoEvents = [&] { ++pumps; };
  clsTestDoublePerformanceTime t;
  h.Repair(t);
  EXPECT_EQ(TableRows(h), (Lines{"17.3 10 a", "18.1 5 x", "4.2 5 y"}));
  EXPECT_EQ(pumps, 3);
  EXPECT_TRUE(h.dialogs().calls().empty());
  EXPECT_TRUE(h.ReportLines().empty());
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(DurationRebuild, KeepsAnApostropheInTheStructure) {
  CheckHarness h;
  AddDurations(h, {{17, 3, 10, "x'); DELETE FROM leistung; --"}, {17, 3, 20, "b"}});
  h.db().Insert("leistung", {{"leistungsnr", 17}, {"leistungsname", "Kontrolle"}});
  clsTestDoublePerformanceTime t;
  h.Repair(t);
  // SqlText quotes the text, so it is stored unchanged as data, and leistung keeps its one row.
  EXPECT_EQ(TableRows(h), (Lines{"17.3 10 x'); DELETE FROM leistung; --"}));
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM leistung").ToLong(), 1);
  EXPECT_TRUE(h.dialogs().calls().empty());
}

// ToString on the NULL dauer throws while the rows are still being read, before the DELETE, so all
// three rows stay as they were.
TEST(DurationRebuild, NullDurationStopsBeforeAnythingIsDeleted) {
  CheckHarness h;
  AddDurations(h, {{17, 3, 10, "a"}, {18, 1, Variant::Null(), "x"}, {17, 3, 20, "b"}});
  clsTestDoublePerformanceTime t;
  EXPECT_NO_THROW(h.Repair(t));
  EXPECT_EQ(TableRows(h), (Lines{"17.3 10 a", "18.1  x", "17.3 20 b"}));
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  // The message box shows the error number 94 directly followed by its text, with no separator.
  EXPECT_EQ(h.dialogs().calls()[0].text, "94Unzulässige Verwendung von Null");
  EXPECT_EQ(h.dialogs().calls()[0].style, platform::mbOKOnly);
}

// The trigger blocks 18. 17.3 has already been inserted, 18.1 fails, and 4.2 is never reached. One
// error box is shown.
TEST(DurationRebuild, FailingInsertLeavesTheKeysInsertedSoFar) {
  CheckHarness h;
  AddDurations(h, kDuplicated);
  h.db().Exec(
      "CREATE TRIGGER no_18 BEFORE INSERT ON leistungzeit WHEN NEW.leistung=18 "
      "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  clsTestDoublePerformanceTime t;
  EXPECT_NO_THROW(h.Repair(t));
  EXPECT_EQ(TableRows(h), (Lines{"17.3 10 a"}));
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
}

// The blocked DELETE is swallowed, so 17.3 10 a is inserted beside the two old rows. No dialog is
// shown.
TEST(DurationRebuild, FailingDeleteIsIgnoredAndTheInsertsStillRun) {
  CheckHarness h;
  AddDurations(h, {{17, 3, 10, "a"}, {17, 3, 20, "b"}});
  h.db().Exec(
      "CREATE TRIGGER keep BEFORE DELETE ON leistungzeit BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
      "END");
  clsTestDoublePerformanceTime t;
  EXPECT_NO_THROW(h.Repair(t));
  EXPECT_EQ(TableRows(h), (Lines{"17.3 10 a", "17.3 20 b", "17.3 10 a"}));
  EXPECT_TRUE(h.dialogs().calls().empty());
}

}  // namespace
}  // namespace solvik3
