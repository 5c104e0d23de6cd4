/*
 * Drives clsTestStafftimeClosings through a CheckHarness on small tables built by the
 * stafftime_test fixtures, and compares its return level, its report lines and the rows it leaves
 * behind. A parameterised table of one person's month sequences covers check mode. Further cases
 * use several persons, or persons missing from person or bdeperson. Repair cases call h.Repair and
 * often call h.Run afterwards on the same harness, so the second run sees the repaired tables;
 * Noted and Closings read those tables back.
 */
#include "dbtools/solvik3/checks/stafftime_closings.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using stafftime_test::AddBdePerson;
using stafftime_test::AddClosings;
using stafftime_test::AddStaff;
using stafftime_test::AddTimeRecordingRows;
using stafftime_test::kPersonTables;
using stafftime_test::RowsOf;
using testing::CatchAppError;
using testing::CaughtError;
using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

// Reads the closing noted in bdeperson for person id. A Null Variant means nothing is noted, so
// callers use ToLong only after the repair has written a value.
Variant Noted(CheckHarness& h, std::int32_t id) {
  return h.db().Scalar("SELECT abschlussjm FROM bdeperson WHERE id=" + std::to_string(id));
}

// Returns the person's closed months in ascending order, so a comparison with an expected vector
// does not depend on the order in which rows were inserted or kept.
std::vector<std::int32_t> Closings(CheckHarness& h, std::int32_t person) {
  std::vector<std::int32_t> months;
  auto rs = h.env().cn->OpenRecordset("SELECT jahrmonat FROM bdeabschluss WHERE fkperson=" +
                                      std::to_string(person) + " ORDER BY jahrmonat");
  for (; !rs->IsEOF(); rs->MoveNext()) months.push_back((*rs)["jahrmonat"].ToLong());
  return months;
}

// The description is joined from parts; the blanks between them are part of the text.
TEST(StafftimeClosings, DescriptionText) {
  EXPECT_EQ(clsTestStafftimeClosings().Description(),
            "Hier wird geprüft, ob die Abschlussdaten von Stafftime in sich halbwegs konsistent "
            "sind. Dieser Test ist nur ab KV38-DB (DBVersion 32) anwendbar.");
}

// Check mode of the closings test: the month sequence of one person against the noted closing.
struct ClosingCase {
  // Becomes the test name suffix through the lambda at the end of INSTANTIATE_TEST_SUITE_P, so
  // each name must be unique and usable in a gtest name.
  const char* name;
  // Closed months as year * 100 + month, inserted for person 1 in exactly this order.
  std::vector<std::int32_t> months;
  // Written to bdeperson.abschlussjm; Variant::Null() leaves nothing noted, and then only the
  // month sequence is checked.
  Variant noted;
  // Expected return of Run: trOk when no line is reported, trWarning for gaps and for mismatches
  // with the noted month.
  std::int32_t level;
  // Expected report lines in order; a gap line of a person comes before that person's comparison
  // line.
  Lines report;
};

class StafftimeClosingSequence : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(StafftimeClosingSequence, Check) {
  const ClosingCase& c = GetParam();
  // Version 35 is one the check accepts, and its database has bdetransaction.
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, c.noted);
  AddClosings(h, 1, c.months);
  clsTestStafftimeClosings t;
  EXPECT_EQ(h.Run(t), c.level);
  EXPECT_EQ(h.ReportLines(), c.report);
}

// Traced cases: 200512 followed by 200601 is consecutive because the month after December is
// January of the next year. 200511 followed by 200601 skips 200512 and is reported as a gap. A
// repeated 200512 is reported too, because the next month must be exactly one later, not equal.
// When both findings hit one person, as in GapAndLaterThanNoted, two lines are reported but the
// level stays trWarning.
INSTANTIATE_TEST_SUITE_P(
    Cases, StafftimeClosingSequence,
    ::testing::Values(
        ClosingCase{"InOrderOverTheYearEnd", {200511, 200512, 200601}, 200601, trOk, {}},
        ClosingCase{"NothingNoted", {200511, 200512}, Variant::Null(), trOk, {}},
        ClosingCase{"Gap",
                    {200511, 200601},
                    200601,
                    trWarning,
                    {"BDEAbschluss not following immediately; PersonId=1, nPrevYM=200511 but "
                     "followed by 200601"}},
        ClosingCase{"RepeatedMonth",
                    {200511, 200512, 200512},
                    200512,
                    trWarning,
                    {"BDEAbschluss not following immediately; PersonId=1, nPrevYM=200512 but "
                     "followed by 200512"}},
        ClosingCase{"LaterThanNoted",
                    {200601, 200602, 200603},
                    200601,
                    trWarning,
                    {"Latest BDEAbschluss for PersonID 1 is not yet noted in BDEPerson; "
                     "BDEAbschluss.jahrmonat=200603, but BDEPerson.AbschlussJM=200601"}},
        ClosingCase{"EarlierThanNoted",
                    {200512, 200601},
                    200603,
                    trWarning,
                    {"Latest BDEAbschluss for PersonID 1 is earlier than noted in BDEPerson; "
                     "BDEAbschluss.jahrmonat=200601, but BDEPerson.AbschlussJM=200603"}},
        ClosingCase{"GapAndLaterThanNoted",
                    {200510, 200512},
                    200510,
                    trWarning,
                    {"BDEAbschluss not following immediately; PersonId=1, nPrevYM=200510 but "
                     "followed by 200512",
                     "Latest BDEAbschluss for PersonID 1 is not yet noted in BDEPerson; "
                     "BDEAbschluss.jahrmonat=200512, but BDEPerson.AbschlussJM=200510"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Persons 1 and 3 differ from their noted closing in opposite directions, and person 2 matches it.
// The lines come out in person order and person 2 yields none, so each mismatch is reported once
// and a match reports nothing.
TEST(StafftimeClosings, EachPersonIsComparedWhenTheNextBegins) {
  CheckHarness h(35);
  for (std::int32_t id : {1, 2, 3}) AddStaff(h, id);
  AddBdePerson(h, 1, 200512);
  AddBdePerson(h, 2, 200601);
  AddBdePerson(h, 3, 200601);
  AddClosings(h, 1, {200512, 200601});
  AddClosings(h, 2, {200601});
  AddClosings(h, 3, {200512});
  clsTestStafftimeClosings t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"Latest BDEAbschluss for PersonID 1 is not yet noted in BDEPerson; "
                   "BDEAbschluss.jahrmonat=200601, but BDEPerson.AbschlussJM=200512",
                   "Latest BDEAbschluss for PersonID 3 is earlier than noted in BDEPerson; "
                   "BDEAbschluss.jahrmonat=200512, but BDEPerson.AbschlussJM=200601"}));
}

// The first list holds persons with closings but no person row (2 and 4), the second those with no
// bdeperson row (3 and 4). In check mode person 4 appears in both lists, and these findings give
// trWarning rather than trSevere. Persons 3 and 4 have nothing noted to compare with, so they get
// no comparison line.
TEST(StafftimeClosings, ClosingsOfMissingPersonsAreReportedPerList) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddStaff(h, 3);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200601});
  AddBdePerson(h, 2, 200601);  // gone from person only
  AddClosings(h, 2, {200601});
  AddClosings(h, 3, {200601});  // gone from bdeperson only
  AddClosings(h, 4, {200601});  // gone from both
  clsTestStafftimeClosings t;
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"BDEABSCHLUSS records exist for PersonID #2, but person is missing PERSON.",
             "BDEABSCHLUSS records exist for PersonID #4, but person is missing PERSON.",
             "BDEABSCHLUSS records exist for PersonID #3, but person is missing BDEPERSON.",
             "BDEABSCHLUSS records exist for PersonID #4, but person is missing BDEPERSON."}));
}

// The noted month is 200601 and the closings run to 200603. The repair logs the finding, deletes
// every closing above the noted month, then sets the noted month to the latest closing left,
// 200601.
TEST(StafftimeClosings, RepairCutsClosingsAboveTheNotedOne) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200601, 200602, 200603});
  clsTestStafftimeClosings t;
  h.Repair(t);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"Latest BDEAbschluss for PersonID 1 is not yet noted in BDEPerson; "
                   "BDEAbschluss.jahrmonat=200603, but BDEPerson.AbschlussJM=200601",
                   " -- Removing closings above latest bdeperson closing",
                   "  DELETE FROM bdeabschluss WHERE fkperson=1 AND jahrmonat > 200601",
                   " -- correcting bdeperson closings",
                   "  UPDATE bdeperson SET abschlussjm=200601 WHERE id=1"}));
  EXPECT_EQ(Closings(h, 1), std::vector<std::int32_t>{200601});
  EXPECT_EQ(Noted(h, 1).ToLong(), 200601);
  // Same harness, so this run checks the repaired tables.
  EXPECT_EQ(h.Run(t), trOk);
}

// The noted month 200603 is later than every closing. The DELETE with jahrmonat > 200603 therefore
// removes no row, and the UPDATE lowers the noted month to the latest closing, 200601.
TEST(StafftimeClosings, RepairLowersAClosingNotedTooLate) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200603);
  AddClosings(h, 1, {200512, 200601});
  clsTestStafftimeClosings t;
  h.Repair(t);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"Latest BDEAbschluss for PersonID 1 is earlier than noted in BDEPerson; "
                   "BDEAbschluss.jahrmonat=200601, but BDEPerson.AbschlussJM=200603",
                   " -- Removing closings above latest bdeperson closing",
                   "  DELETE FROM bdeabschluss WHERE fkperson=1 AND jahrmonat > 200603",
                   " -- correcting bdeperson closings",
                   "  UPDATE bdeperson SET abschlussjm=200601 WHERE id=1"}));
  EXPECT_EQ(Closings(h, 1), (std::vector<std::int32_t>{200512, 200601}));
  EXPECT_EQ(Noted(h, 1).ToLong(), 200601);
}

// Gaps are not mended: both closings remain, and the rerun still warns about 200511 followed by
// 200601.
TEST(StafftimeClosings, RepairKeepsGapsAndReportsThem) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200511, 200601});
  clsTestStafftimeClosings t;
  h.Repair(t);
  EXPECT_EQ(Closings(h, 1), (std::vector<std::int32_t>{200511, 200601}));
  EXPECT_EQ(h.Run(t), trWarning);
}

// A person with nothing noted has no limit to cut at: the repair keeps all of its closings and
// notes the latest one, while it mends the other persons.
TEST(StafftimeClosings, RepairNotesTheLatestClosingOfAPersonWithNothingNoted) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddStaff(h, 2);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200601, 200602});
  AddBdePerson(h, 2, Variant::Null());
  AddClosings(h, 2, {200601, 200602});
  clsTestStafftimeClosings t;
  h.Repair(t);
  // Person 2 gets no DELETE line because it has no noted month to cut at, but it gets its own
  // UPDATE to 200602. One heading covers the UPDATE lines of both persons.
  EXPECT_EQ(h.ReportLines(),
            (Lines{"Latest BDEAbschluss for PersonID 1 is not yet noted in BDEPerson; "
                   "BDEAbschluss.jahrmonat=200602, but BDEPerson.AbschlussJM=200601",
                   " -- Removing closings above latest bdeperson closing",
                   "  DELETE FROM bdeabschluss WHERE fkperson=1 AND jahrmonat > 200601",
                   " -- correcting bdeperson closings",
                   "  UPDATE bdeperson SET abschlussjm=200601 WHERE id=1",
                   "  UPDATE bdeperson SET abschlussjm=200602 WHERE id=2"}));
  EXPECT_EQ(Closings(h, 2), (std::vector<std::int32_t>{200601, 200602}));
  EXPECT_EQ(Noted(h, 2).ToLong(), 200602);
}

// The person missing from person is deleted everywhere (bdetransaction only where the version
// has it); the heading of the second list stands even though that list is empty.
class StafftimeClosingsZombies : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(StafftimeClosingsZombies, RepairDeletesPersonsMissingInPerson) {
  const std::int32_t version = GetParam();
  // The expected bdetransaction rows and the DELETE for them depend on the version: bdetransaction
  // exists only from version 33 on.
  const bool withTransactions = version > 32;
  CheckHarness h(version);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1, withTransactions);
  AddTimeRecordingRows(h, 7, withTransactions);
  clsTestStafftimeClosings t;
  // Person 7 has time-recording rows but no staff row. Person 1 is complete and must keep one row
  // in every table.
  h.Repair(t);
  Lines expected{"BDEABSCHLUSS records exist for PersonID #7, but person is missing PERSON.",
                 " -- Deleting bdeperson zombies from all bde tables",
                 "  DELETE FROM bdeperson WHERE id=7",
                 "  DELETE FROM bdeabschluss WHERE fkperson=7",
                 "  DELETE FROM bdebuchung WHERE id=7",
                 "  DELETE FROM bdebskalender WHERE pid=7",
                 "  DELETE FROM bdejournal WHERE pid=7"};
  // The bdetransaction DELETE comes after the other five.
  if (withTransactions) expected.push_back("  DELETE FROM bdetransaction WHERE pid=7");
  // This heading is logged even though no closing lacks a bdeperson row.
  expected.push_back(" -- Deleting undead bdepersons from all bde tables");
  EXPECT_EQ(h.ReportLines(), expected);
  for (const auto& [table, column] : kPersonTables) {
    // The table does not exist at version 32, so counting there is skipped.
    if (table == "bdetransaction" && !withTransactions) continue;
    EXPECT_EQ(RowsOf(h, table, column, 7), 0) << table;
    EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
  }
}

// Version 32 runs without bdetransaction, version 35 with it.
INSTANTIATE_TEST_SUITE_P(Versions, StafftimeClosingsZombies, ::testing::Values(32, 35));

TEST(StafftimeClosings, RepairDeletesPersonsMissingInBdePersonAfterTheZombies) {
  // Version 33 has bdetransaction, so each deleted person gets six DELETE statements.
  CheckHarness h(33);
  AddStaff(h, 1);
  AddStaff(h, 8);
  AddTimeRecordingRows(h, 1);
  AddClosings(h, 8, {200601});  // staff member without bdeperson row
  h.db().Insert("bdejournal", {{"pid", 8}});
  AddClosings(h, 9, {200601});  // gone from both: deleted by the first list already
  clsTestStafftimeClosings t;
  h.Repair(t);
  // Unlike check mode, person 9 appears only in the first list, because that list's repair has
  // already deleted it. Person 8 gets all six DELETE statements even though only its closing and
  // journal rows exist.
  EXPECT_EQ(
      h.ReportLines(),
      (Lines{"BDEABSCHLUSS records exist for PersonID #9, but person is missing PERSON.",
             " -- Deleting bdeperson zombies from all bde tables",
             "  DELETE FROM bdeperson WHERE id=9", "  DELETE FROM bdeabschluss WHERE fkperson=9",
             "  DELETE FROM bdebuchung WHERE id=9", "  DELETE FROM bdebskalender WHERE pid=9",
             "  DELETE FROM bdejournal WHERE pid=9", "  DELETE FROM bdetransaction WHERE pid=9",
             "BDEABSCHLUSS records exist for PersonID #8, but person is missing BDEPERSON.",
             " -- Deleting undead bdepersons from all bde tables",
             "  DELETE FROM bdeperson WHERE id=8", "  DELETE FROM bdeabschluss WHERE fkperson=8",
             "  DELETE FROM bdebuchung WHERE id=8", "  DELETE FROM bdebskalender WHERE pid=8",
             "  DELETE FROM bdejournal WHERE pid=8", "  DELETE FROM bdetransaction WHERE pid=8"}));
  EXPECT_EQ(RowsOf(h, "bdeabschluss", "fkperson", 8), 0);
  EXPECT_EQ(RowsOf(h, "bdejournal", "pid", 8), 0);
  // Only the time-recording rows go; the staff row of person 8 stays in person.
  EXPECT_EQ(RowsOf(h, "person", "id", 8), 1);
  for (const auto& [table, column] : kPersonTables)
    EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
  // Both lists are empty now and person 1's noted closing matches, so the rerun finds nothing.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(StafftimeClosings, NullMonthIsAnError) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  h.db().Exec("INSERT INTO bdeabschluss (fkperson, jahrmonat) VALUES (1, NULL)");
  clsTestStafftimeClosings t;
  // A closing with a NULL month makes Run raise kErrInvalidUseOfNull instead of reporting.
  // CatchAppError records whether an AppError escaped and what its number was.
  const CaughtError caught = CatchAppError([&] { h.Run(t); });
  EXPECT_TRUE(caught.thrown);
  EXPECT_EQ(caught.number, runtime::kErrInvalidUseOfNull);
}

}  // namespace
}  // namespace solvik3
