/*
 * Lists prio2 rows whose practitioner index lies above the one given by
 * staff::HighestPractitionerIndex. The repair deletes them together with negative indexes. TheTest
 * writes the rows through staff::ListRows, then resets the indentation itself, so nothing stays
 * indented after it. RunRepair works on its own without listing, and every method hands errors to
 * PassOn with its procedure name.
 */
#include "dbtools/solvik3/checks/physician_bigger_max_prio2.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/staff_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using StringTools::FillPlaceholders;
using StringTools::NzValue;

std::string clsTestPhysicianBiggerMaxPrio2::Name() const { return "Behandlerindex > MAX (Prio2)"; }

std::string clsTestPhysicianBiggerMaxPrio2::Description() const {
  return "Testet den Fall: Behandler > Max in der Tabelle PRIO2. Dieser Test ist erst ab KV 3.4.0 "
         "(DBVersion 29) anwendbar, da es die Prio2-Tabelle erst seitdem gibt.";
}

// The table prio2 exists from database version 29 on.
bool clsTestPhysicianBiggerMaxPrio2::UsableForDBVersion(std::int32_t nDBVersion) const {
  return VersionInRange(nDBVersion, 29, 60);
}

std::int32_t clsTestPhysicianBiggerMaxPrio2::RunTest() { return TheTest(); }

std::int32_t clsTestPhysicianBiggerMaxPrio2::TheTest() {
  try {
    // With three practitioners the highest index is 2. Rows -1, 0, 2 and 3 then give one listed
    // row, index 3.
    const std::int64_t found = staff::ListRows(
        *env_,
        FillPlaceholders("SELECT * FROM prio2 WHERE beh_idx>[*]",
                         {staff::HighestPractitionerIndex(*env_->cn)}),
        [](const db::Recordset& rs) {
          return FillPlaceholders("beh_idx=[*];prio='[*]'",
                                  {NzValue(rs["beh_idx"], "NULL"), NzValue(rs["prios"], "NULL")});
        });
    // The indentation is reset whether or not rows were found.
    env_->IndentZero();
    return found == 0 ? trOk : trSevere;
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMaxPrio2.TheTest");
  }
}

// Also removes negative indexes, which the check does not list: they are invalid as well.
void clsTestPhysicianBiggerMaxPrio2::RunRepair() {
  try {
    // RunRepair does not call TheTest, so it reads the bound itself. With the example rows, -1 and
    // 3 are deleted while 0 and 2 stay.
    const std::int32_t lastBehandler = staff::HighestPractitionerIndex(*env_->cn);
    env_->cn->Execute("DELETE FROM prio2 WHERE beh_idx<0 OR beh_idx>" +
                      std::to_string(lastBehandler));
    env_->Log("Kritischer Datensatz wurde gelöscht.");
  } catch (...) {
    PassOn("clsTestPhysicianBiggerMaxPrio2.IRepairable_RunRepair");
  }
}

std::string clsTestPhysicianBiggerMaxPrio2::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Ungültige Einträge werden aus "
         "der PRIO2-Tabelle entfernt. Da die Entstehung des Problems unklar ist, kann es "
         "allerdings sein, "
         "dass die Einträge allerdings alle nicht mehr zu den korrekten Behandlern gehören. Die "
         "Praxis "
         "sollte diese Einstellungen daher manuell überprüfen.";
}

}  // namespace solvik3
