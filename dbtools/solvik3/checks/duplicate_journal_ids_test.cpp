/*
 * Runs the duplicate journal id check on rows inserted directly into the journal table. The tests
 * cover unique ids, an id that occurs three times with full and almost empty rows, the repair that
 * follows, and a NULL id that ends in an error.
 */
#include "dbtools/solvik3/checks/duplicate_journal_ids.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using testing::CatchAppError;
using testing::CaughtError;
using testing::CheckHarness;
using Lines = std::vector<std::string>;

constexpr std::int32_t kDay = 38718;  // 01.01.2006

TEST(DuplicateJournal, UniqueIdsAreFine) {
  CheckHarness h(35);
  h.db().Insert("journal", {{"id", 1}});
  h.db().Insert("journal", {{"id", 2}});
  clsTestDuplicateJournalIDs t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

// Three rows with id 4 give two list entries, and each entry lists all three rows; id 5 occurs
// once and is left alone.
TEST(DuplicateJournal, IdThreeTimesIsListedTwiceAndDeletedWhole) {
  CheckHarness h(35);
  h.db().Insert("journal", {{"id", 4},
                            {"actype", 2},
                            {"ref1", 10},
                            {"ref2", 11},
                            {"unamelist", "ADM"},
                            {"stname", "Praxis"},
                            {"addtext", "neu"},
                            {"datum", kDay},
                            {"uhrzeit", "08:15"}});
  // Only the id is set, so this row shows the NULL defaults in the listing.
  h.db().Insert("journal", {{"id", 4}});
  h.db().Insert("journal", {{"id", 4}, {"actype", 3}});
  h.db().Insert("journal", {{"id", 5}});
  clsTestDuplicateJournalIDs t;
  EXPECT_EQ(h.Run(t), trSevere);
  const Lines lines = h.ReportLines();
  // Eight lines: one count line, two entries of three rows each, and the empty line after the
  // final line break.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "2 doppelte Journal-ID's gefunden");
  const std::string full =
      "         id=4; actype=2; ref1=10; ref2=11; unamelist=ADM; stname=Praxis; addtext=neu; "
      "datum=01.01.2006; uhrzeit=08:15";
  const std::string empty =
      "         id=4; actype=0; ref1=0; ref2=0; unamelist=0; stname=0; addtext=0; "
      "datum=30.12.1899; uhrzeit=";
  // Each list entry lists all three rows.
  for (std::size_t entry : {1u, 4u}) {
    Lines rows(lines.begin() + static_cast<std::ptrdiff_t>(entry),
               lines.begin() + static_cast<std::ptrdiff_t>(entry) + 3);
    std::sort(rows.begin(), rows.end());
    Lines expected{full, empty,
                   "         id=4; actype=3; ref1=0; ref2=0; unamelist=0; stname=0; addtext=0; "
                   "datum=30.12.1899; uhrzeit="};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << entry;
  }
  EXPECT_EQ(lines[7], "");

  int yields = 0;
  h.env().DoEvents = [&yields] { ++yields; };
  h.Repair(t);
  // Two list entries give one yield each while listing and one each while deleting.
  EXPECT_EQ(yields, 4);               // two list entries, while listing and while deleting
  EXPECT_EQ(h.ReportLines(), lines);  // the repair adds nothing to the report
  // No row with id 4 is left, not even its first occurrence.
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM journal WHERE id=4").ToLongLong(), 0);
  EXPECT_EQ(h.db().Scalar("SELECT COUNT(*) FROM journal WHERE id=5").ToLongLong(), 1);
}

TEST(DuplicateJournal, NullIdIsAnError) {
  CheckHarness h(35);
  h.db().Exec("INSERT INTO journal (id) VALUES (NULL)");
  clsTestDuplicateJournalIDs t;
  // The NULL id makes the run throw invalid-use-of-null instead of returning a result.
  const CaughtError caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
}

}  // namespace
}  // namespace solvik3
