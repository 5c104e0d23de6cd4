#include "platform/process_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(ProcessTableTest, SeesItselfAndAProgramStartedUnderAnotherName) {
  ProcessTable& table = ProcessTable::Default();
  const int self = table.CurrentProcessId();
  EXPECT_EQ(self, static_cast<int>(::getpid()));
  EXPECT_EQ(table.ExecutableBaseName(self), "process_table_test");

  testing::TempFolder folder{"kalivo-proc"};
  const fs::path copy = folder.Path() / "Mein Setup";
  fs::copy_file("/bin/sleep", copy);
  fs::permissions(copy, fs::perms::owner_all);
  testing::BackgroundProgram sleeper;
  std::string error;
  ASSERT_TRUE(sleeper.Start({copy.string(), "30"}, {}, &error)) << error;
  const int child = sleeper.Pid();
  // The name is there as soon as exec has happened; a loaded machine may take a moment.
  std::optional<std::string> name;
  for (int i = 0; i < 500 && name != "Mein Setup"; ++i) {
    name = table.ExecutableBaseName(child);
    if (name != "Mein Setup") ::usleep(10000);
  }
  EXPECT_EQ(name, "Mein Setup");
  std::vector<int> ids = table.ProcessIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), child), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());

  // Removing the program file while it runs keeps the name.
  fs::remove(copy);
  EXPECT_EQ(table.ExecutableBaseName(child), "Mein Setup");

  sleeper.Stop();
  EXPECT_EQ(table.ExecutableBaseName(child), std::nullopt);
}

}  // namespace
}  // namespace platform
