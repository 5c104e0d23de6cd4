// Data-source installation against unixODBC with private ini files, and its failure boxes
// through the recording dialogs. unixODBC reads ODBCSYSINI once per process: the suite sets it
// before its first call.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "db/test_files.h"
#include "instavo/odbc_sources.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/scoped_env.h"

namespace instavo {
namespace {

using platform::DialogCall;

// Reads a whole file into a string; a file that cannot be opened, such as odbc.ini before any data
// source is written, reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A default list starts as one NUL that each Add replaces, so an entry costs key + "=" + value + 2
// NULs: "DSN" with 1,018 characters takes 4 + 1,018 + 2 = 1,024 bytes and fits, while 1,019
// characters take 1,025 and are refused.
TEST(AttributeListTest, RefusesWhatWouldNotFitInTheBuffer) {
  // 1,024 bytes hold the entries, their NULs and the closing NUL.
  struct Case {
    size_t valueLength;
    bool fits;
  } cases[] = {{1024 - 6, true}, {1024 - 5, false}, {5000, false}};
  for (const Case& c : cases) {
    AttributeList list;
    list.Add("DSN", std::string(c.valueLength, 'x'));  // "DSN=" + value + NUL + NUL
    EXPECT_EQ(list.ok(), c.fits) << c.valueLength;
  }
  // A head gets its own NUL before the closing one: 10 bytes of "SQL Server", a NUL, 14 bytes of
  // "Driver=/d/x.so" and two NULs make 27.
  AttributeList driver("SQL Server");
  driver.Add("Driver", "/d/x.so");
  EXPECT_EQ(driver.Text(), std::string_view("SQL Server\0Driver=/d/x.so\0\0", 27));
}

class OdbcSourcesTest : public ::testing::Test {
 protected:
  // Runs once for all tests in the fixture; the empty odbcinst.ini and the two variables send
  // driver and data-source registration to the temporary folder.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<platform::testing::TempFolder>("kalivo-db");
    std::ofstream(dir_->File("odbcinst.ini")).flush();
    env_ = std::make_unique<platform::testing::ScopedEnv>();
    env_->Set("ODBCSYSINI", dir_->Path().string()).Set("ODBCINI", dir_->File("user.ini"));
  }
  // The variables are restored before the folder they name is deleted.
  static void TearDownTestSuite() {
    env_.reset();
    dir_.reset();
  }
  static std::string SystemIni() { return ReadFile(dir_->File("odbc.ini")); }

  platform::FakeDialogs dialogs_;
  static inline std::unique_ptr<platform::testing::TempFolder> dir_;
  static inline std::unique_ptr<platform::testing::ScopedEnv> env_;
};

// Fails one step of the installation, with or without an error of the installer.
class FailingStep : public platform::OdbcInstallerWrapper {
 public:
  // Steps 3, 4 and 5 stand for InstallDriverEx, ConfigDriver and adding the data source; any other
  // step passes every call through.
  FailingStep(platform::OdbcInstaller& target, int step, platform::OdbcInstallerError error)
      : OdbcInstallerWrapper(target), step_(step), error_(std::move(error)) {}
  bool InstallDriverEx(std::string_view d, const std::string& in, std::string& out, std::uint16_t r,
                       std::uint32_t& u) override {
    // The && short-circuits, so a failing step never reaches the real installer.
    return step_ != 3 && target().InstallDriverEx(d, in, out, r, u);
  }
  bool ConfigDriver(std::uint16_t r, const std::string& d, const std::string& a,
                    std::string& m) override {
    return step_ != 4 && target().ConfigDriver(r, d, a, m);
  }
  bool ConfigDataSource(std::uint16_t r, const std::string& d, std::string_view a) override {
    // Only the add fails; removing an earlier data source of the same name still reaches the real
    // installer.
    if (step_ == 5 && r == platform::kOdbcAddSysDsn) return false;
    return target().ConfigDataSource(r, d, a);
  }
  // Every error query returns the case's error, so code 0 makes InstallDataSource show its own
  // step text, and code 11 shows "Treiber kaputt".
  platform::OdbcInstallerError InstallerError(int) override { return error_; }

 private:
  int step_;
  platform::OdbcInstallerError error_;
};

TEST_F(OdbcSourcesTest, AFailingStepShowsTheInstallerTextElseItsOwn) {
  struct Case {
    int step;
    platform::OdbcInstallerError error;
    const char* shown;
  } cases[] = {
      {3, {}, "Fehler bei SQLInstallDriverEx"},
      {4, {}, "Fehler bei SQLConfigDriver"},
      {5, {}, "Fehler bei SQLConfigDataSource"},
      {4, {11, "Treiber kaputt"}, "Treiber kaputt"},
  };
  for (const Case& c : cases) {
    FailingStep odbc(platform::OdbcInstaller::Default(), c.step, c.error);
    platform::FakeDialogs dialogs;
    EXPECT_EQ(InstallDataSource(odbc, dialogs, DataSourceKind::SqlServer, "/opt/tds", "srv",
                                "Fehlschlag", "d"),
              0);
    ASSERT_EQ(dialogs.calls().size(), 1u) << c.shown;
    EXPECT_EQ(dialogs.calls()[0].text, c.shown);
    EXPECT_EQ(dialogs.calls()[0].caption, "Vondra.dll");
    EXPECT_EQ(dialogs.calls()[0].style, platform::mbOKOnly);
  }
  // Steps 3 and 4 fail before the add, and step 5 refuses it, so no case leaves a [Fehlschlag]
  // section.
  EXPECT_EQ(SystemIni().find("[Fehlschlag]"), std::string::npos);
}

// With a null target the server becomes "(local)"; the brackets in the name make the real
// installer fail, and its message replaces the step text.
TEST_F(OdbcSourcesTest, TheInstallerOwnErrorTextIsShown) {
  // A data-source name that the installer refuses; our setup library says why.
  EXPECT_EQ(InstallDataSource(platform::OdbcInstaller::Default(), dialogs_,
                              DataSourceKind::SqlServer, "/opt/tds", nullptr, "bad[name]", "d"),
            0);
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].text, "Ungültiger Name der Datenquelle");
}

TEST_F(OdbcSourcesTest, OverlongNamesAreRefusedBeforeAnythingChanges) {
  // The first, valid installation gives the ini a state to compare against.
  ASSERT_EQ(InstallDataSource(platform::OdbcInstaller::Default(), dialogs_, DataSourceKind::Access,
                              "/opt/sqlite", "/db/a.db", "Bleibt", "d"),
            1);
  std::string before = SystemIni();
  // 1,100 characters exceed the 1,024-byte capacity on their own. An overlong folder also
  // lengthens the data source's Driver path, but the driver list is checked first, so its text is
  // the one shown.
  std::string longText(1100, 'x');
  struct Case {
    const char* dir;
    const char* description;
    const char* shown;
  } cases[] = {
      {longText.c_str(), "d", "Fehler bei SQLInstallDriverEx"},
      {"/opt/sqlite", longText.c_str(), "Fehler bei SQLConfigDataSource"},
  };
  for (const Case& c : cases) {
    platform::FakeDialogs dialogs;
    EXPECT_EQ(InstallDataSource(platform::OdbcInstaller::Default(), dialogs, DataSourceKind::Access,
                                c.dir, "/db/a.db", "Bleibt", c.description),
              0);
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, c.shown);
  }
  // An unchanged ini shows that not even the removal of the existing "Bleibt" ran.
  EXPECT_EQ(SystemIni(), before);
}

TEST_F(OdbcSourcesTest, DriverManagerFolderMustFitTheBuffer) {
  // Two bytes hold one character and the NUL, which is too little for the folder path, so the call
  // returns 0.
  char small[2] = "?";
  EXPECT_EQ(InstallDriverManager(platform::OdbcInstaller::Default(), small, sizeof small), 0);
  char buffer[512] = {};
  EXPECT_EQ(InstallDriverManager(platform::OdbcInstaller::Default(), buffer, sizeof buffer), 1);
  // On success the buffer holds the folder, ended by a NUL.
  EXPECT_TRUE(std::filesystem::is_directory(buffer)) << buffer;
}

}  // namespace
}  // namespace instavo
