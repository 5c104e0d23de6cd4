/*
 * Finds service durations in leistungzeit whose practitioner index lies above the last one, and
 * repairs them by deleting. The local LastBehandler gives that index as the number of typ 0
 * persons minus 1. TheTest lists matching rows ordered by service through staff::ListRows; with
 * blRepair set it then calls DoRepair. DoRepair computes the bound again and logs the DELETE with
 * its affected count. Negative indexes are neither listed nor deleted here.
 */
#include "dbtools/solvik3/checks/physician_bigger_max_tt.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

namespace {

using StringTools::FillPlaceholders;

// The durations check counts the practitioners with its own statement.
std::int32_t LastBehandler(db::Connection& cn) {
  // With no practitioners the count is 0 and the bound -1, so every index of 0 or more counts as
  // invalid.
  return staff::SingleNumber(cn, "SELECT COUNT(*) AS cnt FROM person WHERE typ=0", 0) - 1;
}

}  // namespace

std::string clsTestPhysicianBiggerMaxTT::Name() const {
  return "Behandlerindex > MAX (Leistungszeiten)";
}

std::string clsTestPhysicianBiggerMaxTT::Description() const {
  return "Testet, ob in der DB Behandlerindexe/Verweise vorkommen, die > LastBehandler (MAX) "
         "sind. Dies kann zu Programmfehlern, speziell Fehler 9 ('Index außerhalb des gültigen "
         "Bereichs') führen.";
}

bool clsTestPhysicianBiggerMaxTT::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

void clsTestPhysicianBiggerMaxTT::RunRepair() {
  try {
    RepairableCheck::RunRepair();
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMaxTT.IRepairable_RunRepair");
  }
}

std::string clsTestPhysicianBiggerMaxTT::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. Es werden zwar nur Datensätze mit ungültigen "
         "Daten gelöscht. Allerdings signalisiert dieser Test im Problemfall, dass die "
         "Konfiguration  "
         "defekt ist. Möglicherweise kann man 'schonendere' Fehlerbehebungen finden, bei denen "
         "ggf. "
         "ungültige Daten repariert werden könnten, z.B. durch manuelle SQL-Verschiebungen.";
}

std::int32_t clsTestPhysicianBiggerMaxTT::TheTest(bool blRepair) {
  try {
    const std::int64_t found = staff::ListRows(
        *env_,
        FillPlaceholders("SELECT * FROM leistungzeit WHERE behandler>[*] ORDER BY leistung",
                         {LastBehandler(*env_->cn)}),
        [](const db::Recordset& rs) {
          return FillPlaceholders("leistung=[*];behandler=[*]", {rs["leistung"], rs["behandler"]});
        });
    // Nothing found returns before DoRepair, so a repair run on valid data changes nothing.
    if (found == 0) return trOk;
    if (blRepair) DoRepair();
    return trSevere;
  } catch (...) {
    // blRepair goes into the error report together with the procedure name.
    PassOn("clsTestPhysicianBiggerMaxTT.TheTest(blRepair)", {blRepair});
  }
}

void clsTestPhysicianBiggerMaxTT::DoRepair() {
  try {
    const std::string sql = FillPlaceholders("DELETE FROM leistungzeit WHERE behandler>[*]",
                                             {LastBehandler(*env_->cn)});
    env_->Log(sql);
    const std::int64_t affected = env_->cn->Execute(sql);
    env_->Log(std::to_string(affected) + " records affected.");
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMaxTT.DoRepair");
  }
}

}  // namespace solvik3
