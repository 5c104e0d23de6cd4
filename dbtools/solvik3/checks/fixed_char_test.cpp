/*
 * Runs the fixed-character check first on an empty appointment table and then on a table rebuilt
 * with a CHAR(8) name column.
 */
#include "dbtools/solvik3/checks/fixed_char.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/schema_reference.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using Lines = std::vector<std::string>;

TEST(FixedChar, CountsNamesPaddedToTheFieldSize) {
  {
    testing::CheckHarness h(35);
    clsTestFixedChar t;
    EXPECT_EQ(h.Run(t), trOk);  // no appointment at all
  }
  testing::CheckHarness h(35);
  h.db().Exec("DROP TABLE termine");
  // CHAR(8) gives patientname a declared size of 8, which the check compares against.
  h.db().Exec("CREATE TABLE termine (nr LONG, patientname CHAR(8))");
  // "Meier   " and "Schmidt " fill all 8 places and end in a space. "Ott" and "Ott " are shorter
  // and are not counted.
  h.db().Insert("termine", {{"nr", 1}, {"patientname", "Meier   "}});
  h.db().Insert("termine", {{"nr", 2}, {"patientname", "Schmidt "}});
  h.db().Insert("termine", {{"nr", 3}, {"patientname", "Ott"}});
  h.db().Insert("termine", {{"nr", 4}, {"patientname", "Ott "}});
  h.env().cn->Close();  // see the new table's declared types
  h.env().cn->Open(h.db().ConnectionString());
  clsTestFixedChar t;
  // The two full-width names give the warning with the count 2.
  EXPECT_EQ(h.Run(t), trWarning);
  EXPECT_EQ(h.ReportLines(),
            (Lines{"2 Termine enthalten Patientennamen mit Leerstellen bis zum Ende"}));
}

}  // namespace
}  // namespace solvik3
