/*
 * Finds employee holiday entries whose practitioner is not a person of type 1. The check reads
 * five listed kinds, logs each find with its date and times and rates any find as severe. The
 * repair instead deletes every entry in the range 600000 to 600010 without such a person, logs the
 * count and returns Ok.
 */
#include "dbtools/solvik3/checks/orphan_holidays.h"

#include <string>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestOrphanHolidays::Name() const { return "Verwaiste Mitarbeiter-Urlaube"; }

std::string clsTestOrphanHolidays::Description() const {
  return "Testet auf verwaiste Mitarbeiter-Urlaubseinträge.";
}

bool clsTestOrphanHolidays::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestOrphanHolidays::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritsch. Es werden nur Urlaubseinträge gelöscht, welche ohnehin "
         "verwaist und daher irrelevant sind.";
}

// No handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestOrphanHolidays::TheTest(bool blRepair) {
  // The repair does not list rows; it only logs how many were deleted.
  if (blRepair) {
    // The repair covers the whole range of employee holiday kinds, wider than the check's list.
    const std::int64_t deleted = env_->cn->Execute(
        "DELETE FROM termine "
        "WHERE (leistungsnr BETWEEN 600000 AND 600010) "
        "AND NOT EXISTS("
        "SELECT id FROM person p "
        "WHERE termine.behandler=p.id AND p.typ=1)");
    env_->Log(StringTools::FillPlaceholders("Es wurden [*] verwaiste Datensätze entfernt",
                                            {runtime::Variant(deleted)}));
    return trOk;
  }

  std::int32_t count = 0;
  std::string listing;
  // A person of another type counts as missing here, as well as one that no longer exists.
  auto rs = env_->cn->OpenRecordset(
      "SELECT * FROM termine AS t "
      "WHERE leistungsnr IN (600000,600001,600002,600003,600004) "
      "AND NOT EXISTS ("
      "  SELECT id FROM person p "
      "  WHERE t.behandler = p.id AND p.typ=1)");
  for (const db::Recordset& row : Rows(rs)) {
    ++count;
    listing += kLineBreak;
    // A Null field prints as empty. A Null date is shown as day 0, which the test prints as
    // 30.12.1899.
    listing += StringTools::FillPlaceholders(
        "         nr=[*]; datum=[*] ([*]) leist=[*] beh=[*] von=[*], bis=[*] ",
        {StringTools::NzText(row["nr"], ""), StringTools::NzText(row["datum"], ""),
         runtime::Variant::Date(StringTools::NzValue(row["datum"], runtime::Variant(0)).ToDouble()),
         StringTools::NzText(row["leistungsnr"], ""), StringTools::NzText(row["behandler"], ""),
         StringTools::NzText(row["von"], ""), StringTools::NzText(row["bis"], "")});
  }
  // With no finds nothing is logged.
  if (count == 0) return trOk;
  env_->Log(StringTools::FillPlaceholders("[*] ungültige/verwaiste Einträge gefunden.", {count}));
  env_->Log(listing);
  return trSevere;
}

}  // namespace solvik3
