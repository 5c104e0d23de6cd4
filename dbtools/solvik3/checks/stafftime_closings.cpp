/*
 * Checks the Stafftime closing tables for consistency in two passes, which TheTest runs in order.
 * The first collects bdeabschluss person ids that have no row in person or in BDEPerson and, when
 * repairing, deletes those persons with the statements from stafftime::PersonDeleteStatements. The
 * second walks the closings by person and year-month. It requires each person's months to follow
 * one another and the latest one to equal bdeperson.abschlussjm. When repairing, it removes
 * closings above the noted value and then sets abschlussjm to each person's highest closing.
 * Errors are passed on through PassOn with the method name and arguments.
 */
#include "dbtools/solvik3/checks/stafftime_closings.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/checks/stafftime_common.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

// Collects the "pid" column of every row in result order; no rows give an empty list.
std::vector<std::int32_t> ReadPersonIds(db::Connection& cn, const std::string& sql) {
  std::vector<std::int32_t> ids;
  auto rs = cn.OpenRecordset(sql);
  for (const db::Recordset& row : Rows(rs)) {
    ids.push_back(row["pid"].ToLong());
  }
  return ids;
}

}  // namespace

std::string clsTestStafftimeClosings::Name() const { return "Stafftime: Inkonsistente Abschlüsse"; }

std::string clsTestStafftimeClosings::Description() const {
  return "Hier wird geprüft, ob die Abschlussdaten "
         "von Stafftime in sich halbwegs konsistent "
         "sind. "
         "Dieser Test ist nur ab KV38-DB (DBVersion 32) anwendbar.";
}

bool clsTestStafftimeClosings::UsableForDBVersion(std::int32_t nDBVersion) const {
  return VersionInRange(nDBVersion, 32, 36);
}

std::string clsTestStafftimeClosings::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist KRITISCH. Zwar werden theoretisch nur falsche "
         "Daten gelöscht, die Reparatur ist aber so komplex, dass Seiteneffekte nicht "
         "vollständig ausgeschlossen "
         "werden können.";
}

std::int32_t clsTestStafftimeClosings::TheTest(bool blRepair) {
  try {
    // The first pass may delete persons in repair mode; the second must see the result.
    const bool persons = TestStafftimeClosings01(blRepair);
    const bool months = TestStafftimeClosings02(blRepair);
    // Any finding gives a warning, also after a repair, because each pass then returns false.
    return persons && months ? trOk : trWarning;
  } catch (...) {
    PassOn("clsTestStafftimeClosings.TheTest");
  }
}

void clsTestStafftimeClosings::DeletePersonsLogged(const std::vector<std::int32_t>& ids) {
  // Delete statements come with transactions only for DB versions above 32.
  const bool withTransactions = env_->nDBVersion > 32;
  for (std::int32_t id : ids) {
    for (const std::string& statement : stafftime::PersonDeleteStatements(id, withTransactions)) {
      // Each statement is logged before it runs, so a failing Execute has its statement in the log
      // just above it.
      env_->Log(statement);
      env_->cn->Execute(statement);
    }
  }
}

bool clsTestStafftimeClosings::TestStafftimeClosings01(bool blRepair) {
  try {
    const std::vector<std::int32_t> withoutPerson =
        ReadPersonIds(*env_->cn,
                      "SELECT DISTINCT a.fkperson AS pid "
                      "FROM bdeabschluss a "
                      "WHERE NOT EXISTS"
                      "  (SELECT id FROM person WHERE id=a.fkperson)");
    for (std::int32_t id : withoutPerson) {
      env_->Log(StringTools::FillPlaceholders(
          "BDEABSCHLUSS records exist for PersonID #[*], but person is missing PERSON.", {id}));
    }
    // This repair runs before the BDEPerson query below, so that query sees the rows left after
    // it.
    if (blRepair && !withoutPerson.empty()) {
      env_->Log(" -- Deleting bdeperson zombies from all bde tables");
      env_->Indent();
      DeletePersonsLogged(withoutPerson);
      env_->IndentDec();
    }

    const std::vector<std::int32_t> withoutBdePerson =
        ReadPersonIds(*env_->cn,
                      "SELECT DISTINCT a.fkperson AS pid "
                      "FROM bdeabschluss a "
                      "WHERE NOT EXISTS"
                      "  (SELECT id FROM BDEPerson WHERE id=a.fkperson)");
    for (std::int32_t id : withoutBdePerson) {
      env_->Log(StringTools::FillPlaceholders(
          "BDEABSCHLUSS records exist for PersonID #[*], but person is missing BDEPERSON.", {id}));
    }

    const bool found = !withoutPerson.empty() || !withoutBdePerson.empty();
    // Without repair, the result is true only when both lists are empty. With repair and findings,
    // the code falls through, deletes and returns false.
    if (!blRepair || !found) return !found;

    env_->Log(" -- Deleting undead bdepersons from all bde tables");
    env_->Indent();
    DeletePersonsLogged(withoutBdePerson);
    env_->IndentDec();
    return false;
  } catch (...) {
    PassOn("clsTestStafftimeClosings.TestStafftimeClosings01");
  }
}

bool clsTestStafftimeClosings::TestStafftimeClosings02(bool blRepair) {
  try {
    // The -1 start values pass IsClosingInBDEPerson, which accepts ids <= 0, so neither the first
    // person change nor an empty table counts as a problem.
    std::int32_t nPrevPerson = -1;
    std::int32_t nPrevYM = -1;
    bool blProblem = false;

    auto rs = env_->cn->OpenRecordset("SELECT * FROM bdeabschluss ORDER BY fkperson,jahrmonat");
    for (const db::Recordset& row : Rows(rs)) {
      const std::int32_t nPerson = row["fkperson"].ToLong();
      const std::int32_t nYM = row["jahrmonat"].ToLong();
      if (nPerson == nPrevPerson) {
        // Months of one person must be consecutive: 202311 must be followed by 202312, and 202312
        // by 202401.
        if (nYM != IncMonthYear(nPrevYM)) {
          env_->Log(
              StringTools::FillPlaceholders("BDEAbschluss not following immediately; PersonId=[*], "
                                            "nPrevYM=[*] but followed by [*]",
                                            {nPerson, nPrevYM, nYM}));
          blProblem = true;
        }
        // The comparison value moves on even after a gap, so one gap is reported once.
        nPrevYM = nYM;
      } else {
        // The previous year-month is the previous person's latest closing.
        if (!IsClosingInBDEPerson(nPrevPerson, nPrevYM)) blProblem = true;
        nPrevPerson = nPerson;
        nPrevYM = nYM;
      }
    }
    // The loop checks a person only when the next one starts, so the last person is checked here.
    if (!IsClosingInBDEPerson(nPrevPerson, nPrevYM)) blProblem = true;

    // Same result rule as the first pass: without repair or without problems, the result says
    // whether everything was consistent.
    if (!blRepair || !blProblem) return !blProblem;

    env_->Log(" -- Removing closings above latest bdeperson closing");
    env_->Indent();
    rs = env_->cn->OpenRecordset("SELECT id,abschlussjm FROM bdeperson ORDER BY id");
    for (const db::Recordset& row : Rows(rs)) {
      const runtime::Variant& id = row["id"];
      const runtime::Variant& noted = row["abschlussjm"];
      // A person with no noted closing has no limit to cut at: "jahrmonat > NULL" would not
      // even parse once filled in, and dropping all of the person's closings would lose data.
      // The person's latest closing gets noted in the next step instead.
      if (!id.IsNull() && !noted.IsNull()) {
        const std::string statement = StringTools::FillPlaceholders(
            "DELETE FROM bdeabschluss WHERE fkperson=[*] AND jahrmonat > [*]",
            {id.ToLong(), noted.ToLong()});
        env_->Log(statement);
        env_->cn->Execute(statement);
      }
    }
    env_->IndentDec();

    env_->Log(" -- correcting bdeperson closings");
    env_->Indent();
    // Runs after the deletions, so abschlussjm becomes the highest remaining closing. This also
    // fills in persons whose noted value was NULL.
    rs = env_->cn->OpenRecordset(
        "SELECT fkperson, Max(jahrmonat) AS maxvalue FROM bdeabschluss GROUP BY fkperson");
    for (const db::Recordset& row : Rows(rs)) {
      const std::string statement =
          StringTools::FillPlaceholders("UPDATE bdeperson SET abschlussjm=[*] WHERE id=[*]",
                                        {row["maxvalue"].ToLong(), row["fkperson"].ToLong()});
      env_->Log(statement);
      env_->cn->Execute(statement);
    }
    env_->IndentDec();
    return false;
  } catch (...) {
    PassOn("clsTestStafftimeClosings.TestStafftimeClosings02");
  }
}

bool clsTestStafftimeClosings::IsClosingInBDEPerson(std::int32_t nPersonID,
                                                    std::int32_t nLastClosingYM) {
  try {
    // Ids <= 0, persons without a bdeperson row and a NULL abschlussjm all count as consistent.
    if (nPersonID <= 0) return true;
    auto rs = env_->cn->OpenRecordset(
        StringTools::FillPlaceholders("SELECT * FROM bdeperson WHERE id=[*]", {nPersonID}));
    if (rs->IsEOF()) return true;
    const runtime::Variant noted = (*rs)["abschlussjm"];
    rs->Close();
    if (noted.IsNull()) return true;
    const std::int32_t nNoted = noted.ToLong();
    // Only equality passes. A latest closing above or below the noted value is logged and fails.
    if (nLastClosingYM > nNoted) {
      env_->Log(StringTools::FillPlaceholders(
          "Latest BDEAbschluss for PersonID [*] is not yet noted in BDEPerson; "
          "BDEAbschluss.jahrmonat=[*], but BDEPerson.AbschlussJM=[*]",
          {nPersonID, nLastClosingYM, nNoted}));
      return false;
    }
    if (nLastClosingYM < nNoted) {
      env_->Log(StringTools::FillPlaceholders(
          "Latest BDEAbschluss for PersonID [*] is earlier than noted in BDEPerson; "
          "BDEAbschluss.jahrmonat=[*], but BDEPerson.AbschlussJM=[*]",
          {nPersonID, nLastClosingYM, nNoted}));
      return false;
    }
    return true;
  } catch (...) {
    PassOn("clsTestStafftimeClosings.IsClosingInBDEPerson(nPersonID,nLastClosingYM)",
           {nPersonID, nLastClosingYM});
  }
}

std::int32_t clsTestStafftimeClosings::IncMonthYear(std::int32_t nMonthYearNumber) {
  try {
    // Computed in 64 bits so that the step past the int32 range can be detected before narrowing.
    const std::int64_t m = nMonthYearNumber;
    // Months below 12 count up by one, and 0 becomes 1. Anything from 12 up moves to month 01 of
    // the next year: 202312 gives 2024 * 100 + 1 = 202401.
    const std::int64_t next = m % 100 < 12 ? m + 1 : (m / 100 + 1) * 100 + 1;
    if (next > std::numeric_limits<std::int32_t>::max()) {
      // The catch below hands this error to PassOn like any other failure.
      throw runtime::AppError(runtime::kErrOverflow);
    }
    return static_cast<std::int32_t>(next);
  } catch (...) {
    PassOn("clsTestStafftimeClosings.IncMonthYear(nMonthYearNumber)", {nMonthYearNumber});
  }
}

}  // namespace solvik3
