/*
 * Presents the check for duplicated performance-time definitions, offered for database versions 15
 * to 59; RunTest returns trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_double_performance_time.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestDoublePerformanceTime::Name() const { return "Doppelte LeistungsZeit-Definitionen"; }

std::string clsTestDoublePerformanceTime::Description() const { return ""; }

bool clsTestDoublePerformanceTime::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestDoublePerformanceTime::RunTest() { return trNotImplemented; }

// RunRepair has an empty body, so a repair request changes no data.
void clsTestDoublePerformanceTime::RunRepair() {}

std::string clsTestDoublePerformanceTime::GetRepairQuestionPrompt() const { return ""; }

}  // namespace solvik3
