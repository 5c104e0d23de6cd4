/*
 * Finds bdeperson rows that have no matching person row and logs one line per such id. In repair
 * mode it also deletes each of those persons from every time-recording table except
 * bdetransaction.
 */
#include "dbtools/solvik3/checks/stafftime_orphans.h"

#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/stafftime_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestStafftimeOrphans::Name() const { return "Stafftime: Verwaiste Einträge"; }

std::string clsTestStafftimeOrphans::Description() const {
  return "MB#1924. Es kann in KV38-Datenbanken "
         "den Fall geben, dass Personen gelöscht"
         "wurden, deren Stafftime-Daten aber noch "
         "da sind, was in KV38 zu schweren "
         "Folgeproblemen (MB#1493, MB#2529) führt. "
         "Dieser Test ist nur ab KV38-DB (DBVersion 32) anwendbar.";
}

bool clsTestStafftimeOrphans::UsableForDBVersion(std::int32_t nDBVersion) const {
  // The version test expects 32 and 35 to pass and 31 and 36 to fail, so 36 lies outside this
  // range.
  return VersionInRange(nDBVersion, 32, 36);
}

// The prompt test expects this text to contain no " KRITISCH", unlike the closings prompt.
std::string clsTestStafftimeOrphans::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Es werden lediglich BDE-Personendaten "
         "gelöscht von Personen, die ebenfalls bereits gelöscht sind. Es sind keine "
         "Seiteneffekte zu erwarten. ";
}

std::int32_t clsTestStafftimeOrphans::TheTest(bool blRepair) {
  try {
    const std::string sql =
        "SELECT b.id AS pid "
        "FROM bdeperson b "
        "WHERE NOT EXISTS"
        "  (SELECT id FROM person WHERE id=b.id)";
    // All ids are read before any logging or deleting, so the deletes never run while the
    // recordset over bdeperson is still being read.
    std::vector<std::int32_t> ids;
    auto rs = env_->cn->OpenRecordset(sql);
    for (const db::Recordset& row : Rows(rs)) {
      ids.push_back(row["pid"].ToLong());
    }

    for (std::int32_t id : ids) {
      env_->Log(StringTools::FillPlaceholders(
          "PersonID #[*] exists in BDEPerson, but not (anymore) in PERSON.", {id}));
    }
    // The repair logs no statements, so the report holds only the finding lines.
    if (blRepair) {
      // bdetransaction belongs to the closings repair only; this repair never touches it.
      for (std::int32_t id : ids) {
        for (const std::string& statement : stafftime::PersonDeleteStatements(id, false)) {
          env_->cn->Execute(statement);
        }
      }
    }
    // trSevere is returned in repair mode too, because the level reflects what was found before
    // the deletes.
    return ids.empty() ? trOk : trSevere;
  } catch (...) {
    // Any exception, from the query or from a delete, goes to PassOn with this method's name.
    PassOn("clsTestStafftimeOrphans.TheTest");
  }
}

}  // namespace solvik3
