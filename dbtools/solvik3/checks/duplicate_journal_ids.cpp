/*
 * Finds ids that occur more than once in the journal table and lists each matching row with nine
 * columns. It follows the appointment check: server::RepeatedNumbers yields the list, one query
 * per list entry collects the rows, and the result is either logged as trSevere or, in repair
 * mode, deleted by id and reported as trOk. NULL columns are shown as 0, the date as a date value,
 * and a NULL time as empty text.
 */
#include "dbtools/solvik3/checks/duplicate_journal_ids.h"

#include <optional>
#include <string>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestDuplicateJournalIDs::Name() const {
  return "Doppelte Journal-ID's/Schlüsselverletzung";
}

std::string clsTestDuplicateJournalIDs::Description() const {
  return "Durch Reparaturen mit AAR/Kernel Recovery können die Schlüssel und "
         "Indizes gelöscht werden. Nachfolgende Terminänderungen führen dann evtl. zu "
         "duplizierten "
         "Journal-ID's. Nach Reparatur unbedingt erneuten Test durchführen!";
}

bool clsTestDuplicateJournalIDs::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestDuplicateJournalIDs::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist EXTREM KRITISCH. Sämtliche duplizierten Journal-ID's werden "
         "gelöscht. ";
}

std::int32_t clsTestDuplicateJournalIDs::TheTest(bool blRepair) {
  try {
    // An id that occurs k times stands k - 1 times in the list.
    // The check was written with "SELECT * FROM journal ORDER BY id"; it reads nothing but the
    // id, and sorting the ids alone keeps the engine's sort small.
    const std::vector<std::int32_t> duplicates =
        server::RepeatedNumbers(*env_->cn, "journal", "id");

    // The default for NULL columns. A row that carries only its id lists 0 for every other column
    // and 30.12.1899 as its date.
    const runtime::Variant zero(0);
    std::string listing;
    for (std::int32_t id : duplicates) {
      // SELECT * because the listing reads nine columns; the WHERE on id also means row["id"]
      // below is never NULL.
      auto rows = env_->cn->OpenRecordset(std::string("SELECT * "
                                                      "FROM journal "
                                                      "WHERE id=") +
                                          std::to_string(id));
      // Here the yield runs after the query opens, while in repair it runs before each delete;
      // either way there is one call per list entry.
      if (env_->DoEvents) env_->DoEvents();
      for (const db::Recordset& row : Rows(rows)) {
        listing += "         ";
        listing += StringTools::FillPlaceholders(
            "id=[*]; actype=[*]; ref1=[*]; ref2=[*]; unamelist=[*]; stname=[*]; addtext=[*]; "
            "datum=[*]; uhrzeit=[*]",
            {row["id"], StringTools::NzValue(row["actype"], zero),
             StringTools::NzValue(row["ref1"], zero), StringTools::NzValue(row["ref2"], zero),
             StringTools::NzValue(row["unamelist"], zero),
             StringTools::NzValue(row["stname"], zero), StringTools::NzValue(row["addtext"], zero),
             runtime::Variant::Date(StringTools::NzValue(row["datum"], zero).ToDouble()),
             StringTools::NzText(row["uhrzeit"], "")});
        listing += kLineBreak;
      }
    }

    if (blRepair) {
      for (std::int32_t id : duplicates) {
        if (env_->DoEvents) env_->DoEvents();
        // Removes every row with the id. A second list entry for the same id then deletes nothing.
        env_->cn->Execute("DELETE FROM journal WHERE id=" + std::to_string(id));
      }
      return trOk;
    }
    if (duplicates.empty()) return trOk;
    // The count is the number of list entries, so three rows with id 4 report 2.
    env_->Log(std::to_string(duplicates.size()) + " doppelte Journal-ID's gefunden");
    env_->Log(listing);
    return trSevere;
  } catch (...) {
    PassOn("clsTestDuplicateJournalIDs.TheTest");
  }
}

}  // namespace solvik3
