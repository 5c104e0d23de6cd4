#include "dbtools/solvik3/checks/double_performance_time.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "platform/dialogs.h"
#include "runtime/app_error.h"

namespace solvik3 {

using runtime::Variant;
using StringTools::FillPlaceholders;

namespace {

// What the rebuild keeps of one (leistung, behandler) pair: the first row's values.
struct Duration {
  std::int32_t leistung = 0;
  std::int32_t behandler = 0;
  std::string dauer;
  std::string struktur;
};

// The pairs of the table in the order of their first row, each with its first row's values.
// Errors (NULL in any of the four columns) end the reading before anything is changed.
std::vector<Duration> ReadFirstRowPerPair(db::Connection& cn) {
  std::vector<Duration> kept;
  std::unordered_map<std::string, std::size_t> byKey;  // "leistung.behandler" -> index in kept
  auto rs = cn.OpenRecordset("SELECT * FROM leistungzeit");
  for (const db::Recordset& row : Rows(rs)) {
    Duration d{row["leistung"].ToLong(), row["behandler"].ToLong(), row["dauer"].ToString(),
               row["struktur"].ToString()};
    const std::string key = std::to_string(d.leistung) + "." + std::to_string(d.behandler);
    if (byKey.emplace(key, kept.size()).second) kept.push_back(std::move(d));
  }
  return kept;
}

// The repair's own error box: the error number immediately followed by the error text.
void ShowError(platform::Dialogs& dialogs, const runtime::AppError& e) {
  dialogs.MsgBox(std::to_string(e.number) + e.description, platform::mbOKOnly);
}

}  // namespace

std::string clsTestDoublePerformanceTime::Name() const {
  return "Doppelte LeistungsZeit-Definitionen";
}

std::string clsTestDoublePerformanceTime::Description() const {
  return "Zeigt doppelte Tupel (leistung, behandler) in der Leistungszeit an. ";
}

bool clsTestDoublePerformanceTime::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestDoublePerformanceTime::RunTest() { return TheTest(); }

std::string clsTestDoublePerformanceTime::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. "
         "Die Tabelle LeistungZeit wird vollständig neu aufgebaut. "
         "Seiteneffekte sind nicht unwahrscheinlich. ";
}

std::int32_t clsTestDoublePerformanceTime::TheTest() {
  try {
    std::int64_t zahl = 0;
    {
      auto rs = env_->cn->OpenRecordset("SELECT COUNT(leistung) AS zahl FROM leistungzeit");
      zahl = rs->Fields("zahl").Value().ToLongLong();
      rs->Close();
    }
    if (zahl == 0) return trOk;

    std::int64_t distinctPairs = 0;
    {
      auto rs = env_->cn->OpenRecordset("SELECT DISTINCT leistung,behandler FROM leistungzeit",
                                        db::CursorType::Static, db::LockType::ReadOnly);
      distinctPairs = rs->RecordCount();
      rs->Close();
    }
    if (distinctPairs == zahl) return trOk;

    env_->Log(std::to_string(zahl - distinctPairs) +
              " doppelte (leistung,behandler)-Definitionen in LeistungZeit");
    env_->Indent();
    // Rows come sorted by pair: every row equal to its predecessor is a second or later row.
    auto rs = env_->cn->OpenRecordset(
        "SELECT leistungsname,leistung,behandler,struktur "
        "FROM leistungzeit LEFT OUTER JOIN leistung ON leistungzeit.leistung=leistung.leistungsnr "
        "ORDER BY leistung,behandler");
    std::int32_t previousLeistung = 0;
    std::int32_t previousBehandler = 0;
    for (const db::Recordset& row : Rows(rs)) {
      const std::int32_t leistung = row["leistung"].ToLong();
      const std::int32_t behandler = row["behandler"].ToLong();
      if (leistung == previousLeistung && behandler == previousBehandler) {
        env_->Log(FillPlaceholders(
            "leistungsnr=[*];leistungsname='[*]';behandler=[*];struktur=[*]",
            {row["leistung"], row["leistungsname"], row["behandler"], row["struktur"]}));
      }
      previousLeistung = leistung;
      previousBehandler = behandler;
    }
    return trSevere;
  } catch (...) {
    PassOn("clsTestDoublePerformanceTime.TheTest");
  }
}

// Rebuilds the table with the first row of each pair. Shows its own message box for an error
// and returns normally; what was done before the error stays done (no transaction).
void clsTestDoublePerformanceTime::RunRepair() {
  try {
    const std::vector<Duration> kept = ReadFirstRowPerPair(*env_->cn);
    try {
      env_->cn->Execute("DELETE FROM leistungzeit");
    } catch (const runtime::AppError&) {
      // Ignored on purpose: the inserts still run, and a failing insert reports itself below.
    }
    for (const Duration& d : kept) {
      if (env_->DoEvents) env_->DoEvents();
      // dauer and struktur come from the table as text and go back as quoted literals.
      env_->cn->Execute(FillPlaceholders("INSERT INTO leistungzeit VALUES([*],[*],'[*]','[*]')",
                                         {d.leistung, d.behandler, StringTools::SqlText(d.dauer),
                                          StringTools::SqlText(d.struktur)}));
    }
  } catch (const runtime::AppError& e) {
    ShowError(env_->dialogs(), e);
  } catch (const std::bad_alloc&) {
    ShowError(env_->dialogs(), runtime::AppError(runtime::kErrOutOfMemory));
  }
}

}  // namespace solvik3
