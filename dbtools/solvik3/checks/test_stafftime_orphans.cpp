/*
 * Finds bdeperson rows whose id has no matching row in person, logs each such id, and in repair
 * mode runs the stafftime delete statements for each one. RunTest and RunRepair both go through
 * TheTest. The rating is trSevere whenever orphans were found, even on the repair path, and trOk
 * otherwise.
 */
#include "dbtools/solvik3/checks/test_stafftime_orphans.h"

#include <vector>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/stafftime_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStafftimeOrphans::Name() const { return "Stafftime: Verwaiste Einträge"; }

std::string clsTestStafftimeOrphans::Description() const {
  return std::string("MB#1924. Es kann in KV38-Datenbanken ") +
         "den Fall geben, dass Personen gelöscht" + "wurden, deren Stafftime-Daten aber noch " +
         "da sind, was in KV38 zu schweren " + "Folgeproblemen (MB#1493, MB#2529) führt. " +
         "Dieser Test ist nur ab KV38-DB (DBVersion 32) anwendbar.";
}

bool clsTestStafftimeOrphans::UsableForDBVersion(std::int32_t nDBVersion) const {
  // Both bounds are inclusive: versions 32 through 35 are accepted, 36 is not.
  return nDBVersion >= 32 && nDBVersion <= 35;
}

std::int32_t clsTestStafftimeOrphans::RunTest() { return TheTest(false); }

void clsTestStafftimeOrphans::RunRepair() { TheTest(true); }

std::string clsTestStafftimeOrphans::GetRepairQuestionPrompt() const {
  return std::string("Die Reparatur ist unkritisch. Es werden lediglich BDE-Personendaten ") +
         "gelöscht von Personen, die ebenfalls bereits gelöscht sind. Es sind keine "
         "Seiteneffekte zu erwarten. ";
}

std::int32_t clsTestStafftimeOrphans::TheTest(bool blRepair) {
  try {
    // Example: bdeperson ids 3 and 8, with only 3 present in person, yield a single pid 8.
    const std::string sql = std::string("SELECT b.id AS pid ") + "FROM bdeperson b " +
                            "WHERE NOT EXISTS" + "  (SELECT id FROM person WHERE id=b.id)";
    std::vector<std::int32_t> ids;
    auto rs = env_->cn->OpenRecordset(sql);
    while (!rs->IsEOF()) {
      ids.push_back((*rs)["pid"].ToLong());
      rs->MoveNext();
    }
    // All ids are collected and the recordset is closed before any statement runs, so no delete
    // touches bdeperson while it is still being read.
    rs->Close();

    for (std::int32_t id : ids) {
      env_->Log(StringTools::FillPlaceholders(
          "PersonID #[*] exists in BDEPerson, but not (anymore) in PERSON.", {id}));
    }
    if (blRepair) {
      // bdetransaction belongs to the closings repair only; this repair never touches it.
      for (std::int32_t id : ids) {
        // Statements run in the order PersonDeleteStatements returns them, one id at a time.
        for (const std::string& statement : stafftime::PersonDeleteStatements(id, false)) {
          env_->cn->Execute(statement);
        }
      }
    }
    return ids.empty() ? trOk : trSevere;
  } catch (...) {
    errmgr::ErrorIn("clsTestStafftimeOrphans.TheTest", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
  return trOk;  // not reached: ErrorIn rethrows
}

}  // namespace solvik3
