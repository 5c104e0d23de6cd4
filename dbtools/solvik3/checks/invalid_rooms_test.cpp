/*
 * Tests for the invalid room check: which rows it lists, that valid rooms give Ok, and that its
 * repair deletes only after a Yes in its own confirmation box. Answers come from a queued dialog
 * stub, which records each message box with its text, style and caption.
 */
#include "dbtools/solvik3/checks/invalid_rooms.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;
using platform::DialogCall;
using runtime::Variant;
using staff_test::AddAppointment;
using staff_test::AddRooms;
using staff_test::Appointments;
using testing::CheckHarness;

// The Null variant is used for the fields that row 5 leaves empty.
const Variant kNull = Variant::Null();

// Two rooms (indexes 0 and 1).
void AddRoomAppointments(dbgen::Fixture& db) {
  // With two rooms the last valid index is 1.
  AddRooms(db, 2);
  AddAppointment(db, {.nr = 1, .zimmer = 1});
  // Room 2 is above the last and is listed.
  AddAppointment(db, {.nr = 2, .zimmer = 2});
  // A negative room is not above the last, so it stays.
  AddAppointment(db, {.nr = 3, .zimmer = -1});
  // Excluded by its service number although room 2 is above the last.
  AddAppointment(db, {.nr = 4, .leistungsnr = 600000, .zimmer = 2});
  // Just below 600000 and so still checked; its Null fields exercise the NULL text and the
  // fallback date in the listing.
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
  // The check must leave the report indent at zero.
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

struct RoomAnswerCase {
  const char* name;
  platform::MsgBoxResult answer;
  bool deletes;
};

class InvalidRoomsRepair : public ::testing::TestWithParam<RoomAnswerCase> {};

// Runs once per answer. Only Yes may show the second box and delete rows 2 and 5. No and Cancel
// must leave the table exactly as before.
TEST_P(InvalidRoomsRepair, DeletesOnlyAfterItsOwnConfirmation) {
  const RoomAnswerCase& c = GetParam();
  CheckHarness h;
  AddRoomAppointments(h.db());
  const std::string before = Appointments(h.db());
  h.dialogs().QueueMsgBox(c.answer);
  clsTestInvalidRooms t;
  h.Repair(t);

  // Yes shows two boxes, the question and the result; any other answer shows only the question.
  ASSERT_EQ(h.dialogs().calls().size(), c.deletes ? 2u : 1u);
  const DialogCall& ask = h.dialogs().calls()[0];
  EXPECT_EQ(ask.kind, DialogCall::Kind::MsgBox);
  EXPECT_EQ(ask.text,
            "Es werden nun voraussichtlich 2 betroffene Termine gelöscht. Sind Sie damit "
            "einverstanden?");
  EXPECT_EQ(ask.style, platform::mbYesNoCancel | platform::mbCritical | platform::mbAnswerRequired);
  EXPECT_EQ(ask.caption, "Bestätigung zum Terminlöschen");
  if (c.deletes) {
    const DialogCall& done = h.dialogs().calls()[1];
    EXPECT_EQ(done.text, "Es wurden 2 Termine gelöscht.");
    EXPECT_EQ(done.style, platform::mbOKOnly);
    EXPECT_EQ(done.caption, "");
    // Appointments 2 and 5 are gone, and 1, 3 and 4 remain.
    EXPECT_EQ(Appointments(h.db()), "1:0:1,3:0:-1,4:0:2");
  } else {
    EXPECT_EQ(Appointments(h.db()), before);
  }
  // The repair reports through message boxes only, never to the report.
  EXPECT_TRUE(h.ReportLines().empty());
}

// The lambda names each instance after its answer, for example InvalidRoomsRepair/Yes.
INSTANTIATE_TEST_SUITE_P(Answers, InvalidRoomsRepair,
                         ::testing::Values(RoomAnswerCase{"Yes", platform::mrYes, true},
                                           RoomAnswerCase{"No", platform::mrNo, false},
                                           RoomAnswerCase{"Cancel", platform::mrCancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace solvik3
