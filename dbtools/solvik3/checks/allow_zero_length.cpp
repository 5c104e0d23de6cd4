/*
 * Finds short text columns whose "Jet OLEDB:Allow Zero Length" property is false and, when
 * repairing, sets it to true and stamps the column's Description. TheTest walks every table's
 * columns through a db::Catalog on the environment's connection and logs each column it finds.
 * Engines the Jet rule rejects return trOk before anything is logged.
 */
#include "dbtools/solvik3/checks/allow_zero_length.h"

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"

namespace solvik3 {

namespace {
constexpr const char* kAllowZeroLength = "Jet OLEDB:Allow Zero Length";

// Only the four fixed and variable character types count, so memo-like columns such as the
// fixture's notiz are skipped.
bool IsShortText(int type) {
  return type == db::adChar || type == db::adVarChar || type == db::adWChar ||
         type == db::adVarWChar;
}
}  // namespace

std::string clsTestAllowZeroLength::Name() const {
  return "Access DB: Fehler 'Leere Zeichenfolge nicht erlaubt'";
}

std::string clsTestAllowZeroLength::Description() const {
  return "Prüft die DB darauf, ob eventuell "
         "Access-Felder die Eigenschaft "
         "'Allow Zero Length' = false aufweisen. "
         "Falls es sich nicht um eine Access-DB "
         "handelt, ist auf jeden Fall alles ok.";
}

bool clsTestAllowZeroLength::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::string clsTestAllowZeroLength::GetRepairQuestionPrompt() const {
  return "Die Reparatur ist unkritisch. Die Eigenschaften aller Textfelder "
         "der DB werden automatisch angepasst und dadurch sichergestellt, "
         "dass die Access-Properties korrekt sind.";
}

std::int32_t clsTestAllowZeroLength::TheTest(bool blRepair) {
  // The engine gate comes before Indent, so a non-Jet database leaves the report untouched.
  if (!AppliesToEngine(env_->cn->Target().dbmsName)) return trOk;
  bool unresolved = false;
  try {
    env_->Indent();
    db::Catalog catalog(env_->cn);
    for (const auto& table : catalog.Tables()) {
      for (const auto& column : catalog.Columns(table)) {
        if (!IsShortText(column.type)) continue;
        if (catalog.GetColumnProperty(table, column.name, kAllowZeroLength).ToBoolean()) continue;
        // Found columns are logged in both modes; a repair adds " (repaired)" to the line.
        env_->Log(table + "." + column.name + (blRepair ? " (repaired)" : ""));
        if (blRepair) {
          catalog.SetColumnProperty(table, column.name, kAllowZeroLength, true);
          catalog.SetColumnProperty(
              table, column.name, "Description",
              "repaired by SOLVIK3 at " + runtime::Variant::Date(env_->clock().Now()).ToString());
        }
        // Re-reading after the optional repair decides the result. A plain run marks every found
        // column as unresolved (trSevere), while a successful repair leaves the result at trOk.
        if (!catalog.GetColumnProperty(table, column.name, kAllowZeroLength).ToBoolean())
          unresolved = true;
      }
    }
    env_->IndentZero();
  } catch (...) {
    PassOn("clsTestAllowZeroLength.TheTest(blRepair)", {blRepair}, env_->cn);
  }
  return unresolved ? trSevere : trOk;
}

}  // namespace solvik3
