#include "dbtools/solvik3/checks/strange_appts.h"

#include <array>
#include <iterator>
#include <set>

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/appointment_common.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/text.h"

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

// When the table has every required column, the engine tests them for Null and hands over only
// the rows that fail, instead of every appointment for the row check to look at. The row check
// still sees each row handed over; a missing column is left to it, as it records that error.
std::string clsTestStrangeAppts::ReadStatement() {
  std::string sql = "SELECT * FROM termine WHERE leistungsnr<90000";
  auto probe = env_->cn->OpenForwardOnly(sql + " AND 1=0");
  std::string anyNull;
  for (const char* column : kRequiredColumns) {
    bool present = false;
    for (int f = 0; f < probe->FieldCount() && !present; ++f)
      present = runtime::EqualsIgnoreCase(probe->Fields(f).Name(), column);
    if (!present) return sql;
    anyNull += anyNull.empty() ? " AND (" : " OR ";
    anyNull += std::string(column) + " IS NULL";
  }
  probe->Close();
  return sql + anyNull + ")";
}

// No error handler of its own: an error reaches the caller unrecorded.
std::int32_t clsTestStrangeAppts::TheTest(bool blRepair) {
  std::int64_t count = 0;
  std::string listing;
  // The appointment numbers of the failing rows, for the repair; a failing row without a number
  // sets `nullNumber`, one whose number is no whole number sets `oddNumber`.
  std::set<std::int64_t> numbers;
  bool nullNumber = false;
  bool oddNumber = false;
  // The rows are read once, forward, one at a time; the repair deletes after the reading.
  auto rs = env_->cn->OpenForwardOnly(ReadStatement());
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
    if (!blRepair) continue;
    const Variant& nr = row["nr"];
    switch (nr.Type()) {
      case runtime::VarType::Null: nullNumber = true; break;
      case runtime::VarType::Byte:
      case runtime::VarType::Integer:
      case runtime::VarType::Long:
      case runtime::VarType::LongLong: numbers.insert(nr.ToLongLong()); break;
      default: oddNumber = true; break;
    }
  }

  if (blRepair) {
    DeleteFailingRows(numbers, nullNumber, oddNumber);
    return trOk;
  }
  if (count == 0) return trOk;
  env_->Log(FillPlaceholders("[*] ungültige/seltsame Termineinträge gefunden.", {count}));
  env_->Log(listing);
  return trSevere;
}

// Reads again just the rows that carry the numbers of failing rows and deletes those that fail,
// each by itself (also among exact copies). A number that is no whole number cannot be named in
// a statement, so then every appointment is read again.
void clsTestStrangeAppts::DeleteFailingRows(const std::set<std::int64_t>& numbers, bool nullNumber,
                                            bool oddNumber) {
  auto deleteFailing = [this](const std::string& condition) {
    auto rs = env_->cn->OpenRecordset("SELECT * FROM termine WHERE leistungsnr<90000" + condition,
                                      db::CursorType::Keyset, db::LockType::Optimistic);
    // Deleting the last row left makes the recordset EOF at once; moving on then is an error.
    while (!rs->IsEOF()) {
      if (!pCheckAppt(*rs)) rs->Delete();
      if (rs->IsEOF()) break;
      rs->MoveNext();
    }
    rs->Close();
  };
  if (oddNumber) {
    deleteFailing("");
    return;
  }
  if (nullNumber) deleteFailing(" AND nr IS NULL");
  constexpr std::size_t kBatch = 500;
  std::string list;
  std::size_t inList = 0;
  for (auto it = numbers.begin(); it != numbers.end(); ++it) {
    if (inList > 0) list += ',';
    list += std::to_string(*it);
    if (++inList == kBatch || std::next(it) == numbers.end()) {
      deleteFailing(" AND nr IN (" + list + ")");
      list.clear();
      inList = 0;
    }
  }
}

}  // namespace solvik3
