/*
 * Checks that each autoincrement column's seed lies above the column's current maximum, so that
 * the next insert gets a free key, and the repair moves the seed up. TheTest walks every table and
 * column of the catalogue and asks pGetSeedIdeal for the maximum plus one. It logs each column
 * whose seed is below that value and, when repairing, writes the new seed and a note into the
 * column's description. The check runs only on Jet and PostgreSQL targets, and errors go to PassOn
 * with the method's name.
 */
#include "dbtools/solvik3/checks/wrong_seeds.h"

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"
#include "runtime/text.h"

namespace solvik3 {

using StringTools::FillPlaceholders;

namespace {}

std::string clsTestWrongSeeds::Name() const { return "Access DB: Ungültige Autoincrement-Seeds'"; }

std::string clsTestWrongSeeds::Description() const {
  return "Prüft die DB darauf, ob eventuell "
         "die Autoincrement-Seeds <= des jeweiligen "
         "Max(AutoInc-Feld) der Tabelle liegen. Dies "
         "würde beim Einfügen neuer Datensätze zu "
         "einer DB-FM der Art 'Schlüssel/Index-Verletzung' "
         "führen. Gilt nur für Access-DB.";
}

bool clsTestWrongSeeds::AppliesToEngine(const std::string& dbmsName) const {
  // A server keeps its counters in sequences, which the catalogue reads and sets as seeds.
  return IJetSpecific::AppliesToEngine(dbmsName) ||
         runtime::StartsWithIgnoreCase(dbmsName, "PostgreSQL");
}

bool clsTestWrongSeeds::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::string clsTestWrongSeeds::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Alle Tabellen mit Autoincrement-Werten "
         "werden durchsucht und ggf. der 'Seed' korrigiert. In diesen Fällen wird in der DB auch "
         "eine "
         "Reparaturnotiz bei dem betroffenen Feld hinterlegt. Es sind keine Seiteneffekte zu "
         "erwarten. ";
}

void clsTestWrongSeeds::RunRepair() {
  try {
    RepairableCheck::RunRepair();
  } catch (...) {
    PassOn("clsTestWrongSeeds.IRepairable_RunRepair", {}, env_->cn);
  }
}

// MAX over an empty table gives one row holding Null, which NzValue turns into 0, so an empty
// table asks for seed 1. The EOF test covers a result with no row at all.
std::int32_t clsTestWrongSeeds::pGetSeedIdeal(const std::string& sTable,
                                              const std::string& sColumn) {
  try {
    auto rs = env_->cn->OpenRecordset(
        FillPlaceholders("SELECT MAX([*]) AS idealseed FROM [*]", {sColumn, sTable}));
    if (rs->IsEOF()) return 1;
    return StringTools::NzValue((*rs)["idealseed"], 0).ToLong() + 1;
  } catch (...) {
    PassOn("clsTestWrongSeeds.pGetSeedIdeal(sTable,sColumn)", {sTable, sColumn}, env_->cn);
  }
  return 1;
}

std::int32_t clsTestWrongSeeds::TheTest(bool blRepair) {
  // On any other engine the check reports trOk without opening the catalogue.
  if (!AppliesToEngine(env_->cn->Target().dbmsName)) return trOk;
  bool found = false;
  try {
    db::Catalog catalog(env_->cn);
    for (const auto& table : catalog.Tables()) {
      for (const auto& column : catalog.Columns(table)) {
        if (!catalog.GetColumnProperty(table, column.name, "Autoincrement").ToBoolean()) continue;
        const std::int32_t seed = catalog.GetColumnProperty(table, column.name, "Seed").ToLong();
        const std::int32_t ideal = pGetSeedIdeal(table, column.name);
        // A seed equal to the ideal passes: with ids 1 to 5 the ideal is 6, so seed 6 is fine and
        // seed 5 is logged.
        if (seed >= ideal) continue;
        env_->Log(FillPlaceholders("[*].[*] has seed [*], but must be >= [*]",
                                   {table, column.name, seed, ideal}));
        if (blRepair) {
          // The seed is written first, then the note, which records the old seed, the new one and
          // the time from the environment's clock.
          catalog.SetColumnProperty(table, column.name, "Seed", ideal);
          catalog.SetColumnProperty(
              table, column.name, "Description",
              FillPlaceholders("Seed set from [*] => [*] by Solvik2 at [*]",
                               {seed, ideal, runtime::Variant::Date(env_->clock().Now())}));
        }
        found = true;
      }
    }
    env_->IndentZero();
  } catch (...) {
    PassOn("clsTestWrongSeeds.TheTest", {}, env_->cn);
  }
  return found ? trSevere : trOk;
}

}  // namespace solvik3
