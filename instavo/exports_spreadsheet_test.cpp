// The add-in exports of libInstavo.so with the real unopkg on a tiny extension built here, in
// a private LibreOffice profile. unopkg takes a second or more per call: these tests stay few.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "instavo/exports_fixture.h"
#include "platform/testing/program_run.h"

namespace instavo {
namespace {

namespace fs = std::filesystem;
using platform::testing::ProgramOnPath;

class SpreadsheetExportsTest : public testing::InstavoLibraryTest {
 protected:
  using InstallFn = std::int32_t (*)(const char*, std::int32_t);

  // Each test gets a profile inside its own temporary folder.
  void SetUp() override {
    InstavoLibraryTest::SetUp();
    profile_ = dir_->Path() / "office";
    // KALIVO_UNOPKG is unset so that a value from the outer environment does not reach these
    // tests.
    env_.Set("KALIVO_OFFICE_PROFILE", profile_.string()).Set("KALIVO_UNOPKG", std::nullopt);
  }

  // A minimal extension: description.xml with identifier and display name, and a manifest.
  fs::path BuildExtension() {
    fs::path src = dir_->Path() / "ext";
    fs::create_directories(src / "META-INF");
    std::ofstream(src / "description.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<description xmlns=\"http://openoffice.org/extensions/description/2006\">\n"
           "  <identifier value=\"de.kalivo.termine.test\"/>\n  <version value=\"1.0\"/>\n"
           "  <display-name><name lang=\"en\">KALIVO Appointments</name>"
           "<name lang=\"de\">KALIVO Termine</name></display-name>\n</description>\n";
    std::ofstream(src / "META-INF" / "manifest.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest xmlns:manifest=\"http://openoffice.org/2001/manifest\"/>\n";
    // zip runs with src as its working directory and archives ".", so description.xml sits at the
    // root of the archive.
    fs::path oxt = dir_->Path() / "kalivo-termine.oxt";
    EXPECT_EQ(platform::testing::RunProgram({"zip", "-qr", oxt.string(), "."}, {},
                                            platform::testing::OutputStreams::kApart, src.string())
                  .exit,
              0);
    return oxt;
  }

  // Whether unopkg lists the extension in the private profile.
  bool Deployed() {
    std::vector<std::string> argv = {"unopkg", "list"};
    // When running as root, the shared extensions are listed instead of the user's.
    if (geteuid() == 0) argv.push_back("--shared");
    // Both -env settings point inside profile_, so the listing sees only this test's private
    // profile.
    argv.push_back("-env:UserInstallation=file://" + (profile_ / "user").string());
    argv.push_back("-env:UNO_SHARED_PACKAGES_CACHE=file://" + (profile_ / "shared").string());
    const platform::testing::ProgramResult list =
        platform::testing::RunProgram(argv, {}, platform::testing::OutputStreams::kJoined);
    return list.out.find("de.kalivo.termine.test") != std::string::npos;
  }

  fs::path profile_;
};

// With the program path pointing at a file that does not exist, each export returns 0 and prints
// its own version's start-failure box.
TEST_F(SpreadsheetExportsTest, AMissingProgramIsReported) {
  env_.Set("KALIVO_UNOPKG", "/nonexistent/unopkg");
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"ExcelInstall8", "1. Excel8 konnte nicht gestartet werden, AddIn nicht installiert!"},
      {"ExcelInstall5", "1. Excel5 konnte nicht gestartet werden, AddIn nicht installiert!"}};
  for (const Case& c : cases) {
    auto install = Export<InstallFn>(c.name);
    std::int32_t rc = -1;
    std::string shown = Boxes([&] { rc = install("/tmp/k.oxt", 1); });
    EXPECT_EQ(rc, 0) << c.name;
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
  }
}

TEST_F(SpreadsheetExportsTest, InstallTwiceThenRemoveByExactTitle) {
  if (!ProgramOnPath("unopkg") || !ProgramOnPath("zip") || !ProgramOnPath("unzip"))
    GTEST_SKIP() << "LibreOffice (unopkg), zip or unzip is not installed";
  fs::path oxt = BuildExtension();
  auto excel8 = Export<InstallFn>("ExcelInstall8");
  auto excel5 = Export<InstallFn>("ExcelInstall5");

  // Installing copies the file to profile_/addins and deploys it there.
  ASSERT_EQ(excel8(oxt.c_str(), 1), 1);
  EXPECT_TRUE(fs::exists(profile_ / "addins" / "kalivo-termine.oxt"));
  EXPECT_TRUE(Deployed());
  // Installed already: added again, not deployed a second time (unopkg would refuse that).
  EXPECT_EQ(excel8(oxt.c_str(), 1), 1);

  // Removal is by display title and matches exactly: the lower-case "kalivo termine" returns 0 and
  // leaves the file in place.
  EXPECT_EQ(excel5("kalivo termine", 0), 0);
  EXPECT_TRUE(fs::exists(profile_ / "addins" / "kalivo-termine.oxt"));

  // The exact German display name removes the add-in, even though it was installed through
  // ExcelInstall8. The export returns 1, undeploys it and deletes the file.
  EXPECT_EQ(excel5("KALIVO Termine", 0), 1);
  EXPECT_FALSE(Deployed());
  EXPECT_FALSE(fs::exists(profile_ / "addins" / "kalivo-termine.oxt"));
}

TEST_F(SpreadsheetExportsTest, RemovingANotInstalledAddInDeletesItsFile) {
  if (!ProgramOnPath("unopkg") || !ProgramOnPath("zip") || !ProgramOnPath("unzip"))
    GTEST_SKIP() << "LibreOffice (unopkg), zip or unzip is not installed";
  fs::path oxt = BuildExtension();
  // The file is copied without being deployed. Removal by title still deletes it and returns 1.
  fs::create_directories(profile_ / "addins");
  fs::copy_file(oxt, profile_ / "addins" / "kalivo-termine.oxt");
  auto excel8 = Export<InstallFn>("ExcelInstall8");
  EXPECT_EQ(excel8("KALIVO Termine", 0), 1);
  EXPECT_FALSE(fs::exists(profile_ / "addins" / "kalivo-termine.oxt"));
}

}  // namespace
}  // namespace instavo
