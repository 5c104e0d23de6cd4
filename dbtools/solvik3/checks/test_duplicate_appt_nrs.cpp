/*
 * Finds appointment numbers in termine that occur more than once, writes every row carrying such a
 * number to the log, and in repair mode deletes those rows. RunTest calls TheTest in report mode;
 * RunRepair calls it in delete mode and discards its result. TheTest first collects the repeats
 * from the sorted numbers, then queries each repeat for its rows, and only then runs any delete.
 */
#include "dbtools/solvik3/checks/test_duplicate_appt_nrs.h"

#include <optional>
#include <vector>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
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
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestDuplicateApptNrs::RunTest() { return TheTest(false); }

void clsTestDuplicateApptNrs::RunRepair() { TheTest(true); }

std::string clsTestDuplicateApptNrs::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist EXTREM KRITISCH. Sämtliche duplizierten Terminnummern werden "
         "gelöscht. ";
}

std::int32_t clsTestDuplicateApptNrs::TheTest(bool blRepair) {
  try {
    // A number that occurs k times stands k - 1 times in the list.
    std::vector<std::int32_t> duplicates;
    {
      // Sorting by nr puts equal numbers side by side, so comparing with the previous row alone
      // finds every repeat: 3,5,5,5,7 gives duplicates {5,5}.
      auto rs = env_->cn->OpenRecordset("SELECT nr FROM termine ORDER BY nr");
      // Empty before the first row, so the first number is never counted as a repeat.
      std::optional<std::int32_t> previous;
      for (; !rs->IsEOF(); rs->MoveNext()) {
        const std::int32_t nr = (*rs)["nr"].ToLong();
        if (previous && *previous == nr) duplicates.push_back(nr);
        previous = nr;
      }
      rs->Close();
    }

    std::string listing;
    // A number listed twice is queried twice, so its rows appear twice in the listing: three rows
    // with nr 5 give six lines.
    for (const std::int32_t nr : duplicates) {
      // The DoEvents hook is optional and is only called when one is set.
      if (env_->DoEvents) env_->DoEvents();
      auto rs = env_->cn->OpenRecordset(
          "SELECT nr,datum,leistungsnr,behandler,patientnr,patientname "
          "FROM termine "
          "WHERE nr=" +
          std::to_string(nr));
      for (; !rs->IsEOF(); rs->MoveNext()) {
        // The date is read once and passed both as stored and through DateOfDay.
        const Variant datum = NzValue((*rs)["datum"], 0);
        listing += "         ";
        listing +=
            FillPlaceholders("nr=[*]; datum=[*] ([*]); leistungsnr=[*]; behandler=[*]; pat=[*] [*]",
                             {NzValue((*rs)["nr"], 0), datum, appointment::DateOfDay(datum),
                              NzValue((*rs)["leistungsnr"], 0), NzValue((*rs)["behandler"], 0),
                              NzValue((*rs)["patientnr"], 0), NzText((*rs)["patientname"])});
        listing += appointment::kLineBreak;
      }
      rs->Close();
    }

    // Every row with a listed number is deleted, the first one included; a number listed twice
    // gets a second delete that matches nothing.
    if (blRepair) {
      for (const std::int32_t nr : duplicates) {
        if (env_->DoEvents) env_->DoEvents();
        env_->cn->Execute("DELETE FROM termine WHERE nr=" + std::to_string(nr));
      }
      // The repair path returns trOk without logging the count or the listing.
      return trOk;
    }
    if (duplicates.empty()) return trOk;
    // The count is of list entries, so nr 5 stored three times reports 2.
    env_->Log(std::to_string(duplicates.size()) + " doppelte Terminnummern gefunden");
    env_->Log(listing);
    return trSevere;
  } catch (...) {
    errmgr::ErrorIn("clsTestDuplicateApptNrs.TheTest", {},
                    errmgr::errReraise | errmgr::errMarkHandled);
  }
  return trError;  // not reached: ErrorIn passes the error on
}

}  // namespace solvik3
