/*
 * Finds appointments that lie wholly or partly outside the practice's frame time and can delete
 * them. TheTest reads anfang and ende from praxis and lists each matching termine row into one
 * text block. When repairing, it then removes rows with a DELETE built from the same condition.
 * Finally it logs a count line followed by the block; any error is handed to PassOn with the
 * procedure name.
 */
#include "dbtools/solvik3/checks/appt_out_of_range.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzText;
using StringTools::NzValue;

namespace {

// Appointments (and entries of kind 500000) that start or end outside the frame time
// [1:*] = anfang .. [2:*] = ende.
constexpr const char* kOutsideFrame =
    "(leistungsnr<90000 OR leistungsnr=500000) AND "
    "(von<[1:*] OR bis<[1:*] OR von>[2:*] OR bis>[2:*])";

}  // namespace

std::string clsTestApptOutOfRange::Name() const { return "Termine außerhalb der Rahmenzeit"; }

std::string clsTestApptOutOfRange::Description() const {
  return "Prüft, ob es Termineinträge gibt, die ganz oder teilweise "
         "außerhalb der aktuell eingestellten Rahmenzeit der DB liegen. Diese Termine "
         "könnten zu Fehlern (speziell Fehler 9) in einigen Bereichen des Programms führen.";
}

bool clsTestApptOutOfRange::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestApptOutOfRange::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. Es werden alle Termine "
         "außerhalb der aktuellen Rahmenzeit gelöscht. Sie sollten vorher auf jeden Fall "
         "die Liste der genannten Termine genau prüfen.";
}

std::int32_t clsTestApptOutOfRange::TheTest(bool blRepair) {
  try {
    std::int32_t anfang = 0;
    std::int32_t ende = 0;
    {
      // The current praxis row supplies anfang and ende, which fill [1:*] and [2:*] in both
      // statements.
      auto rs = env_->cn->OpenRecordset("SELECT anfang,ende FROM praxis ");
      anfang = rs->Fields("anfang").Value().ToLong();
      ende = rs->Fields("ende").Value().ToLong();
      rs->Close();
    }
    // The same frame values fill both the SELECT and the DELETE, so both use one condition.
    const std::vector<Variant> frame{anfang, ende};

    std::int64_t count = 0;
    std::string listing;
    // Read once, forward; the repair deletes with one statement after the reading.
    auto rs = env_->cn->OpenForwardOnly(
        FillPlaceholders(std::string("SELECT * FROM termine WHERE ") + kOutsideFrame, frame));
    for (const db::Recordset& row : Rows(rs)) {
      // Here a NULL datum counts as day 0, unlike the "1000" that AppointmentEntry uses.
      const Variant datum = NzValue(row["datum"], 0);
      ++count;
      // Each entry starts with a line break, so the block begins on a new line after the count
      // line.
      listing += kLineBreak;
      listing += FillPlaceholders(
          "         nr=[*]; datum=[*] ([*]) von=[*], bis=[*]; leistungsnr=[*]; behandler=[*]; "
          "pat=[*] '[*],[*]'",
          {row["nr"], datum, appointment::DateOfDay(datum), NzText(row["von"]), NzText(row["bis"]),
           NzValue(row["leistungsnr"], 0), NzValue(row["behandler"], 0),
           NzValue(row["patientnr"], 0), NzText(row["patientname"]),
           NzText(row["patientvorname"])});
    }

    // The DELETE runs only after reading is done and only if rows were found.
    if (blRepair && count > 0) {
      env_->cn->Execute(
          FillPlaceholders(std::string("DELETE FROM termine WHERE ") + kOutsideFrame, frame));
    }
    // Without rows nothing is logged and trOk is returned, in repair mode as well.
    if (count == 0) return trOk;
    env_->Log(
        FillPlaceholders("[*] Termin(e) außerhalb der Rahmenzeit (anfang=[*], ende=[*]) gefunden.",
                         {count, anfang, ende}));
    env_->Log(listing);
    // The result is trSevere even after a repair, because count holds the rows found before the
    // deletion.
    return trSevere;
  } catch (...) {
    PassOn("clsTestApptOutOfRange.TheTest");
  }
}

}  // namespace solvik3
