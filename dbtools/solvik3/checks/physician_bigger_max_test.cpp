/*
 * Tests the appointment practitioner-index check: which rows it lists, the dialog DoRepair shows,
 * and what each answer does to the termine table. The dialog fake answers with queued choices and
 * keeps every call. This lets the tests check the caption, question and options as well as the
 * report lines. The remaining appointments are read back through Appointments and compared as
 * text.
 */
#include "dbtools/solvik3/checks/physician_bigger_max.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using platform::DialogCall;
using runtime::Variant;
using staff_test::AddAppointment;
using staff_test::AddStaff;
using staff_test::Appointments;
using testing::CheckHarness;

const Variant kNull = Variant::Null();

// Three practitioners (indexes 0 to 2): what the check must list and what it must leave alone.
void AddMixedAppointments(dbgen::Fixture& db) {
  AddStaff(db, 3, {"Dr. Albers", "Dr. Brandt", "Dr. Claus"});
  // With three practitioners, index 2 is the last valid one, so this row is not listed.
  AddAppointment(db, {.nr = 1, .behandler = 2});
  AddAppointment(db, {.nr = 2, .behandler = 3});
  AddAppointment(db, {.nr = 3, .behandler = 3, .leistungsnr = 200011});  // carries no index
  AddAppointment(db, {.nr = 4, .behandler = 3, .leistungsnr = 600000});  // carries no index
  // 200010 is an ordinary service, so this row is listed although its number lies next to the
  // excluded 200011.
  AddAppointment(db, {.nr = 5, .behandler = 3, .leistungsnr = 200010});
  AddAppointment(db, {.nr = 6, .behandler = -1});  // the negative-index check's business
  // Service 599999 is still below 600000, so this row is listed. Its NULL date, service name and
  // patient print as NULL, and the date text is that of day 1000.
  AddAppointment(db, {.nr = 7,
                      .behandler = 7,
                      .leistungsnr = 599999,
                      .datum = kNull,
                      .leistungsname = kNull,
                      .patientname = kNull});
}

// Rows 2, 5 and 7 are the only ones with an index above 2 outside the excluded services, with a
// two-space indent under the count line.
const Lines kMixedListing = {
    "3 Datensätz(e) gefunden",
    "  nr=2;leistungsname=Kontrolle;datum=45000;datumstr=15.03.2023;patient=Huber;behandler=3",
    "  nr=5;leistungsname=Kontrolle;datum=45000;datumstr=15.03.2023;patient=Huber;behandler=3",
    "  nr=7;leistungsname=NULL;datum=NULL;datumstr=26.09.1902;patient=NULL;behandler=7",
};

TEST(PhysicianBiggerMax, ListsAppointmentsAboveTheLastPractitionerExceptUnindexedServices) {
  CheckHarness h;
  AddMixedAppointments(h.db());
  clsTestPhysicianBiggerMax t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(), kMixedListing);
  // A plain check run never opens the repair dialog.
  EXPECT_TRUE(h.dialogs().calls().empty());
}

TEST(PhysicianBiggerMax, ValidIndexesGiveOkAndNoReportEntry) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddAppointment(h.db(), {.nr = 1, .behandler = 0});
  AddAppointment(h.db(), {.nr = 2, .behandler = 2});
  clsTestPhysicianBiggerMax t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(PhysicianBiggerMax, WithoutAnyPractitionerEveryIndexedAppointmentIsListed) {
  CheckHarness h;
  // With only a typ 1 person there is no practitioner, so index 0 is already too high. Service
  // 200011 and index -1 still stay unlisted.
  h.db().Insert("person", {{"id", 100}, {"typ", 1}, {"Name", "Frau Empfang"}});
  AddAppointment(h.db(), {.nr = 1, .behandler = 0});
  AddAppointment(h.db(), {.nr = 2, .behandler = 0, .leistungsnr = 200011});
  AddAppointment(h.db(), {.nr = 3, .behandler = -1});
  clsTestPhysicianBiggerMax t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Datensätz(e) gefunden",
                   "  nr=1;leistungsname=Kontrolle;datum=45000;datumstr=15.03.2023;patient=Huber;"
                   "behandler=0"}));
}

struct ChoiceCase {
  const char* name;
  int answer;  // as the dialog returns it
  Lines repairLines;
  // nullptr means the appointments must stay exactly as they were before the repair.
  const char* appointmentsAfter;
};

class PhysicianBiggerMaxRepair : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PhysicianBiggerMaxRepair, DoesWhatWasChosenToTheListedRowsOnly) {
  const ChoiceCase& c = GetParam();
  CheckHarness h;
  AddMixedAppointments(h.db());
  // Taken before the repair, so the cases that change nothing can compare against it.
  const std::string before = Appointments(h.db());
  h.dialogs().QueueChoice(c.answer);
  clsTestPhysicianBiggerMax t;
  h.Repair(t);

  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  const DialogCall& choice = h.dialogs().calls()[0];
  EXPECT_EQ(choice.kind, DialogCall::Kind::Choose);
  EXPECT_EQ(choice.caption, "Reparaturmodus wählen");
  EXPECT_EQ(choice.text, "Es gibt 3 ungültige Termindatensätze. Wie möchten Sie damit umgehen?");
  // One delete option plus one rewrite option per practitioner, in id order.
  EXPECT_EQ(choice.options, (Lines{"Datensätze löschen", "Umschreiben auf 'Dr. Albers'",
                                   "Umschreiben auf 'Dr. Brandt'", "Umschreiben auf 'Dr. Claus'"}));

  Lines expected = kMixedListing;
  // The repair lists the rows first, so its own lines follow the listing and are indented like it.
  expected.insert(expected.end(), c.repairLines.begin(), c.repairLines.end());
  EXPECT_EQ(h.ReportLines(), expected);
  EXPECT_EQ(Appointments(h.db()), c.appointmentsAfter == nullptr ? before : c.appointmentsAfter);
}

// Answers -1 and 5 both must leave the table untouched. Answer 1 deletes rows 2, 5 and 7 while 3,
// 4 and 6 stay. Answers 2 and 4 rewrite those same three rows to index 0 and index 2, the answer
// minus 2.
INSTANTIATE_TEST_SUITE_P(
    Choices, PhysicianBiggerMaxRepair,
    ::testing::Values(
        ChoiceCase{"Cancelled", -1, {"  Repair aborted by user, no changes done."}, nullptr},
        // A dialog answer that names no offered option must not touch anything either.
        ChoiceCase{"NotOffered", 5, {"  Repair aborted by user, no changes done."}, nullptr},
        ChoiceCase{"Delete",
                   1,
                   {"  Deleting all invalid appointment data",
                    "  DELETE FROM termine WHERE behandler>2 AND leistungsnr<600000 AND "
                    "leistungsnr<>200011",
                    "  3 records affected."},
                   "1:2:0,3:3:0,4:3:0,6:-1:0"},
        ChoiceCase{"RewriteToFirst",
                   2,
                   {"  Rewriting all invalid appointment data to physician idx 0",
                    "  UPDATE termine SET behandler=0 WHERE behandler>2 AND leistungsnr<600000 "
                    "AND leistungsnr<>200011",
                    "  3 records affected."},
                   "1:2:0,2:0:0,3:3:0,4:3:0,5:0:0,6:-1:0,7:0:0"},
        ChoiceCase{"RewriteToLast",
                   4,
                   {"  Rewriting all invalid appointment data to physician idx 2",
                    "  UPDATE termine SET behandler=2 WHERE behandler>2 AND leistungsnr<600000 "
                    "AND leistungsnr<>200011",
                    "  3 records affected."},
                   "1:2:0,2:2:0,3:3:0,4:3:0,5:2:0,6:-1:0,7:2:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicianBiggerMax, RepairOffersTheFirstEightOfTwelvePractitioners) {
  CheckHarness h;
  AddStaff(h.db(), 12);
  // With twelve practitioners the last index is 11, so only row 1 is invalid.
  AddAppointment(h.db(), {.nr = 1, .behandler = 12});
  AddAppointment(h.db(), {.nr = 2, .behandler = 11});
  h.dialogs().QueueChoice(2);
  clsTestPhysicianBiggerMax t;
  h.Repair(t);

  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  Lines offered{"Datensätze löschen"};
  // The offered names are those of the first eight practitioners in id order, as the fixture names
  // them.
  for (int i = 1; i <= 8; ++i)
    offered.push_back("Umschreiben auf 'Behandler 0" + std::to_string(i) + "'");
  EXPECT_EQ(h.dialogs().calls()[0].options, offered);
  // The second option is the first practitioner, index 0; index 11 is valid and stays.
  EXPECT_EQ(Appointments(h.db()), "1:0:0,2:11:0");
  EXPECT_EQ(h.ReportLines().back(), "  1 records affected.");
}

TEST(PhysicianBiggerMax, RepairWithoutPractitionersCanOnlyDelete) {
  CheckHarness h;
  // Without practitioners the last index is -1, so only the delete is offered. Row 2 survives it
  // because service 600000 carries no index.
  AddAppointment(h.db(), {.nr = 1, .behandler = 0});
  AddAppointment(h.db(), {.nr = 2, .behandler = 0, .leistungsnr = 600000});
  h.dialogs().QueueChoice(1);
  clsTestPhysicianBiggerMax t;
  h.Repair(t);
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  EXPECT_EQ(h.dialogs().calls()[0].options, Lines{"Datensätze löschen"});
  EXPECT_EQ(Appointments(h.db()), "2:0:0");
}

TEST(PhysicianBiggerMax, RepairFindingNothingAsksNothing) {
  CheckHarness h;
  AddStaff(h.db(), 2);
  AddAppointment(h.db(), {.nr = 1, .behandler = 1});
  clsTestPhysicianBiggerMax t;
  h.Repair(t);
  EXPECT_TRUE(h.dialogs().calls().empty());
  EXPECT_TRUE(h.ReportLines().empty());
  EXPECT_EQ(Appointments(h.db()), "1:1:0");
}

TEST(PhysicianBiggerMax, NullPractitionerNameFailsTheRepairBeforeAnyChange) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  // A second practitioner with a NULL name. Index 5 is invalid with or without it.
  h.db().Insert("person", {{"id", 2}, {"typ", 0}, {"Name", kNull}});
  AddAppointment(h.db(), {.nr = 1, .behandler = 5});
  h.dialogs().QueueChoice(1);
  clsTestPhysicianBiggerMax t;
  try {
    h.Repair(t);
    FAIL() << "the repair must fail";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 94);
  }
  // The failure happens while names are read, before the dialog. So nothing is asked and row 1
  // keeps index 5.
  EXPECT_TRUE(h.dialogs().calls().empty());
  EXPECT_EQ(Appointments(h.db()), "1:5:0");
}

}  // namespace
}  // namespace solvik3
