/*
 * Flags services whose assistant number lies outside 0 to the count of practitioners (person rows
 * with typ 0) and lists each one. The repair sets the assistant of every service to 0. Errors in
 * the test or the repair are passed on under the method's name.
 */
#include "dbtools/solvik3/checks/assistant_wrong.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using StringTools::FillPlaceholders;
using StringTools::NzValue;

std::string clsTestAssistantWrong::Name() const { return "Ungültige Assistenzeinträge"; }

std::string clsTestAssistantWrong::Description() const {
  return "Testet auf ungültige Assistenzeinträge bei den Leistungsarten.";
}

bool clsTestAssistantWrong::UsableForDBVersion(std::int32_t nDBVersion) const {
  return VersionInRange(nDBVersion, 30, 60);
}

std::int32_t clsTestAssistantWrong::RunTest() { return TheTest(); }

std::int32_t clsTestAssistantWrong::TheTest() {
  try {
    // 0 means "no assistant", so with n practitioners the valid entries are 0 to n.
    const std::int32_t practitioners =
        staff::SingleNumber(*env_->cn, "SELECT COUNT(*) AS anz FROM person WHERE typ=0", 0);
    // With three practitioners the query becomes assistent<0 OR assistent>3, so 4 and -1 are
    // listed; a NULL assistent matches neither comparison and is not listed.
    const std::int64_t found = staff::ListRows(
        *env_,
        std::string("SELECT leistungsnr,leistungsname,assistent "
                    "FROM leistung WHERE assistent<0 OR assistent>") +
            std::to_string(practitioners),
        [](const db::Recordset& rs) {
          return FillPlaceholders(
              "leistungsnr=[*];leistungsname='[*]';assistent=[*]",
              {rs["leistungsnr"], NzValue(rs["leistungsname"], ""), NzValue(rs["assistent"], "")});
        });
    // found is the number of rows ListRows listed; any at all is severe.
    return found == 0 ? trOk : trSevere;
  } catch (...) {
    PassOn("clsTestAssistantWrong.TheTest");
  }
}

// Resets every service, not only the listed ones: the prompt tells the practice so.
void clsTestAssistantWrong::RunRepair() {
  try {
    // NULL assistants become 0 here as well, as the repair test shows.
    env_->cn->Execute("UPDATE leistung SET assistent=0");
    env_->Log("Alle Einträge Leistung.Assistent wurden zurückgesetzt auf 0='--'");
  } catch (...) {
    PassOn("clsTestAssistantWrong.IRepairable_RunRepair");
  }
}

std::string clsTestAssistantWrong::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH, weil verlustbehaftet. "
         "In der Leistungstabelle wird die Angabe des Assistenten für ALLE Leistungen "
         "zurückgesetzt. "
         "Die Praxis muss daher im Anschluss sämtliche Leistungen nochmals kontrollieren bzw. "
         "korrigieren. "
         "Es ist leider nicht möglich, die Daten im ursprünglich korekten Zustand "
         "wiederherzustellen.";
}

}  // namespace solvik3
