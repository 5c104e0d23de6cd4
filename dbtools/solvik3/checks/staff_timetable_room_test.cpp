// Invalid practitioners in time definitions, invalid assistant entries, rooms out of range, and
// the catalogue properties of the staff checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/checks/staff_test_rows.h"
#include "dbtools/solvik3/checks/assistant_wrong.h"
#include "dbtools/solvik3/checks/invalid_rooms.h"
#include "dbtools/solvik3/checks/physician_bigger_max.h"
#include "dbtools/solvik3/checks/physician_bigger_max_prio2.h"
#include "dbtools/solvik3/checks/physician_bigger_max_tt.h"
#include "dbtools/solvik3/checks/physician_smaller_null.h"
#include "dbtools/solvik3/checks/physician_timetables.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using staff_test::AddAppointment;
using staff_test::AddRooms;
using staff_test::AddStaff;
using staff_test::Appointments;
using testing::CheckHarness;
using platform::DialogCall;

using runtime::Variant;
// Shared NULL value for the fixture rows and for the time-definition rule below.
const Variant kNull = Variant::Null();

// ---- time definitions ----------------------------------------------------------------------

void AddTimeDefinition(dbgen::Fixture& db, int behIdx, int typ, Variant zgrp = 1) {
  // A NULL group makes weekday, start and end NULL as well, which gives the all-NULL report line.
  db.Insert("zeitdef", {{"beh_idx", behIdx},
                        {"typ", typ},
                        {"zgrp", zgrp},
                        {"wt", zgrp.IsNull() ? kNull : Variant(2)},
                        {"von", zgrp.IsNull() ? kNull : Variant(10)},
                        {"bis", zgrp.IsNull() ? kNull : Variant(20)}});
}

// Three practitioners; the invalid rows are -1/2 and 3/0 (beh_idx/typ).
void AddTimeDefinitions(dbgen::Fixture& db) {
  // Valid practitioner indexes here are 0 to 2.
  AddStaff(db, 3);
  // Index -1 with kind 2 is invalid, and its NULL group tests how NULL fields are printed.
  AddTimeDefinition(db, -1, 2, kNull);
  // Index 3 is one past the last practitioner, so it is invalid for kind 0.
  AddTimeDefinition(db, 3, 0);
  AddTimeDefinition(db, 999, 1);  // exempt index
  AddTimeDefinition(db, -1, 3);   // kind not checked
  AddTimeDefinition(db, 5, 4);    // kind not checked
  // Valid row of a checked kind, kept to show that valid rows are not listed.
  AddTimeDefinition(db, 2, 0);
}

// Lists the remaining rows as "beh_idx/typ", ordered by index and then kind, so a repair can be
// compared as one string.
std::string TimeDefinitions(dbgen::Fixture& db) {
  return db
      .Scalar("SELECT ifnull(group_concat(s, ','), '') FROM (SELECT beh_idx || '/' || typ AS s "
              "FROM zeitdef ORDER BY beh_idx, typ)")
      .ToString();
}

// The check is expected to list only the two invalid rows of checked kinds and to leave the indent
// level where it started.
TEST(PhysicianTimetables, ListsInvalidIndexesOfTheCheckedKindsOnly) {
  CheckHarness h;
  AddTimeDefinitions(h.db());
  clsTestPhysicianTimetables t;
  EXPECT_EQ(h.Run(t), trSevere);
  Lines report = h.ReportLines();
  ASSERT_FALSE(report.empty());
  // The count header stays first; only the row lines are sorted, because '-' sorts before '3'.
  std::sort(report.begin() + 1, report.end());  // the statement fixes no row order
  EXPECT_EQ(report, (Lines{"2 Datensätz(e) gefunden",
                                    "  behandler=-1;la=NULL;wt=NULL;von=NULL;bis=NULL;",
                                    "  behandler=3;la=1;wt=2;von=10;bis=20;"}));
  // The listing indents its rows, so the level must be back to 0 once the run ends.
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

// Repair removes exactly the two rows the run lists and writes no report line.
TEST(PhysicianTimetables, RepairDeletesTheListedRowsSilently) {
  CheckHarness h;
  AddTimeDefinitions(h.db());
  clsTestPhysicianTimetables t;
  h.Repair(t);
  // -1/2 and 3/0 are gone; the exempt 999 and the unchecked kinds 3 and 4 stay, whatever their
  // index.
  EXPECT_EQ(TimeDefinitions(h.db()), "-1/3,2/0,5/4,999/1");
  EXPECT_TRUE(h.ReportLines().empty());
}

TEST(PhysicianTimetables, ValidDefinitionsGiveOk) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  AddTimeDefinition(h.db(), 0, 0);
  // 999 is exempt even with a single practitioner.
  AddTimeDefinition(h.db(), 999, 2);
  clsTestPhysicianTimetables t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// ---- assistant entries ---------------------------------------------------------------------

void AddService(dbgen::Fixture& db, int nr, Variant name, Variant assistent) {
  // A service with its number, name and assistant entry; name and assistant may be NULL.
  db.Insert("leistung", {{"leistungsnr", nr}, {"leistungsname", name}, {"assistent", assistent}});
}

// Gives "leistungsnr:assistent" per service in number order, with NULL written out, so a reset to
// 0 is visible.
std::string Assistants(dbgen::Fixture& db) {
  return db
      .Scalar("SELECT ifnull(group_concat(s, ','), '') FROM (SELECT leistungsnr || ':' || "
              "ifnull(assistent, 'NULL') AS s FROM leistung ORDER BY leistungsnr)")
      .ToString();
}

// With three practitioners the valid assistant entries are 0 to 3: 0 and 3 pass, 4 and -1 are
// listed.
TEST(AssistantWrong, WithThreePractitionersThreeIsValidAndFourIsNot) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 3);
  AddService(h.db(), 3, "Füllung", 4);
  // A NULL name prints as '' in the report line.
  AddService(h.db(), 4, kNull, -1);
  // A NULL assistant entry is not listed.
  AddService(h.db(), 5, "Beratung", kNull);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätz(e) gefunden", "  leistungsnr=3;leistungsname='Füllung';assistent=4",
                   "  leistungsnr=4;leistungsname='';assistent=-1"}));
}

// With no practitioners only 0 passes, so entry 1 is listed.
TEST(AssistantWrong, WithoutPractitionersEveryAssistantButNoneIsInvalid) {
  CheckHarness h;
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 1);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"1 Datensätz(e) gefunden", "  leistungsnr=2;leistungsname='Bohren';assistent=1"}));
}

TEST(AssistantWrong, ValidEntriesGiveOk) {
  CheckHarness h;
  AddStaff(h.db(), 1);
  AddService(h.db(), 1, "Kontrolle", 0);
  AddService(h.db(), 2, "Bohren", 1);
  clsTestAssistantWrong t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// Repair does not look for invalid entries. It sets every service to 0, including a valid 2 and a
// NULL, and logs one summary line.
TEST(AssistantWrong, RepairResetsEveryService) {
  CheckHarness h;
  AddStaff(h.db(), 3);
  AddService(h.db(), 1, "Kontrolle", 2);
  AddService(h.db(), 2, "Bohren", 4);
  AddService(h.db(), 3, "Beratung", kNull);
  clsTestAssistantWrong t;
  h.Repair(t);
  EXPECT_EQ(Assistants(h.db()), "1:0,2:0,3:0");
  EXPECT_EQ(h.ReportLines(), Lines{"Alle Einträge Leistung.Assistent wurden zurückgesetzt auf 0='--'"});
}

// ---- rooms ---------------------------------------------------------------------------------

// Two rooms (indexes 0 and 1).
void AddRoomAppointments(dbgen::Fixture& db) {
  // Two rooms make 0 and 1 the valid room indexes.
  AddRooms(db, 2);
  AddAppointment(db, {.nr = 1, .zimmer = 1});
  // Room 2 is one past the last room and is listed.
  AddAppointment(db, {.nr = 2, .zimmer = 2});
  // Negative rooms are not listed.
  AddAppointment(db, {.nr = 3, .zimmer = -1});
  // The same bad room under service number 600000 is not listed, while 599999 below is. This marks
  // the boundary of the service numbers the check covers.
  AddAppointment(db, {.nr = 4, .leistungsnr = 600000, .zimmer = 2});
  // NULL practitioner, date, service name and patient must still give a report line with each NULL
  // written out.
  AddAppointment(db, {.nr = 5,
                      .behandler = kNull,
                      .leistungsnr = 599999,
                      .zimmer = 7,
                      .datum = kNull,
                      .leistungsname = kNull,
                      .patientname = kNull});
}

TEST(InvalidRooms, ListsRoomsAboveTheLastButNotNegativeOnes) {
  CheckHarness h;
  AddRoomAppointments(h.db());
  clsTestInvalidRooms t;
  EXPECT_EQ(h.Run(t), trSevere);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Datensätz(e) gefunden",
                   "  nr=2;leistungsname=Kontrolle;datum=45000;datumstr=15.03.2023;patient=Huber;"
                   "behandler=0;zimmer=2",
                   "  nr=5;leistungsname=NULL;datum=NULL;datumstr=26.09.1902;patient=NULL;"
                   "behandler=NULL;zimmer=7"}));
  // As with the time definitions, the listing's indent must be undone.
  EXPECT_EQ(h.env().CurrentIndent(), 0);
}

TEST(InvalidRooms, ValidRoomsGiveOk) {
  CheckHarness h;
  AddRooms(h.db(), 2);
  AddAppointment(h.db(), {.nr = 1, .zimmer = 0});
  AddAppointment(h.db(), {.nr = 2, .zimmer = 1});
  clsTestInvalidRooms t;
  EXPECT_EQ(h.Run(t), trOk);
  EXPECT_TRUE(h.ReportLines().empty());
}

// One repair case: the answer queued for the confirmation box and whether appointments should then
// be deleted.
struct RoomAnswerCase {
  const char* name;
  platform::MsgBoxResult answer;
  bool deletes;
};

class InvalidRoomsRepair : public ::testing::TestWithParam<RoomAnswerCase> {};

// Repair asks once with a count of affected appointments. Only Yes deletes, and then a second box
// reports the count.
TEST_P(InvalidRoomsRepair, DeletesOnlyAfterItsOwnConfirmation) {
  const RoomAnswerCase& c = GetParam();
  CheckHarness h;
  AddRoomAppointments(h.db());
  const std::string before = Appointments(h.db());
  // Only one answer is queued, so a second question would not find one.
  h.dialogs().QueueMsgBox(c.answer);
  clsTestInvalidRooms t;
  h.Repair(t);

  // Exactly one dialog without deletion and two with it; any other count stops the test before the
  // index access below.
  ASSERT_EQ(h.dialogs().calls().size(), c.deletes ? 2u : 1u);
  const DialogCall& ask = h.dialogs().calls()[0];
  EXPECT_EQ(ask.kind, DialogCall::Kind::MsgBox);
  EXPECT_EQ(ask.text,
            "Es werden nun voraussichtlich 2 betroffene Termine gelöscht. Sind Sie damit "
            "einverstanden?");
  EXPECT_EQ(ask.style, platform::mbYesNoCancel | platform::mbCritical);
  EXPECT_EQ(ask.caption, "Bestätigung zum Terminlöschen");
  if (c.deletes) {
    const DialogCall& done = h.dialogs().calls()[1];
    EXPECT_EQ(done.text, "Es wurden 2 Termine gelöscht.");
    EXPECT_EQ(done.style, platform::mbOKOnly);
    EXPECT_EQ(done.caption, "");
    // Appointments 2 and 5 are deleted; 3 (negative room) and 4 (service 600000) remain.
    EXPECT_EQ(Appointments(h.db()), "1:0:1,3:0:-1,4:0:2");
  } else {
    // No and Cancel both leave every appointment unchanged.
    EXPECT_EQ(Appointments(h.db()), before);
  }
  // The repair talks only through dialogs and writes nothing to the report.
  EXPECT_TRUE(h.ReportLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, InvalidRoomsRepair,
                         ::testing::Values(RoomAnswerCase{"Yes", platform::mrYes, true},
                                           RoomAnswerCase{"No", platform::mrNo, false},
                                           RoomAnswerCase{"Cancel", platform::mrCancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- catalogue properties ------------------------------------------------------------------

struct StaffCheckCase {
  const char* name;
  std::function<std::unique_ptr<ISolvikTest>()> make;
  std::int32_t firstVersion;
  bool criticalPrompt;  // the main window asks with the critical icon
};

class StaffCheckProperties : public ::testing::TestWithParam<StaffCheckCase> {};

TEST_P(StaffCheckProperties, VersionRangeAndRepairPrompt) {
  const StaffCheckCase& c = GetParam();
  const auto check = c.make();
  // Each check must be usable from its first version through 59 and refused just below it and at
  // 60.
  EXPECT_FALSE(check->UsableForDBVersion(c.firstVersion - 1));
  EXPECT_TRUE(check->UsableForDBVersion(c.firstVersion));
  EXPECT_TRUE(check->UsableForDBVersion(59));
  EXPECT_FALSE(check->UsableForDBVersion(60));
  EXPECT_FALSE(check->Description().empty());
  // Only checks that implement IRepairable have a prompt to check. Critical means the prompt
  // contains " KRITISCH".
  if (const auto* repairable = dynamic_cast<const IRepairable*>(check.get())) {
    EXPECT_EQ(repairable->GetRepairQuestionPrompt().find(" KRITISCH") != std::string::npos,
              c.criticalPrompt);
  }
}

// Returns a factory, so each parameterised run builds its own check.
template <typename T>
std::function<std::unique_ptr<ISolvikTest>()> Make() {
  return [] { return std::make_unique<T>(); };
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, StaffCheckProperties,
    ::testing::Values(
        StaffCheckCase{"BiggerMax", Make<clsTestPhysicianBiggerMax>(), 15, true},
        StaffCheckCase{"BiggerMaxTT", Make<clsTestPhysicianBiggerMaxTT>(), 15, true},
        StaffCheckCase{"BiggerMaxPrio2", Make<clsTestPhysicianBiggerMaxPrio2>(), 29, false},
        StaffCheckCase{"SmallerNull", Make<clsTestPhysicianSmallerNull>(), 15, false},
        StaffCheckCase{"Timetables", Make<clsTestPhysicianTimetables>(), 15, true},
        StaffCheckCase{"AssistantWrong", Make<clsTestAssistantWrong>(), 30, true},
        StaffCheckCase{"InvalidRooms", Make<clsTestInvalidRooms>(), 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace solvik3
