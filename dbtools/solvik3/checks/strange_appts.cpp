#include "dbtools/solvik3/checks/strange_appts.h"

#include <array>

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzText;
using StringTools::NzValue;

namespace {

// Columns an appointment must carry; a NULL in any of them makes the entry unusable.
constexpr std::array<const char*, 17> kRequiredColumns{
    "datum",         "leistungsnr",    "leistungsname", "behandler", "zimmer", "patientnr",
    "patientname",   "patientvorname", "von",           "bis",       "typ",    "gruppe",
    "anzahltermine", "struktur",       "prio1",         "prio2",     "prio3"};

}  // namespace

std::string clsTestStrangeAppts::Name() const { return "Termine mit ungültigen/seltsamen Daten"; }

std::string clsTestStrangeAppts::Description() const {
  return "Testet auf Termineinträge mit ungültigen oder seltsamen Daten. "
         "Z.B. NULLs in logischen Pflichtfeldern oder widersprüchliche Angaben. ";
}

bool clsTestStrangeAppts::UsableForDBVersion(std::int32_t nDBVersion) const {
  return VersionInRange(nDBVersion, 30, 60);
}

std::string clsTestStrangeAppts::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. Fehlerhafte Termine werden gelöscht, wahrscheinlich wären "
         "sie ohnehin unbrauchbar, aber das sollte man vorher manuell kontrollieren.";
}

bool clsTestStrangeAppts::pCheckAppt(const db::Recordset& rs) {
  try {
    const Variant& leistungsnr = rs["leistungsnr"];
    if (!leistungsnr.IsNull() && leistungsnr.ToDouble() >= 90000) return true;
    for (const char* column : kRequiredColumns) {
      if (rs[column].IsNull()) return false;
    }
    return true;
  } catch (...) {
    PassOn("clsTestStrangeAppts.pCheckAppt");
  }
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestStrangeAppts::TheTest(bool blRepair) {
  std::int64_t count = 0;
  std::string listing;
  auto rs = env_->cn->OpenRecordset(
      "SELECT * "
      "FROM termine "
      "WHERE leistungsnr<90000",
      db::CursorType::Keyset, db::LockType::Optimistic);
  for (db::Recordset& row : Rows(rs)) {
    if (pCheckAppt(row)) continue;
    const Variant& datum = row["datum"];
    ++count;
    listing += kLineBreak;
    listing += FillPlaceholders(
        "         nr=[*]; datum=[*] ([*]) leist=[*] beh=[*] zimmer=[*], von=[*], bis=[*]; "
        "'[*] [*]'",
        {NzText(row["nr"]), NzText(datum), appointment::DateOfDay(NzValue(datum, 0)),
         NzText(row["leistungsnr"]), NzText(row["behandler"]), NzText(row["zimmer"]),
         NzText(row["von"]), NzText(row["bis"]), NzText(row["patientvorname"]),
         NzText(row["patientname"])});
    if (blRepair) row.Delete();
  }

  if (blRepair || count == 0) return trOk;
  env_->Log(FillPlaceholders("[*] ungültige/seltsame Termineinträge gefunden.", {count}));
  env_->Log(listing);
  return trSevere;
}

}  // namespace solvik3
