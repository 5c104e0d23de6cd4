/*
 * Finds appointments whose practitioner index lies above the last practitioner, skipping service
 * numbers that carry no index, and repairs them by deleting or rewriting. TheTest builds the
 * select from staff::HighestPractitionerIndex and hands it to staff::ListRows, which writes the
 * count and one line per row. It returns trSevere when rows were found. With blRepair set it then
 * calls DoRepair, which reads the practitioner names, asks through a ChoiceDialog and runs one
 * DELETE or UPDATE.
 */
#include "dbtools/solvik3/checks/physician_bigger_max.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dbtools/common/choice_dialog.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

namespace {

using StringTools::FillPlaceholders;
using StringTools::NzValue;

// Entries from service number 600000 on, and 200011, carry no practitioner index.
constexpr const char* kSelectInvalid =
    "SELECT * FROM termine WHERE behandler>[*] AND leistungsnr<600000 AND leistungsnr<>200011";
// The delete and the update repeat the select's conditions, so a repair touches exactly the rows
// the check listed.
constexpr const char* kDeleteInvalid =
    "DELETE FROM termine WHERE behandler>[*] AND leistungsnr<600000 AND leistungsnr<>200011";
constexpr const char* kRewriteInvalid =
    "UPDATE termine SET behandler=[*] WHERE behandler>[*] AND leistungsnr<600000 AND "
    "leistungsnr<>200011";
constexpr const char* kRowLine =
    "nr=[*];leistungsname=[*];datum=[*];datumstr=[*];patient=[*];behandler=[*]";

// The choice offers deleting plus rewriting to at most this many practitioners.
constexpr std::size_t kMaxOfferedPractitioners = 8;

}  // namespace

std::string clsTestPhysicianBiggerMax::Name() const { return "Behandlerindex > MAX (Termine)"; }

std::string clsTestPhysicianBiggerMax::Description() const {
  return "Testet, ob in der DB Behandlerindexe/Verweise vorkommen, die > LastBehandler (MAX) "
         "sind. Dies kann zu Programmfehlern, speziell Fehler 9 ('Index außerhalb des gültigen "
         "Bereichs') führen.";
}

bool clsTestPhysicianBiggerMax::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

void clsTestPhysicianBiggerMax::RunRepair() {
  try {
    RepairableCheck::RunRepair();
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMax.IRepairable_RunRepair");
  }
}

std::string clsTestPhysicianBiggerMax::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist SEHR KRITISCH, da Termindaten verändert oder gelöscht werden. "
         "Termine mit ungültigen Behandlerangaben können wahlweise gelöscht oder auf einen "
         "existierenden Behandler "
         "umgeschrieben werden. Wir empfehlen letzteres zu tun, Sie können dies aber auch in "
         "Abhängikeit von den "
         "Reportdaten ggf. anders entscheiden.";
}

std::int32_t clsTestPhysicianBiggerMax::TheTest(bool blRepair) {
  try {
    const std::int32_t lastBehandler = staff::HighestPractitionerIndex(*env_->cn);
    const std::int64_t found = staff::ListRows(
        *env_, FillPlaceholders(kSelectInvalid, {lastBehandler}), [](const db::Recordset& rs) {
          return FillPlaceholders(
              kRowLine, {rs["nr"], NzValue(rs["leistungsname"], "NULL"),
                         NzValue(rs["datum"], "NULL"), staff::DateOfDay(rs["datum"], 1000),
                         NzValue(rs["patientname"], "NULL"), NzValue(rs["behandler"], "NULL")});
        });
    if (found == 0) return trOk;
    // DoRepair's log lines follow the listing at its indentation, which the tests show as a
    // two-space prefix.
    if (blRepair) DoRepair(found);
    return trSevere;
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMax.TheTest(blRepair)", {blRepair});
  }
}

void clsTestPhysicianBiggerMax::DoRepair(std::int64_t nCount) {
  try {
    // Practitioner index = position among the practitioners, which follows their ids.
    std::vector<std::string> names;
    {
      auto rs = env_->cn->OpenRecordset("SELECT * FROM person WHERE typ=0 ORDER BY id");
      // A NULL name makes the read fail, which the tests expect to end the repair with error 94.
      // This happens before any dialog is shown or anything is changed.
      for (const db::Recordset& row : Rows(rs)) names.push_back(row["Name"].ToString());
    }
    // Indexes run from 0 to names.size()-1. With no practitioners this is -1, so every row with
    // index 0 or above is invalid and only deleting is offered.
    const std::int32_t lastBehandler = static_cast<std::int32_t>(names.size()) - 1;

    ChoiceDialog dialog(env_->dialogs());
    dialog.Title = "Reparaturmodus wählen";
    dialog.Question = FillPlaceholders(
        "Es gibt [*] ungültige Termindatensätze. Wie möchten Sie damit umgehen?", {nCount});
    dialog.AddOption("Datensätze löschen");
    // Twelve practitioners give eight rewrite options, for indexes 0 to 7. The remaining
    // practitioners cannot be chosen.
    const std::size_t offered = std::min(names.size(), kMaxOfferedPractitioners);
    for (std::size_t i = 0; i < offered; ++i)
      dialog.AddOption("Umschreiben auf '" + names[i] + "'");

    // Show returns -1 when nothing was chosen. Otherwise options count from 1 in the order they
    // were added, so 1 is the delete.
    const int chosen = dialog.Show();
    if (chosen == -1) {
      env_->Log("Repair aborted by user, no changes done.");
      return;
    }
    std::string sql;
    if (chosen == 1) {
      env_->Log("Deleting all invalid appointment data");
      sql = FillPlaceholders(kDeleteInvalid, {lastBehandler});
    } else {
      // Option 2 is the first practitioner, so target is chosen minus 2. With three practitioners,
      // answer 4 rewrites to index 2.
      const std::int32_t target = chosen - 2;
      env_->Log("Rewriting all invalid appointment data to physician idx " +
                std::to_string(target));
      sql = FillPlaceholders(kRewriteInvalid, {target, lastBehandler});
    }
    env_->Log(sql);
    const std::int64_t affected = env_->cn->Execute(sql);
    env_->Log(std::to_string(affected) + " records affected.");
  } catch (...) {
    // nCount goes into the error report together with the procedure name.
    PassOn("clsTestPhysicianBiggerMax.DoRepair(nCount)", {nCount});
  }
}

}  // namespace solvik3
