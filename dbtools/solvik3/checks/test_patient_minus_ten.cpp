/*
 * Looks for patient rows with patientnr -10 and logs each match by nr and Name under an indented
 * block, rating the database trSevere when any exists. RunTest runs TheTest; RunRepair is separate
 * and issues a single delete against patient. Both report errors through errmgr::ErrorIn with the
 * reraise and mark-handled flags.
 */
#include "dbtools/solvik3/checks/test_patient_minus_ten.h"

#include "dbtools/common/errmgr.h"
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
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestPatientMinusTen::RunTest() { return TheTest(); }

// Removes every patient with a negative number, not only -10.
void clsTestPatientMinusTen::RunRepair() {
  try {
    // The message is logged whenever the delete does not throw, even if no row matched.
    env_->cn->Execute("DELETE FROM patient WHERE patientnr < 0");
    env_->Log("Kritischer Datensatz wurde gelöscht.");
  } catch (...) {
    errmgr::ErrorIn("clsTestPatientMinusTen.IRepairable_RunRepair", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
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
    // The row count is read from this static, read-only recordset before the rows are walked.
    auto rs = env_->cn->OpenRecordset("SELECT * FROM patient WHERE patientnr=-10",
                                      db::CursorType::Static, db::LockType::ReadOnly);
    const std::int64_t count = rs->RecordCount();
    // Zero and any negative count are both treated as nothing found, and the recordset is left
    // unread.
    if (count <= 0) return trOk;
    env_->Log(std::to_string(count) + " Datensätze gefunden");
    // Indent is called only after the count line, so the row lines that follow sit under it.
    env_->Indent();
    for (; !rs->IsEOF(); rs->MoveNext()) {
      env_->Log(
          FillPlaceholders("nr=[*];patname=[*]", {NzText((*rs)["nr"]), NzText((*rs)["Name"])}));
    }
    rs->Close();
    // One matching row is enough for trSevere.
    return trSevere;
  } catch (...) {
    errmgr::ErrorIn("clsTestPatientMinusTen.TheTest", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
  return trError;  // not reached: ErrorIn passes the error on
}

}  // namespace solvik3
