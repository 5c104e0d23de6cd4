// The program's schema-reference builder: a reference file that a build created is kept only
// when the build finished.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbtools/solvik3/main_window_services.h"
#include "dbtools/solvik3/testing/check_harness.h"

namespace solvik3 {
namespace {

namespace fs = std::filesystem;

TEST(ReferenceBuilder, KeepsACreatedFileOnlyWhenTheBuildFinished) {
  testing::CheckHarness h{35};
  const fs::path ref = h.Folder() / "neu" / "tief" / "Solvik3.refdb";

  // Given up after the file was made (a failed step, or the window closed): file and the
  // folders made for it go; the folder that was there stays.
  {
    auto builder = MakeReferenceBuilder(ref.string(), {});
    builder->CreateIfMissing();
    builder->OpenConfigDB();
    ASSERT_TRUE(fs::exists(ref));
  }
  EXPECT_FALSE(fs::exists(ref));
  EXPECT_FALSE(fs::exists(h.Folder() / "neu"));
  EXPECT_TRUE(fs::exists(h.Folder()));

  // A finished build keeps it.
  {
    auto builder = MakeReferenceBuilder(ref.string(), {});
    builder->CreateIfMissing();
    builder->OpenConfigDB();
    builder->OpenKalivoDB(h.env().cn);
    std::int32_t version = 0;
    builder->GetKalivoDbBaseData(version);
    builder->BuildTableInfo();
    builder->BuildIndexInfo();
    EXPECT_EQ(version, 35);
  }
  ASSERT_TRUE(fs::exists(ref));
  const auto size = fs::file_size(ref);

  // A file that was there before is never removed, finished or not.
  {
    auto builder = MakeReferenceBuilder(ref.string(), {});
    builder->CreateIfMissing();
    builder->OpenConfigDB();
  }
  ASSERT_TRUE(fs::exists(ref));
  EXPECT_EQ(fs::file_size(ref), size);
}

}  // namespace
}  // namespace solvik3
