/*
 * Finds appointments whose room index lies above the last valid index, which comes from the number
 * of rows in the room table. Service numbers from 600000 on are left out. The check lists the rows
 * in the report and rates any find as severe. The repair counts the same rows, asks the user,
 * deletes them only on Yes and shows the number deleted in a message box.
 */
#include "dbtools/solvik3/checks/invalid_rooms.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"
#include "platform/dialogs.h"

namespace solvik3 {

namespace {

using StringTools::FillPlaceholders;
using StringTools::NzValue;

// With m rooms the valid room indexes are 0 to m - 1.
std::int32_t LastRoom(db::Connection& cn) {
  // COUNT always yields a row: two rooms give 1, and an empty room table gives -1, so every index
  // from 0 up is then above the last.
  return staff::SingleNumber(cn, "SELECT COUNT(id) AS zahl FROM raum", 0) - 1;
}

// Entries from service number 600000 on carry no room index.
constexpr const char* kInvalidRows = "FROM termine WHERE zimmer>[*] AND leistungsnr<600000";

}  // namespace

std::string clsTestInvalidRooms::Name() const { return "Zimmer < 0 oder > MAX"; }

std::string clsTestInvalidRooms::Description() const {
  return "Prüft, ob in den Terminen Raumindexe "
         "außerhalb der zulässigen Indexe "
         "0..(AnzahlRaeume-1) verwendet werden";
}

bool clsTestInvalidRooms::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestInvalidRooms::RunTest() { return TheTest(); }

std::int32_t clsTestInvalidRooms::TheTest() {
  try {
    // ListRows logs the count and one line per row, and returns the count. Every field goes
    // through NzValue, so Null shows as the text NULL.
    const std::int64_t found = staff::ListRows(
        *env_, FillPlaceholders(std::string("SELECT * ") + kInvalidRows, {LastRoom(*env_->cn)}),
        [](const db::Recordset& rs) {
          return FillPlaceholders(
              "nr=[*];leistungsname=[*];datum=[*];datumstr=[*];patient=[*];behandler=[*];"
              "zimmer=[*]",
              {NzValue(rs["nr"], "NULL"), NzValue(rs["leistungsname"], "NULL"),
               NzValue(rs["datum"], "NULL"), staff::DateOfDay(rs["datum"], 1000),
               NzValue(rs["patientname"], "NULL"), NzValue(rs["behandler"], "NULL"),
               NzValue(rs["zimmer"], "NULL")});
        });
    // Resets the report indent that the listing leaves behind; the test expects 0 afterwards.
    env_->IndentZero();
    return found == 0 ? trOk : trSevere;
  } catch (...) {
    PassOn("clsTestInvalidRooms.TheTest");
  }
}

// Asks once more, naming the number of appointments to go, and reports the result in a box of
// its own; the report gets nothing.
void clsTestInvalidRooms::RunRepair() {
  try {
    // Computed once, so the count shown to the user and the DELETE use the same bound.
    const std::int32_t lastRoom = LastRoom(*env_->cn);
    const std::int32_t affected = staff::SingleNumber(
        *env_->cn,
        FillPlaceholders(std::string("SELECT COUNT(nr) AS affected ") + kInvalidRows, {lastRoom}),
        0);
    const auto answer = env_->dialogs().MsgBox(
        FillPlaceholders("Es werden nun voraussichtlich [*] betroffene Termine gelöscht. Sind "
                         "Sie damit einverstanden?",
                         {affected}),
        platform::mbYesNoCancel | platform::mbCritical | platform::mbAnswerRequired,
        "Bestätigung zum Terminlöschen");
    // No and Cancel both leave the table untouched and show no second box.
    if (answer != platform::mrYes) return;
    // Execute returns the number of rows deleted, which can differ from the count asked about if
    // the table changed in between.
    const std::int64_t deleted =
        env_->cn->Execute(FillPlaceholders(std::string("DELETE ") + kInvalidRows, {lastRoom}));
    env_->dialogs().MsgBox(FillPlaceholders("Es wurden [*] Termine gelöscht.", {deleted}),
                           platform::mbOKOnly);
  } catch (...) {
    PassOn("clsTestInvalidRooms.IRepairable_RunRepair");
  }
}

std::string clsTestInvalidRooms::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist SEHR KRITISCH. Betroffene, problematische "
         "Termine werden unwiderruflich gelöscht. Bitte erstellen Sie unbedingt vorher eine "
         "Sicherheitskopie Ihrer Datenbank. Bitte führen Sie keine Reparatur OHNE "
         "Sicherheitskopie durch!";
}

}  // namespace solvik3
