// The shared parts of the checks: the row range and the pass-on handler.

#include "dbtools/solvik3/checks/check_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/testing/check_harness.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

// The ids are inserted as 3, 1, 2, but Open orders by id, so every range sees 1, 2, 3.
class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int id : {3, 1, 2}) h.db().Insert("raum", {{"id", id}});
  }
  // where goes before ORDER BY, so it must be empty or a complete WHERE clause.
  std::shared_ptr<db::Recordset> Open(const std::string& where = "") {
    return h.env().cn->OpenRecordset("SELECT id FROM raum " + where + " ORDER BY id");
  }
  testing::CheckHarness h;
};

// The loop must run through to the end for the range to close the recordset.
TEST_F(RowsTest, VisitsEveryRowFromTheCurrentOneAndClosesAtTheEnd) {
  auto rs = Open();
  std::vector<std::int32_t> ids;
  for (const db::Recordset& row : Rows(rs)) ids.push_back(row["id"].ToLong());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(rs->State(), db::adStateClosed);

  rs = Open();
  rs->MoveNext();  // the range starts where the recordset stands
  ids.clear();
  for (const db::Recordset& row : Rows(*rs)) ids.push_back(row["id"].ToLong());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(RowsTest, EmptyResultRunsNoBodyAndCloses) {
  auto rs = Open("WHERE id > 10");
  int bodies = 0;
  for (const db::Recordset& row : Rows(rs)) {
    (void)row;
    ++bodies;
  }
  EXPECT_EQ(bodies, 0);
  EXPECT_EQ(rs->State(), db::adStateClosed);
}

// A break at id 2 leaves the recordset open and still on that row.
TEST_F(RowsTest, LeavingEarlyLeavesTheRecordsetOpenOnItsRow) {
  auto rs = Open();
  for (const db::Recordset& row : Rows(rs)) {
    if (row["id"].ToLong() == 2) break;
  }
  EXPECT_NE(rs->State(), db::adStateClosed);
  EXPECT_EQ((*rs)["id"].ToLong(), 2);

  rs = Open();
  // An error thrown inside the body also leaves the recordset open, just as a break does.
  EXPECT_THROW(
      for (const db::Recordset& row
           : Rows(rs)) {
        if (row["id"].ToLong() == 1) throw runtime::AppError(runtime::kErrOverflow);
      },
      runtime::AppError);
  EXPECT_NE(rs->State(), db::adStateClosed);
}

TEST(PassOn, RecordsTheMethodAndThrowsTheErrorOnMarkedHandled) {
  // errmgr keeps global state, so it is reset before the test and again at the end.
  errmgr::ResetState();
  try {
    try {
      throw runtime::AppError(runtime::kErrOverflow);
    } catch (...) {
      // The parameter value true is listed as blRepair=Wahr in the call stack of the report.
      PassOn("clsTestX.TheTest(blRepair)", {true});
    }
    FAIL() << "PassOn must throw";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, runtime::kErrOverflow);
    // The number survives the pass-on, but the source is the error manager's.
    EXPECT_EQ(e.source, "shmErrMgr.ErrorIn");
  }
  EXPECT_NE(errmgr::ErrorReport().find("  Call Stack: clsTestX.TheTest(blRepair=Wahr) "),
            std::string::npos)
      << errmgr::ErrorReport();
  // The report stays in progress for the caller's handler to complete.
  EXPECT_TRUE(errmgr::ReportInProgress());
  errmgr::ResetState();
}

}  // namespace
}  // namespace solvik3
