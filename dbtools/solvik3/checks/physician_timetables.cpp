/*
 * Finds time definitions of kinds 0 to 2 whose practitioner index is negative or above the highest
 * index in use, with 999 exempt, and either lists or deletes them. Listing and deleting share one
 * FROM/WHERE tail, so a repair removes exactly the rows the check would report. The highest index
 * is read first and filled into that tail's placeholder.
 */
#include "dbtools/solvik3/checks/physician_timetables.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

namespace {

using StringTools::FillPlaceholders;
using StringTools::NzValue;

// beh_idx 999 is exempt; only the kinds 0, 1 and 2 (special and allowed times) are checked.
constexpr const char* kInvalidRows =
    "FROM zeitdef WHERE ((beh_idx>[*] AND beh_idx<>999) OR beh_idx<0) AND (typ IN (0,1,2))";

}  // namespace

std::string clsTestPhysicianTimetables::Name() const {
  return "Ungültige Behandler in Zeittabellen";
}

std::string clsTestPhysicianTimetables::Description() const {
  return "Behandler > MaxBehandler bei Sonderzeiten und erlaubten Zeiten";
}

bool clsTestPhysicianTimetables::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestPhysicianTimetables::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. Ungültige Einträge werden aus der "
         "Tabelle ZeitDef entfernt. Es kann dabei passieren, dass die verbleibenden, gültigen "
         "Einträge "
         "nicht mehr die ursprünglich beabsichtigte Logik der Zeitdefinitionen widerspiegeln. "
         "Seiteneffekte "
         "auf die Terminsuche sind denkbar. Es wäre am sichersten, die gesamten "
         "Zeitdefinitionen neu anzulegen.";
}

std::int32_t clsTestPhysicianTimetables::TheTest(bool blRepair) {
  try {
    const std::int32_t lastBehandler = staff::HighestPractitionerIndex(*env_->cn);
    // A repair deletes the rows and returns trOk without listing anything, so a repair run leaves
    // no report lines.
    if (blRepair) {
      env_->cn->Execute(FillPlaceholders(std::string("DELETE ") + kInvalidRows, {lastBehandler}));
      return trOk;
    }
    // Each listed row shows beh_idx, zgrp as la, wt, von and bis, with Null written as NULL; a
    // count of zero gives trOk and any other count gives trSevere.
    const std::int64_t found = staff::ListRows(
        *env_, FillPlaceholders(std::string("SELECT * ") + kInvalidRows, {lastBehandler}),
        [](const db::Recordset& rs) {
          return FillPlaceholders(
              "behandler=[*];la=[*];wt=[*];von=[*];bis=[*];",
              {NzValue(rs["beh_idx"], "NULL"), NzValue(rs["zgrp"], "NULL"),
               NzValue(rs["wt"], "NULL"), NzValue(rs["von"], "NULL"), NzValue(rs["bis"], "NULL")});
        });
    // Resets the report's indentation after the list; the tests expect it to be back at 0.
    env_->IndentZero();
    return found == 0 ? trOk : trSevere;
  } catch (...) {
    PassOn("clsTestPhysicianTimetables.TheTest(blRepair)", {blRepair});
  }
}

}  // namespace solvik3
