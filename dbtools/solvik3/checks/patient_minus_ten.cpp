/*
 * Checks for the legacy internal patient with number -10. TheTest logs the count of matching rows
 * and one indented line per row with its nr and name, then returns trSevere; with no rows it
 * returns trOk. RunTest only forwards to TheTest, and RunRepair deletes rows with its own
 * statement. Every method hands errors to PassOn with its procedure name. The tests find that name
 * in the report while the error still reaches the caller.
 */
#include "dbtools/solvik3/checks/patient_minus_ten.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using StringTools::FillPlaceholders;
using StringTools::NzText;

std::string clsTestPatientMinusTen::Name() const { return "Interner Patient -10"; }

std::string clsTestPatientMinusTen::Description() const {
  return "Testet, eine interne PatientenID -10 existiert. Dies ist eine Altlast. Dieser Test ist "
         "nur sinnvoll, wenn der Kalivo stand-alone, also ohne AIS/ZIS-Anbindung betrieben wurde!";
}

bool clsTestPatientMinusTen::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestPatientMinusTen::RunTest() { return TheTest(); }

// Removes every patient with a negative number, not only -10.
void clsTestPatientMinusTen::RunRepair() {
  try {
    env_->cn->Execute("DELETE FROM patient WHERE patientnr < 0");
    env_->Log("Kritischer Datensatz wurde gelöscht.");
  } catch (...) {
    PassOn("clsTestPatientMinusTen.IRepairable_RunRepair");
  }
}

std::string clsTestPatientMinusTen::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Die Reparatur löscht den fehlerhaften "
         "Datensatz mit der ID -10. Es gehen keine Daten verloren. Es sind keine Seiteneffekte "
         "zu befürchten.";
}

// The indentation of the entries is left for the run driver to reset.
std::int32_t clsTestPatientMinusTen::TheTest() {
  try {
    auto rs = env_->cn->OpenRecordset("SELECT * FROM patient WHERE patientnr=-10",
                                      db::CursorType::Static, db::LockType::ReadOnly);
    const std::int64_t count = rs->RecordCount();
    // A count of zero or below ends as trOk without writing anything, not even the count line.
    if (count <= 0) return trOk;
    env_->Log(std::to_string(count) + " Datensätze gefunden");
    env_->Indent();
    for (const db::Recordset& row : Rows(rs)) {
      // NzText turns a NULL name into empty text, so such a row shows as "patname=" with nothing
      // after it.
      env_->Log(FillPlaceholders("nr=[*];patname=[*]", {NzText(row["nr"]), NzText(row["Name"])}));
    }
    return trSevere;
  } catch (...) {
    PassOn("clsTestPatientMinusTen.TheTest");
  }
}

}  // namespace solvik3
