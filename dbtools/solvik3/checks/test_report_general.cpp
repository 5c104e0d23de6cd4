/*
 * Presents the general short report, offered for database versions 15 up to but excluding 60, with
 * RunTest returning trNotImplemented.
 */
#include "dbtools/solvik3/checks/test_report_general.h"

#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestReportGeneral::Name() const { return "Allgemeiner Kurzreport"; }

std::string clsTestReportGeneral::Description() const { return ""; }

bool clsTestReportGeneral::UsableForDBVersion(std::int32_t nDBVersion) const {
  return nDBVersion >= 15 && nDBVersion < 60;
}

std::int32_t clsTestReportGeneral::RunTest() { return trNotImplemented; }

}  // namespace solvik3
