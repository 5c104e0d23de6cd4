/*
 * Builds, for one person id, the DELETE statements that remove that person's rows from the
 * time-recording tables, by filling the [*] placeholder of fixed templates.
 */
#include "dbtools/solvik3/checks/stafftime_common.h"

#include "dbtools/common/string_tools.h"

namespace solvik3::stafftime {
namespace {

constexpr const char* kPersonDeletes[] = {
    "DELETE FROM bdeperson WHERE id=[*]",   "DELETE FROM bdeabschluss WHERE fkperson=[*]",
    "DELETE FROM bdebuchung WHERE id=[*]",  "DELETE FROM bdebskalender WHERE pid=[*]",
    "DELETE FROM bdejournal WHERE pid=[*]",
};
constexpr const char* kTransactionDelete = "DELETE FROM bdetransaction WHERE pid=[*]";

}  // namespace

std::vector<std::string> PersonDeleteStatements(std::int32_t personId, bool withTransactions) {
  const std::vector<runtime::Variant> values{runtime::Variant(personId)};
  std::vector<std::string> statements;
  for (const char* templ : kPersonDeletes) {
    // Each template holds one [*]. For person 7 the first one becomes DELETE FROM bdeperson WHERE
    // id=7.
    statements.push_back(StringTools::FillPlaceholders(templ, values));
  }
  // Appended last, so the bdetransaction delete follows the five other tables.
  if (withTransactions)
    statements.push_back(StringTools::FillPlaceholders(kTransactionDelete, values));
  return statements;
}

}  // namespace solvik3::stafftime
