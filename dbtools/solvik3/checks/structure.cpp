/*
 * Compares the database's tables, columns and indexes with the schema reference through
 * clsCreateStructInfo. The comparer reports each difference through its Warning callback.
 * WarningText turns the warning type into a text and a level using kWarnings. RunTest logs the
 * table and the text for each warning and returns the highest level seen. UsableForDBVersion asks
 * the reference whether it describes the version.
 */
#include "dbtools/solvik3/checks/structure.h"

#include <utility>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "dbtools/solvik3/schema_reference.h"

namespace solvik3 {

namespace {

struct WarningKind {
  const char* text;
  // Consumers should keep the order of entries, since the warning type number selects the entry.
  std::int32_t values;  // how many of sParam1..3 the text takes
  std::int32_t level;
};

// Indexed by WarnType - 1.
constexpr WarningKind kWarnings[] = {
    {"Tabelle fehlt!", 0, trSevere},
    {"Unbekannte Tabelle", 0, trWarning},
    {"Feld [*] fehlt!", 1, trSevere},
    {"Unerwartetes Feld [*]", 1, trWarning},
    {"Feld [*] aufwärtskompatibel ([*] statt [*])", 3, trWarning},
    {"Feld [*] inkompatibel ([*] statt [*])", 3, trWarning},
    {"Textfeld [*] kleiner als erwartet ([*] statt [*])", 3, trSevere},
    {"Textfeld [*] länger als erwartet ([*] statt [*])", 3, trWarning},
    {"Fehlender Index [*]", 1, trSevere},
    {"Unerwarteter Index [*]", 1, trWarning},
    {"Feld [*] unerwartet NULLable", 1, trWarning},
    {"Feld [*] unerwartet NOT NULLable", 1, trSevere},
};
}  // namespace

clsTestStructure::clsTestStructure(std::string referenceDbPath)
    : referenceDbPath_(std::move(referenceDbPath)) {}

std::string clsTestStructure::Name() const { return "Strukturprüfung Tabellen/Indexe"; }

std::string clsTestStructure::Description() const {
  return "Vergleicht die Tabellen-, Index- und Feldstrukturen der DB mit den für diese DB-Version "
         "erwarteten Strukturen.";
}

bool clsTestStructure::UsableForDBVersion(std::int32_t nDBVersion) const {
  try {
    clsCreateStructInfo comparer(referenceDbPath_);
    comparer.OpenConfigDB();
    return comparer.ExistDBVersion(nDBVersion);
  } catch (...) {
    // Every error, including a missing reference database, goes to PassOn, which lets it reach the
    // caller.
    PassOn("clsTestStructure.ISolvikTest_UsableForDBVersion(nDBVersion)", {nDBVersion});
  }
}

void clsTestStructure::WarningText(std::int32_t WarnType, const std::string& sParam1,
                                   const std::string& sParam2, const std::string& sParam3,
                                   std::string& text, std::int32_t& level) {
  // Types outside 1..12 leave an empty text with trError; for example, 13 is one past the table.
  if (WarnType < 1 || WarnType > static_cast<std::int32_t>(std::size(kWarnings))) {
    text.clear();
    level = trError;
    return;
  }
  const WarningKind& kind = kWarnings[WarnType - 1];
  std::vector<runtime::Variant> values;
  const std::string* params[] = {&sParam1, &sParam2, &sParam3};
  // Only the first `values` parameters fill the placeholders. For type 3 only sParam1 is used, and
  // for type 5 all three are used, in order.
  for (std::int32_t i = 0; i < kind.values; ++i) values.emplace_back(*params[i]);
  text = StringTools::FillPlaceholders(kind.text, values);
  level = kind.level;
}

std::int32_t clsTestStructure::RunTest() {
  std::int32_t result = trOk;
  try {
    // This reads the path from the environment rather than from referenceDbPath_, which only
    // UsableForDBVersion uses.
    clsCreateStructInfo comparer(env_->referenceDbPath);
    comparer.DoEvents = env_->DoEvents;
    // The callback captures `result` by reference, so each warning raised during the comparison
    // calls below can raise it.
    comparer.Warning = [this, &result](std::int32_t WarnType, const std::string& sTable,
                                       const std::string& p1, const std::string& p2,
                                       const std::string& p3) {
      std::string text;
      std::int32_t level = trOk;
      WarningText(WarnType, p1, p2, p3, text, level);
      // An unknown type asserts but is still logged, with an empty text.
      if (level == trError) errmgr::Assert(false, "False in 'clsTestStructure.oStruc_Warning'");
      // `result` keeps the largest level of any warning.
      if (level > result) result = level;
      env_->Log("Tabelle: " + sTable);
      env_->Log(text);
    };
    comparer.blSkipIndexCheck = false;
    comparer.OpenConfigDB();
    comparer.OpenKalivoDB(env_->cn);
    std::int32_t version = env_->nDBVersion;
    comparer.GetKalivoDbBaseData(version);
    comparer.CheckTables();
  } catch (...) {
    // The connection is passed along with the error.
    PassOn("clsTestStructure.TheTest", {}, env_->cn);
  }
  return result;
}

}  // namespace solvik3
