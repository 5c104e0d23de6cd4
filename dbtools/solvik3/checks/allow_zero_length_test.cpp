/*
 * Runs the empty-string property check on the structure fixture's probe table. It checks that only
 * short text is reported, that the repair writes the flag and a stamped description, and that a
 * second run and repair find nothing.
 */
#include "dbtools/solvik3/checks/allow_zero_length.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/schema_reference.h"
#include "dbtools/solvik3/testing/check_fixtures.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

using schema_test::StructureTest;
using Lines = std::vector<std::string>;

TEST_F(StructureTest, EmptyStringCheckLooksAtShortTextOnlyAndRepairs) {
  // notiz is a memo: considered by the null check, never by the empty-string check
  h_.db().Exec("UPDATE kalivo_column_properties SET allow_zero_length=0 WHERE tname='probe'");
  // Both name and notiz get a false flag, but only name is reported because notiz is not a short
  // text type.
  h_.db().Exec(
      "INSERT OR REPLACE INTO kalivo_column_properties(tname,cname,allow_zero_length,description) "
      "VALUES('probe','name',0,''),('probe','notiz',0,'')");
  clsTestAllowZeroLength t;
  EXPECT_EQ(h_.Run(t), trSevere);
  EXPECT_EQ(h_.ReportLines(), (Lines{"  probe.name"}));
  h_.Repair(t);
  // The repair keeps the run's lines and appends its own.
  EXPECT_EQ(h_.ReportLines(), (Lines{"  probe.name", "  probe.name (repaired)"}));
  EXPECT_EQ(h_.db()
                .Scalar("SELECT description FROM kalivo_column_properties WHERE tname='probe' AND "
                        "cname='name'")
                .ToString(),
            "repaired by SOLVIK3 at 15.03.2024 10:30:00");
  EXPECT_EQ(h_.Run(t), trOk);
  EXPECT_TRUE(h_.ReportLines().empty());
  h_.Repair(t);  // nothing to repair: nothing written
  EXPECT_TRUE(h_.ReportLines().empty());
}

}  // namespace
}  // namespace solvik3
