/*
 * Checks the appointment table for numbers that occur more than once and lists every row that
 * carries such a number. TheTest gets the repeated numbers from server::RepeatedNumbers and opens
 * one query per list entry, so all rows of a repeated number are listed once for each entry.
 * Without repair it logs a count and the listing and returns trSevere, or trOk when nothing
 * repeats. With repair it deletes by number and returns trOk without logging anything. Errors go
 * to PassOn with the qualified method name.
 */
#include "dbtools/solvik3/checks/duplicate_appt_nrs.h"

#include <optional>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/checks/server_queries.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzText;
using StringTools::NzValue;

std::string clsTestDuplicateApptNrs::Name() const {
  return "Doppelte Terminnummern/Schlüsselverletzung";
}

std::string clsTestDuplicateApptNrs::Description() const {
  return "Durch Reparaturen mit AAR/Kernel Recovery können die Schlüssel und "
         "Indizes gelöscht werden. Nachfolgende Terminvergaben führen dann evtl. zu duplizierten "
         "Terminnummern. Nach Reparatur unbedingt erneuten Test durchführen!";
}

bool clsTestDuplicateApptNrs::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestDuplicateApptNrs::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist EXTREM KRITISCH. Sämtliche duplizierten Terminnummern werden "
         "gelöscht. ";
}

std::int32_t clsTestDuplicateApptNrs::TheTest(bool blRepair) {
  try {
    // A number that occurs k times stands k - 1 times in the list.
    const std::vector<std::int32_t> duplicates =
        server::RepeatedNumbers(*env_->cn, "termine", "nr");

    std::string listing;
    for (const std::int32_t nr : duplicates) {
      // DoEvents is optional and runs once per list entry before that entry's query, so three rows
      // with nr 5 give two calls.
      if (env_->DoEvents) env_->DoEvents();
      auto rs = env_->cn->OpenRecordset(
          "SELECT nr,datum,leistungsnr,behandler,patientnr,patientname "
          "FROM termine "
          "WHERE nr=" +
          std::to_string(nr));
      for (const db::Recordset& row : Rows(rs)) {
        // A NULL date becomes 0, and the test shows DateOfDay turns 0 into 30.12.1899; the same
        // value fills both date placeholders.
        const Variant datum = NzValue(row["datum"], 0);
        listing += "         ";
        listing +=
            FillPlaceholders("nr=[*]; datum=[*] ([*]); leistungsnr=[*]; behandler=[*]; pat=[*] [*]",
                             {NzValue(row["nr"], 0), datum, appointment::DateOfDay(datum),
                              NzValue(row["leistungsnr"], 0), NzValue(row["behandler"], 0),
                              NzValue(row["patientnr"], 0), NzText(row["patientname"])});
        listing += kLineBreak;
      }
    }

    // The listing has already been built at this point, but the repair path discards it and logs
    // nothing.
    if (blRepair) {
      for (const std::int32_t nr : duplicates) {
        if (env_->DoEvents) env_->DoEvents();
        // Each delete removes every row with the number, the first one included. A later list
        // entry for the same number finds nothing left to delete, so 3,5,5,5,8,8 leaves only nr 3.
        env_->cn->Execute("DELETE FROM termine WHERE nr=" + std::to_string(nr));
      }
      return trOk;
    }
    if (duplicates.empty()) return trOk;
    // The count is the number of list entries, not of distinct numbers, so nr 5 three times
    // reports 2.
    env_->Log(std::to_string(duplicates.size()) + " doppelte Terminnummern gefunden");
    env_->Log(listing);
    return trSevere;
  } catch (...) {
    PassOn("clsTestDuplicateApptNrs.TheTest");
  }
}

}  // namespace solvik3
