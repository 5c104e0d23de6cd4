#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/fake_system_info.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

const InstallDirs kDirs{"/usr/bin", "/usr/share/kalivo", "/usr/lib/x86_64-linux-gnu/kalivo"};

// Answers every folder as writable (the cases name folders that need not exist here), or, with
// `writable` false, none.
class WritableEverywhere : public FileSystemWrapper {
 public:
  explicit WritableEverywhere(bool writable = true)
      : FileSystemWrapper(FileSystem::Default()), writable_(writable) {}
  bool CanCreateFilesIn(const std::string&) override { return writable_; }

 private:
  bool writable_;
};

struct LayoutCase {
  const char* name;
  std::string programFolder;
  std::optional<std::string> stateHome, home;
  bool installed;
  std::string shipped, own;
};

class InstallLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InstallLayoutTest, PlacesShippedAndOwnFiles) {
  const LayoutCase& c = GetParam();
  testing::TempFolder root;
  testing::FakeSystemInfo system;
  system.programFolder = c.programFolder;
  auto inRoot = [&](const std::optional<std::string>& p) -> std::optional<std::string> {
    if (!p) return std::nullopt;
    return root.String() + *p;
  };
  system.environment["XDG_STATE_HOME"] = inRoot(c.stateHome);
  system.environment["HOME"] = inRoot(c.home);
  const std::string own = c.own.rfind("STATE", 0) == 0 ? root.String() + c.own.substr(5) : c.own;

  EXPECT_EQ(IsInstalledProgram(system, kDirs), c.installed);
  EXPECT_EQ(ShippedDataFolder(system, kDirs), c.shipped);
  EXPECT_EQ(ShippedLibraryFolder(system, kDirs), c.installed ? kDirs.libraries : c.shipped);
  WritableEverywhere files;
  EXPECT_EQ(OwnFilesFolder(system, files, kDirs), own);
  if (own != c.programFolder) {
    EXPECT_TRUE(std::filesystem::is_directory(own)) << own;
  }
}

// "STATE" in `own` stands for the test's temporary root under the state variables.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstallLayoutTest,
    ::testing::Values(LayoutCase{"BuildTree", "/work/build/default/dbtools/solvik3", "/s", "/h",
                                 false, "/work/build/default/dbtools/solvik3",
                                 "/work/build/default/dbtools/solvik3"},
                      LayoutCase{"CopiedMedium", "/media/cdrom/Werkzeuge", std::nullopt, "/h",
                                 false, "/media/cdrom/Werkzeuge", "/media/cdrom/Werkzeuge"},
                      LayoutCase{"InstalledWithStateHome", "/usr/bin", "/s", "/h", true,
                                 "/usr/share/kalivo", "STATE/s/kalivo"},
                      LayoutCase{"InstalledWithHomeOnly", "/usr/bin/", std::nullopt, "/h", true,
                                 "/usr/share/kalivo", "STATE/h/.local/state/kalivo"},
                      LayoutCase{"InstalledWithoutHome", "/usr/bin", std::nullopt, std::nullopt,
                                 true, "/usr/share/kalivo", "/usr/bin"},
                      LayoutCase{"SiblingOfProgramFolder", "/usr/bin/x", "/s", "/h", false,
                                 "/usr/bin/x", "/usr/bin/x"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A medium that cannot take the program's files (read-only image or copy): they go to the state
// folder, the shipped ones stay beside the program.
TEST(InstallLayoutTest, AReadOnlyProgramFolderSendsOwnFilesToTheStateFolder) {
  testing::TempFolder root;
  testing::FakeSystemInfo system;
  system.programFolder = "/media/cdrom/Werkzeuge";
  system.environment["XDG_STATE_HOME"] = std::nullopt;
  system.environment["HOME"] = root.String();
  WritableEverywhere readOnly(false);
  EXPECT_EQ(OwnFilesFolder(system, readOnly, kDirs), root.String() + "/.local/state/kalivo");
  EXPECT_TRUE(std::filesystem::is_directory(root.String() + "/.local/state/kalivo"));
  EXPECT_EQ(ShippedDataFolder(system, kDirs), "/media/cdrom/Werkzeuge");
  // Without any state folder to name, the program's folder stays the answer.
  system.environment["HOME"] = std::nullopt;
  EXPECT_EQ(OwnFilesFolder(system, readOnly, kDirs), "/media/cdrom/Werkzeuge");

  // The real file system: a folder is writable, a missing one is not.
  EXPECT_TRUE(FileSystem::Default().CanCreateFilesIn(root.String()));
  EXPECT_FALSE(FileSystem::Default().CanCreateFilesIn(root.String() + "/fehlt"));
}

}  // namespace
}  // namespace platform
