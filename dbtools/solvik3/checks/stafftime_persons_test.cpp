// Orphaned time-recording persons and inconsistent monthly closings.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dbtools/solvik3/checks/stafftime_closings.h"
#include "dbtools/solvik3/checks/stafftime_orphans.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using testing::CheckHarness;
using Lines = std::vector<std::string>;
using runtime::Variant;

// The time-recording tables with the column that names the person.
const std::vector<std::pair<std::string, std::string>> kPersonTables = {
    {"bdeperson", "id"},     {"bdeabschluss", "fkperson"}, {"bdebuchung", "id"},
    {"bdebskalender", "pid"}, {"bdejournal", "pid"},        {"bdetransaction", "pid"},
};

// Inserts a staff row in person, with kuerzel built from the id, for example P7.
void AddStaff(CheckHarness& h, std::int32_t id) {
  h.db().Insert("person", {{"id", id}, {"typ", 1}, {"kuerzel", "P" + std::to_string(id)}});
}

// Takes a Variant so a test can pass Variant::Null() and leave nothing noted for the person.
void AddBdePerson(CheckHarness& h, std::int32_t id, Variant abschlussjm) {
  h.db().Insert("bdeperson", {{"id", id}, {"abschlussjm", std::move(abschlussjm)}});
}

// Inserts one closing per month in the given order, with no sorting and no removal of duplicates,
// so sequences with repeats or gaps can be built.
void AddClosings(CheckHarness& h, std::int32_t person, const std::vector<std::int32_t>& months) {
  for (std::int32_t ym : months) {
    h.db().Insert("bdeabschluss", {{"fkperson", person}, {"jahrmonat", ym}});
  }
}

// One row in every time-recording table of the person (closings and bookings included).
void AddTimeRecordingRows(CheckHarness& h, std::int32_t id, bool withTransactions = true) {
  // The noted month 200601 equals the single closing, so the closings check finds no mismatch for
  // this person.
  AddBdePerson(h, id, 200601);
  AddClosings(h, id, {200601});
  // Apart from the person id, these are fixed sample values for one booking row.
  h.db().Insert("bdebuchung", {{"id", id}, {"bdatum", 38718}, {"bzeit", 480}, {"btyp", 1},
                               {"idtype", 0}, {"kommentar", "Dienstbeginn"}});
  h.db().Insert("bdebskalender", {{"pid", id}});
  h.db().Insert("bdejournal", {{"pid", id}});
  // Pass false for databases without bdetransaction, such as version 32.
  if (withTransactions) h.db().Insert("bdetransaction", {{"pid", id}});
}

std::int64_t RowsOf(CheckHarness& h, const std::string& table, const std::string& column,
                    std::int32_t id) {
  // Counts the rows of table whose column equals id; the table and column come from kPersonTables
  // or from literals in the tests.
  return h.db()
      .Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + column + "=" + std::to_string(id))
      .ToLongLong();
}

Variant Noted(CheckHarness& h, std::int32_t id) {
  // A Null result means nothing is noted for the person.
  return h.db().Scalar("SELECT abschlussjm FROM bdeperson WHERE id=" + std::to_string(id));
}

std::vector<std::int32_t> Closings(CheckHarness& h, std::int32_t person) {
  std::vector<std::int32_t> months;
  // Ordered by month, so tests can compare the result with a sorted expected vector.
  auto rs = h.env().cn->OpenRecordset("SELECT jahrmonat FROM bdeabschluss WHERE fkperson=" +
                                      std::to_string(person) + " ORDER BY jahrmonat");
  for (; !rs->IsEOF(); rs->MoveNext()) months.push_back((*rs)["jahrmonat"].ToLong());
  return months;
}

TEST(StafftimeVersions, OnlyVersions32To35) {
  clsTestStafftimeOrphans orphans;
  clsTestStafftimeClosings closings;
  for (auto [version, usable] : std::vector<std::pair<std::int32_t, bool>>{
           {31, false}, {32, true}, {35, true}, {36, false}, {-1, false}}) {
    EXPECT_EQ(orphans.UsableForDBVersion(version), usable) << version;
    EXPECT_EQ(closings.UsableForDBVersion(version), usable) << version;
  }
}

TEST(StafftimeTexts, PromptsDecideTheConfirmationKind) {
  // Only the closings prompt may contain " KRITISCH".
  EXPECT_EQ(clsTestStafftimeOrphans().GetRepairQuestionPrompt().find(" KRITISCH"), std::string::npos);
  EXPECT_NE(clsTestStafftimeClosings().GetRepairQuestionPrompt().find(" KRITISCH"), std::string::npos);
  // The description is joined from string parts, so the blank before "Dieser" must stay in the
  // first part.
  EXPECT_EQ(clsTestStafftimeClosings().Description(),
            "Hier wird geprüft, ob die Abschlussdaten von Stafftime in sich halbwegs konsistent "
            "sind. Dieser Test ist nur ab KV38-DB (DBVersion 32) anwendbar.");
}

TEST(StafftimeOrphans, PersonsWithStaffRowAreFine) {
  // A complete person at version 35 gives trOk and no report line.
  CheckHarness h(35);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1);
  clsTestStafftimeOrphans t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_EQ(h.ReportLines(), Lines{});
}

TEST(StafftimeOrphans, ReportsEveryPersonWithoutStaffRow) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddBdePerson(h, 4, 200601);
  AddBdePerson(h, 2, Variant::Null());
  clsTestStafftimeOrphans t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines lines = h.ReportLines();
  // No order is fixed for these lines, so they are sorted before the comparison; person 1 has a
  // staff row and gives none.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"PersonID #2 exists in BDEPerson, but not (anymore) in PERSON.",
                          "PersonID #4 exists in BDEPerson, but not (anymore) in PERSON."}));
}

TEST(StafftimeOrphans, RepairRemovesOnlyTheOrphansDataAndKeepsTransactions) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1);
  AddTimeRecordingRows(h, 2);
  clsTestStafftimeOrphans t;
  h.Repair(t);
  EXPECT_EQ(h.ReportLines(), Lines{"PersonID #2 exists in BDEPerson, but not (anymore) in PERSON."});
  for (const auto& [table, column] : kPersonTables) {
    EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
    // Only bdetransaction keeps person 2's row, because the orphans repair leaves that table
    // alone.
    EXPECT_EQ(RowsOf(h, table, column, 2), table == "bdetransaction" ? 1 : 0) << table;
  }
  // Rerun after the repair: the orphan's bdeperson row is gone.
  EXPECT_EQ(h.Run(t), trOk);
}

// Check mode of the closings test: the month sequence of one person against the noted closing.
struct ClosingCase {
  // Suffix of the generated test name; it must be unique among the cases.
  const char* name;
  // Months as year * 100 + month, in insertion order.
  std::vector<std::int32_t> months;
  // Variant::Null() means nothing is noted, so no comparison line can appear.
  Variant noted;
  // trOk for a clean sequence, trWarning once any line is reported.
  std::int32_t level;
  // Expected lines; gap lines of a person precede its comparison line.
  Lines report;
};

class StafftimeClosingSequence : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(StafftimeClosingSequence, Check) {
  const ClosingCase& c = GetParam();
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, c.noted);
  AddClosings(h, 1, c.months);
  clsTestStafftimeClosings t;
  // The level is compared first, then every report line in order.
  EXPECT_EQ(h.Run(t), c.level);
  EXPECT_EQ(h.ReportLines(), c.report);
}

// The month after 200512 is 200601, so the first case is consecutive. Equal months count as a gap
// just like skipped ones, because the next month must be exactly one later.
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

// Person 2 matches its noted month and adds no line. Persons 1 and 3 mismatch in opposite
// directions, and their lines keep person order.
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

// Person 4 lacks both rows and is listed under both PERSON and BDEPERSON. Persons 3 and 4 have
// nothing noted, so they get no comparison line.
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
  EXPECT_EQ(h.ReportLines(),
            (Lines{"BDEABSCHLUSS records exist for PersonID #2, but person is missing PERSON.",
                   "BDEABSCHLUSS records exist for PersonID #4, but person is missing PERSON.",
                   "BDEABSCHLUSS records exist for PersonID #3, but person is missing BDEPERSON.",
                   "BDEABSCHLUSS records exist for PersonID #4, but person is missing BDEPERSON."}));
}

TEST(StafftimeClosings, RepairCutsClosingsAboveTheNotedOne) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200601, 200602, 200603});
  clsTestStafftimeClosings t;
  // Repair runs the check first, so the finding precedes the repair headings and the statements.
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
  // The noted and latest months now agree at 200601, so nothing is reported.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(StafftimeClosings, RepairLowersAClosingNotedTooLate) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200603);
  AddClosings(h, 1, {200512, 200601});
  clsTestStafftimeClosings t;
  // Nothing lies above 200603, so the DELETE removes no row, and the noted month drops to the
  // latest closing, 200601.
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

TEST(StafftimeClosings, RepairKeepsGapsAndReportsThem) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  AddClosings(h, 1, {200511, 200601});
  clsTestStafftimeClosings t;
  h.Repair(t);
  // Gaps are left as they are, so the rerun still reports 200511 followed by 200601.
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
  // Person 2 has no noted month, so it gets no DELETE and keeps both closings, but it still gets
  // an UPDATE to its latest closing, 200602.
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
  // bdetransaction exists only from version 33 on, so the expected rows and statements follow the
  // version.
  const bool withTransactions = version > 32;
  CheckHarness h(version);
  AddStaff(h, 1);
  AddTimeRecordingRows(h, 1, withTransactions);
  AddTimeRecordingRows(h, 7, withTransactions);
  clsTestStafftimeClosings t;
  h.Repair(t);
  Lines expected{"BDEABSCHLUSS records exist for PersonID #7, but person is missing PERSON.",
                 " -- Deleting bdeperson zombies from all bde tables",
                 "  DELETE FROM bdeperson WHERE id=7",
                 "  DELETE FROM bdeabschluss WHERE fkperson=7",
                 "  DELETE FROM bdebuchung WHERE id=7",
                 "  DELETE FROM bdebskalender WHERE pid=7",
                 "  DELETE FROM bdejournal WHERE pid=7"};
  // When present, the bdetransaction delete is the last of the six statements.
  if (withTransactions) expected.push_back("  DELETE FROM bdetransaction WHERE pid=7");
  // The second heading is logged even though its list is empty.
  expected.push_back(" -- Deleting undead bdepersons from all bde tables");
  EXPECT_EQ(h.ReportLines(), expected);
  for (const auto& [table, column] : kPersonTables) {
    // There is no bdetransaction table at version 32 to count in.
    if (table == "bdetransaction" && !withTransactions) continue;
    EXPECT_EQ(RowsOf(h, table, column, 7), 0) << table;
    EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
  }
}

// One version without bdetransaction and one with it.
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
  // Person 9 is deleted with the first list and does not appear in the second. Person 8 lacks only
  // its bdeperson row, and all of its time-recording rows are deleted.
  EXPECT_EQ(h.ReportLines(),
            (Lines{"BDEABSCHLUSS records exist for PersonID #9, but person is missing PERSON.",
                   " -- Deleting bdeperson zombies from all bde tables",
                   "  DELETE FROM bdeperson WHERE id=9",
                   "  DELETE FROM bdeabschluss WHERE fkperson=9",
                   "  DELETE FROM bdebuchung WHERE id=9",
                   "  DELETE FROM bdebskalender WHERE pid=9",
                   "  DELETE FROM bdejournal WHERE pid=9",
                   "  DELETE FROM bdetransaction WHERE pid=9",
                   "BDEABSCHLUSS records exist for PersonID #8, but person is missing BDEPERSON.",
                   " -- Deleting undead bdepersons from all bde tables",
                   "  DELETE FROM bdeperson WHERE id=8",
                   "  DELETE FROM bdeabschluss WHERE fkperson=8",
                   "  DELETE FROM bdebuchung WHERE id=8",
                   "  DELETE FROM bdebskalender WHERE pid=8",
                   "  DELETE FROM bdejournal WHERE pid=8",
                   "  DELETE FROM bdetransaction WHERE pid=8"}));
  EXPECT_EQ(RowsOf(h, "bdeabschluss", "fkperson", 8), 0);
  EXPECT_EQ(RowsOf(h, "bdejournal", "pid", 8), 0);
  // The staff row of person 8 is kept; only its time-recording data goes.
  EXPECT_EQ(RowsOf(h, "person", "id", 8), 1);
  for (const auto& [table, column] : kPersonTables) EXPECT_EQ(RowsOf(h, table, column, 1), 1) << table;
  // Both lists are now empty and person 1 matches, so the rerun gives trOk.
  EXPECT_EQ(h.Run(t), trOk);
}

TEST(StafftimeClosings, NullMonthIsAnError) {
  CheckHarness h(35);
  AddStaff(h, 1);
  AddBdePerson(h, 1, 200601);
  h.db().Exec("INSERT INTO bdeabschluss (fkperson, jahrmonat) VALUES (1, NULL)");
  clsTestStafftimeClosings t;
  // FAIL is reached only if Run returns normally. An AppError is caught and its number compared;
  // any other exception escapes and fails the test.
  try {
    h.Run(t);
    FAIL() << "no error";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, runtime::kErrInvalidUseOfNull);
  }
}

}  // namespace
}  // namespace solvik3
