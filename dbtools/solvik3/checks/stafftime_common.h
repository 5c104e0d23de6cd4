#pragma once
// What the checks of the staff time recording share: removing one time-recording person from
// every time-recording table.

#include <cstdint>
#include <string>
#include <vector>

namespace solvik3::stafftime {

// The DELETE statements that remove person `personId` from the time-recording tables, in the
// order they must run (bdeperson, bdeabschluss, bdebuchung, bdebskalender, bdejournal, and
// bdetransaction last when `withTransactions`). bdetransaction exists only from database
// version 33 on.
std::vector<std::string> PersonDeleteStatements(std::int32_t personId, bool withTransactions);

}  // namespace solvik3::stafftime
