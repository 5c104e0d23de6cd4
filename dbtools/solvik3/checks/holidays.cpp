#include "dbtools/solvik3/checks/holidays.h"

#include <optional>
#include <string>
#include <utility>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {
namespace {

// The two families of day entries; within one family a person has at most one entry per day.
constexpr const char* kDayEntryKinds[] = {
    "WHERE leistungsnr IN (100000,100002,100003) ",
    "WHERE leistungsnr IN (600000,600002,600003) ",
};

}  // namespace

// Per person and day, the entry with the highest number comes first and stays; every later one
// of the same person and day is the surplus.
//
// As written, the engine serves the order from the appointments' day index and fetches every
// appointment row from it, in the order of that index, to find the few day entries among them.
// The file database reads the table in storage order instead and sorts only the day entries.
// Equal keys arrive from the day index in the order of its further columns (room, start,
// position), and the engine's sort keeps that order among rows it cannot tell apart; the
// further keys give it again, so the rows and their order stay the same.
const char* const clsTestHolidays::kOrderAsWritten = "ORDER BY datum, behandler, nr DESC";
const char* const clsTestHolidays::kOrderFileDatabase =
    "ORDER BY +datum, behandler, nr DESC, zimmer, von, _rowid_";

std::string clsTestHolidays::Sql(const char* where, bool fileDatabase) {
  return std::string("SELECT nr,datum,behandler,leistungsnr FROM termine ") + where +
         (fileDatabase ? kOrderFileDatabase : kOrderAsWritten);
}

std::string clsTestHolidays::Name() const { return "Mehrfachgezählte Urlaube/I/K-Tage"; }

std::string clsTestHolidays::Description() const {
  return "Wenn man im Dialog"
         "'Urlaubstage' mehrfach Urlaube übereinander "
         "einträgt oder U/I/K wechselweise überschreibt, "
         "ohne vorher den Gridbereich zu löschen, "
         "werden die Daten mehrfach zu demselben Datum "
         "in die DB eingetragen.";
}

bool clsTestHolidays::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::string clsTestHolidays::GetRepairQuestionPrompt() const {
  return std::string(
             "Die Reparatur ist unkritisch. Mehrfache Urlaubseinträge werden zu jeweils einem ") +
         "Eintrag zusammengelegt. Es sind keine Seiteneffekte zu befürchten. ";
}

std::int32_t clsTestHolidays::TheTest(bool blRepair) {
  try {
    std::int32_t count = 0;
    std::string listing;
    const bool fileDatabase = env_->cn->Target().IsFileDatabase();
    for (const char* where : kDayEntryKinds) {
      // The check reads forward; the repair deletes as it reads and so needs rows it can
      // change (only the day entries of this kind are held).
      const std::string sql = Sql(where, fileDatabase);
      auto rs = blRepair
                    ? env_->cn->OpenRecordset(sql, db::CursorType::Keyset, db::LockType::Optimistic)
                    : env_->cn->OpenForwardOnly(sql);
      std::optional<std::pair<std::int32_t, std::int32_t>> previous;
      for (db::Recordset& row : Rows(rs)) {
        const std::int32_t datum = row["datum"].ToLong();
        const std::int32_t behandler = row["behandler"].ToLong();
        if (previous && previous->first == datum && previous->second == behandler) {
          listing += kLineBreak;
          listing += StringTools::FillPlaceholders(
              "nr=[*]; datum=[*]; leistungsnr=[*]; behandler=[*];",
              {row["nr"], runtime::Variant::Date(datum), row["leistungsnr"], behandler});
          ++count;
          if (blRepair) row.Delete();
        }
        previous.emplace(datum, behandler);
      }
    }

    if (blRepair || count == 0) return trOk;
    env_->Log(std::to_string(count) + " doppelt gezählte Datensätz(e) gefunden");
    env_->Log(listing);
    return trWarning;
  } catch (...) {
    PassOn("clsTestHolidays.TheTest");
  }
}

}  // namespace solvik3
