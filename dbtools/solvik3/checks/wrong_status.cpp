/*
 * Finds appointments in waiting status 'w' whose comment does not start with a time shaped like
 * hh:mm, lists them in one log entry and grades them severe. The repair sets those rows to status
 * 'o' and logs how many changed. Check and repair use the same condition, so the repair changes
 * the rows the check lists.
 */
#include "dbtools/solvik3/checks/wrong_status.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;
using StringTools::NzText;
using StringTools::NzValue;

namespace {

// A waiting appointment carries its registration time "hh:mm" at the start of the comment; a
// NULL comment matches neither way and is left alone.
constexpr const char* kWaitingWithoutTime = "status='w' AND NOT (komm LIKE '__:__%')";

}  // namespace

std::string clsTestWrongStatus::Name() const {
  return "Inkonsistente Wartestatuseinträge (MB#5401)";
}

std::string clsTestWrongStatus::Description() const {
  return "Prüft, ob z.B. ein Wartestatus w=wartend/angemeldet existiert, bei dem statt der "
         "Anmeldeuhrzeit ein Text wie 'OK' eingetragen ist, der nur für andere Status wie "
         "abgemeldet vorgesehen ist.";
}

bool clsTestWrongStatus::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::int32_t clsTestWrongStatus::RunTest() { return TheTest(); }

void clsTestWrongStatus::RunRepair() {
  try {
    const std::int64_t changed = env_->cn->Execute(
        std::string("UPDATE termine SET status='o' WHERE ") + kWaitingWithoutTime);
    env_->Log(FillPlaceholders("Es wurden [*] Termindatensätze korrigiert.", {changed}));
  } catch (...) {
    PassOn("clsTestWrongStatus.IRepairable_RunRepair");
  }
}

std::string clsTestWrongStatus::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Bekanntermaßen inkonsistente Statusangaben werden "
         "korrigiert. Maximaler Seiteneffekt wäre eine unerwartete Veränderung (abgemeldet statt "
         "angemeldet) der betroffenen Status.";
}

std::int32_t clsTestWrongStatus::TheTest() {
  try {
    bool found = false;
    std::string listing;
    // Read once, forward.
    auto rs = env_->cn->OpenForwardOnly(
        "SELECT * FROM termine WHERE (status='w') AND NOT (komm LIKE '__:__%')");
    for (const db::Recordset& row : Rows(rs)) {
      found = true;
      // Null fields print as 0 or as empty text: a Null day shows as day 0, and a Null first name
      // leaves the name starting with its separating blank.
      listing += FillPlaceholders(
          "nr=[*] datum=[yyyy-mm-dd] status='[*]' komm='[*]' zimmer=[*] beh=[*] patient='[*] [*]'",
          {NzValue(row["nr"], 0), appointment::DateOfDay(NzValue(row["datum"], 0)),
           NzText(row["Status"]), NzText(row["komm"]), NzText(row["zimmer"]),
           NzText(row["behandler"]), NzText(row["patientvorname"]), NzText(row["patientname"])});
      listing += kLineBreak;
      // Eleven blanks after each row indent the next row under the first one and leave a last line
      // of only blanks.
      listing += "           ";
    }
    // Written also when empty: the report then shows an empty entry for this check.
    env_->Log(listing);
    return found ? trSevere : trOk;
  } catch (...) {
    PassOn("clsTestWrongStatus.TheTest");
  }
}

}  // namespace solvik3
