// ReleaseObjects and CloseFiles.

#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include "dbtools/common/errmgr_test_fixture.h"

namespace {

using namespace errmgr::testing;

TEST_F(ErrMgrTest, ReleasedObjectsAreReportedOnce) {
  auto a = std::make_shared<runtime::Dictionary>();
  std::shared_ptr<runtime::Dictionary> none;
  auto b = std::make_shared<runtime::Dictionary>();
  errmgr::Err() = AppError(11);
  // The null pointer among the arguments is skipped. Both dictionaries are set to null, and error
  // 11, set before the call, is still the current error afterwards.
  errmgr::ReleaseObjects(a, none, b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(errmgr::Err().number, 11);
  // Clears error 11, so the report that follows concerns error 5 alone.
  errmgr::ClearCurrentError();
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  // The next report lists both dictionaries in argument order, and the null argument adds no
  // entry.
  EXPECT_NE(errmgr::ErrorReport().find("    Released Objects: [Dictionary], [Dictionary]\r\n"),
            std::string::npos);
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  // A second report has no such line, because the released names belong to one report only.
  EXPECT_EQ(errmgr::ErrorReport().find("Released Objects"), std::string::npos);
}

TEST_F(ErrMgrDbTest, ReleasedRecordsetKeepsItsConnectionForTheReport) {
  auto rs = cn_->OpenRecordset("SELECT a FROM t");
  auto seen = rs;
  try {
    throw AppError(5);
  } catch (...) {
    // The recordset is released inside the handler before ErrorIn, so the report made there can
    // use the connection it kept.
    errmgr::ReleaseObjects(rs);
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(rs, nullptr);
  // The recordset loses its connection while it is released, yet the report still shows that
  // connection through the kept copy.
  EXPECT_EQ(seen->ActiveConnection(), nullptr);  // detached
  const auto block = AdoBlock();
  ASSERT_GE(block.size(), 3u);
  // The third ADO line shows the object as Nothing and says that its connection was kept
  // internally.
  EXPECT_EQ(block[2], "    DbObject:      Nothing (Connection wurde intern gesichert)");
  EXPECT_EQ(Last(), "    Released Objects: [Recordset]");
  // The kept connection is forgotten after one report.
  try {
    throw AppError(5);
  } catch (...) {
    errmgr::ErrorIn("m.P", {}, errmgr::errMarkHandled);
  }
  EXPECT_EQ(errmgr::ErrorReport().find("ADO Info"), std::string::npos);
}

TEST_F(ErrMgrTest, CloseFilesClosesWhatIsOpen) {
  std::FILE* f = std::fopen((folder_.Path() / "a.txt").c_str(), "w");
  std::FILE* never = nullptr;
  std::ofstream s(folder_.Path() / "b.txt");
  ASSERT_NE(f, nullptr);
  // The null file pointer is skipped. The open FILE is closed and set to null, and the stream is
  // closed.
  errmgr::CloseFiles(f, never, s);
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(s.is_open());
}

}  // namespace
