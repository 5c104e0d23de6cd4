/*
 * Tests the message-box wrapper, the tracer and the database locator against a temporary folder.
 * The shared fixture points the error manager's host at a fake system whose program folder is that
 * folder, so the default error and trace files are created there. Message boxes go to fake dialogs
 * that record each call. TearDown clears the registration, host, error state and environment
 * variables the tests set, so every test starts alike.
 */
#include "dbtools/common/msgbox_ex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbtools/common/db_locator.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/tracer.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/registry.h"
#include "platform/testing/fake_system_info.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"

namespace {

using runtime::AppError;

// The search steps one past each match, so overlapping matches count: "aaa" holds "aa" twice.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// Binary mode keeps the \r\n pairs as written, since the tests compare bytes exactly; a missing
// file reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.Path();
    errmgr::ResetState();
    system_.programFolder = folder_.string();
    system_.executableName = "Linkfix";
    auto& h = errmgr::GetHost();
    h.system = &system_;
    h.adoVersion = [] { return std::string("2.8"); };
    // Registering with an empty path keeps the default error file derived from the host and marks
    // no report as saved.
    msgbox_ex::RegisterMsgBoxEx(nullptr, "");
  }
  // Undoes SetUp and removes the environment variables that tests set, so none leaks into the next
  // test.
  void TearDown() override {
    msgbox_ex::RegisterMsgBoxEx(nullptr, "");
    errmgr::ResetHost();
    errmgr::ResetState();
    unsetenv("KALIVO_TRACE");
    unsetenv("KALIVO_DB");
    unsetenv("KALIVO_REGISTRY_DIR");
  }

  platform::testing::TempFolder temp_{"dbcommon-test"};
  std::filesystem::path folder_;
  platform::testing::FakeSystemInfo system_;
  platform::FakeDialogs dialogs_;
  // Must be declared after dialogs_: members are built in declaration order and destroyed in
  // reverse, so the fake outlives its time as the default dialogs.
  platform::DefaultDialogsScope dialogsScope_{dialogs_};
};

using MsgBoxExTest = TempFolderTest;

// ErrorIn completes a report inside the handler. MsgBoxEx then sees CompletedReports past savedAt
// and saves that report unchanged, with no extra MSGBOX_ERRORCLOSE call.
TEST_F(MsgBoxExTest, HandlerReportGoesToTheErrorFileOnce) {
  dialogs_.QueueMsgBox(platform::mrOK);
  try {
    throw AppError(5, "kaputt");
  } catch (...) {
    errmgr::ErrorIn("modMain.main", {}, errmgr::errMarkHandled);
    EXPECT_EQ(msgbox_ex::MsgBoxEx("Unerwarteter Fehler 5: kaputt\r\n[modMain.main]",
                                  platform::mbCritical),
              platform::mrOK);
  }
  const std::string saved = ReadFile(folder_ / "Linkfix.err");
  const std::string rule(65, '=');
  // The expected order is the pMbxLogToFile marker, then the banner of 65 '=' characters, then the
  // report, which itself begins with a line break before Datum/Zeit.
  EXPECT_EQ(saved.rfind("\r\n*** written by pMbxLogToFile ***\r\n\r\n" + rule +
                            "\r\nL O G E V E N T (from Msgbox)\r\n" + rule + "\r\n\r\n  Datum/Zeit",
                        0),
            0u)
      << saved;
  EXPECT_EQ(Count(saved, "Call Stack: "), 1u);
  EXPECT_EQ(Count(saved, "MSGBOX_ERRORCLOSE"), 0u);
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbCritical);
  EXPECT_EQ(dialogs_.calls()[0].caption, "");  // the application title

  // Later plain messages save nothing more.
  msgbox_ex::MsgBoxEx("Der Korrekturlauf wurde erfolgreich abgeschlossen.",
                      platform::mbInformation);
  // Outside any handler, with savedOnce set and savedAt equal to CompletedReports, Err() counts as
  // stale, so the file stays unchanged.
  EXPECT_EQ(ReadFile(folder_ / "Linkfix.err"), saved);
}

// No ErrorIn runs first, so savedAt still equals CompletedReports from registration, and MsgBoxEx
// writes the report itself under the method name MSGBOX_ERRORCLOSE.
TEST_F(MsgBoxExTest, ErrorWithoutReportGetsOneThroughErrorIn) {
  try {
    throw AppError(91);
  } catch (...) {
    msgbox_ex::MsgBoxEx("Fehler");
  }
  const std::string saved = ReadFile(folder_ / "Linkfix.err");
  EXPECT_NE(saved.find("  Methode      : MSGBOX_ERRORCLOSE \r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("  Call Stack: MSGBOX_ERRORCLOSE() "), std::string::npos);
}

// With Err().number 0, nothing is saved and no file is created, but the box is still shown.
TEST_F(MsgBoxExTest, NoErrorNoSave) {
  msgbox_ex::MsgBoxEx("Hallo");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Linkfix.err"));
  EXPECT_EQ(dialogs_.calls().size(), 1u);
}

TEST_F(MsgBoxExTest, ActiveTracerTakesTheReport) {
  // Adding 0.5 day to the date gives noon, hence the 12:00:00 stamp below.
  auto clock =
      std::make_shared<platform::FixedClock>(runtime::DayNumberFromDate(2024, 3, 15) + 0.5);
  auto tracer = std::make_shared<Tracer>(clock);
  // TearDown leaves the trace variable unset, which gives level 5, so the tracer is active and
  // takes the report instead of the error file.
  ASSERT_TRUE(tracer->Initialise("KVDBUTIL", folder_.string(), "Linkfix"));
  msgbox_ex::RegisterMsgBoxEx(tracer, "");
  try {
    throw AppError(5, "kaputt");
  } catch (...) {
    errmgr::ErrorIn("frmMain.cmdOk_Click", {}, errmgr::errMarkHandled);
    msgbox_ex::MsgBoxEx("Unerwarteter Fehler");
  }
  const std::string trace = ReadFile(folder_ / "Linkfix.trc");
  EXPECT_EQ(trace.rfind("2024-03-15 12:00:00 [0] KVDBUTIL shmMsgboxEx.pMbxSaveError\n\n=====", 0),
            0u)
      << trace;
  EXPECT_NE(trace.find("  Call Stack: frmMain.cmdOk_Click() "), std::string::npos);
  // The tracer writes plain \n line ends, so no \r from the report reaches the trace.
  EXPECT_EQ(trace.find('\r'), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Linkfix.err"));
}

TEST_F(MsgBoxExTest, RegisteredErrorFileTakesPrecedence) {
  const auto path = folder_ / "sub.err";
  msgbox_ex::RegisterMsgBoxEx(nullptr, path.string());
  msgbox_ex::pMbxLogToFile("eins");
  EXPECT_EQ(ReadFile(path), "\r\n*** written by pMbxLogToFile ***\r\neins\r\n");
}

using TracerTest = TempFolderTest;

// Level 1 keeps entries of level 0 and 1 and drops level 5. A second text line is indented four
// spaces, and 0.25 day gives 06:00:00. The trailing slash on the folder does not appear doubled in
// FilePath.
TEST_F(TracerTest, EntriesLevelsAndLines) {
  setenv("KALIVO_TRACE", "1", 1);
  auto clock =
      std::make_shared<platform::FixedClock>(runtime::DayNumberFromDate(2024, 3, 15) + 0.25);
  Tracer t(clock);
  ASSERT_TRUE(t.Initialise("KVDBUTIL", folder_.string() + "/", "Linkfix"));
  EXPECT_TRUE(t.IsActive());
  EXPECT_EQ(t.FilePath(), (folder_ / "Linkfix.trc").string());
  t.Write("ORV KALIVO Pelisto URL Korrektur, Version 3.0.0", 0, "modMain.SetupTracing", 0);
  t.Write("Correcting URL placeholder", 5, "clsKalivoDb.CorrectAssignments", 0);  // above level 1
  t.Write("zwei\r\nZeilen", 1, "m.P");
  EXPECT_EQ(ReadFile(folder_ / "Linkfix.trc"),
            "2024-03-15 06:00:00 [0] KVDBUTIL modMain.SetupTracing: ORV KALIVO Pelisto URL "
            "Korrektur, Version 3.0.0\n"
            "2024-03-15 06:00:00 [1] KVDBUTIL m.P: zwei\n    Zeilen\n");
}

TEST_F(TracerTest, ActivityFromTheEnvironment) {
  struct Case {
    const char* value;
    int level;
  };
  // An unset or unreadable value gives 5, "off" and "-1" give -1, and values above 9 are capped at
  // 9.
  const Case cases[] = {{nullptr, 5}, {"off", -1}, {"-1", -1}, {"0", 0},
                        {"9", 9},     {"42", 9},   {"x", 5}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("KALIVO_TRACE", c.value, 1);
    else
      unsetenv("KALIVO_TRACE");
    EXPECT_EQ(Tracer::LevelFromEnvironment(), c.level) << (c.value ? c.value : "(unset)");
  }
  setenv("KALIVO_TRACE", "off", 1);
  Tracer t;
  // At level -1, Initialise fails, and Write on the inactive tracer creates no file.
  EXPECT_FALSE(t.Initialise("KVDBUTIL", folder_.string(), "Linkfix"));
  EXPECT_FALSE(t.IsActive());
  t.Write("nichts", 0, "m.P");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Linkfix.trc"));
}

// When the given folder does not exist, the trace file goes to a subfolder of XDG_STATE_HOME.
TEST_F(TracerTest, UnwritableFolderFallsBackToTheStateFolder) {
  setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
  Tracer t;
  ASSERT_TRUE(t.Initialise("KVDBUTIL", (folder_ / "missing" / "bin").string(), "Linkfix"));
  EXPECT_EQ(t.FilePath(), (folder_ / "state" / "kalivo" / "Linkfix.trc").string());
  unsetenv("XDG_STATE_HOME");
}

using DbLocatorTest = TempFolderTest;

// Each later source overrides the one before: registry, then the database environment variable,
// then ExplicitValue. Origin names the source used.
TEST_F(DbLocatorTest, ExplicitThenEnvironmentThenRegistry) {
  setenv("KALIVO_REGISTRY_DIR", folder_.c_str(), 1);
  const auto file = folder_ / "kalivo.db";
  std::ofstream(file) << "";
  ASSERT_EQ(platform::WriteString(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\OV\\KALIVO",
                                  "ConnectionString",
                                  "Provider=SQLOLEDB;Data Source=srv;Initial Catalog=kalivo"),
            0);
  DbLocator locator({});
  locator.RaiseWhenMissing = true;
  auto target = locator.Locate();
  // The registry connection string selects the Odbc engine and is shown unchanged.
  EXPECT_EQ(target->engine, db::Engine::Odbc);
  EXPECT_EQ(target->shownString, "Provider=SQLOLEDB;Data Source=srv;Initial Catalog=kalivo");
  EXPECT_EQ(locator.Origin(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\OV\\KALIVO\\ConnectionString");

  setenv("KALIVO_DB", file.c_str(), 1);
  target = locator.Locate();
  // A plain file path selects the SQLite file engine, and the shown string gets a Jet provider
  // prefix.
  EXPECT_EQ(target->engine, db::Engine::SQLiteFile);
  EXPECT_EQ(target->filePath, file.string());
  EXPECT_EQ(target->shownString, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string());
  EXPECT_EQ(locator.Origin(), "KALIVO_DB");

  locator.ExplicitValue = "Provider=MSDASQL;DSN=kalivo;PWD=geheim";
  target = locator.Locate();
  // The password stays in the driver string but is removed from the shown string.
  EXPECT_EQ(target->odbcString, "DSN=kalivo;PWD=geheim") << "the driver gets the password";
  EXPECT_EQ(target->shownString, "Provider=MSDASQL;DSN=kalivo");
  EXPECT_EQ(locator.Origin(), "--db");
}

TEST_F(DbLocatorTest, NothingConfiguredOrFileMissing) {
  setenv("KALIVO_REGISTRY_DIR", folder_.c_str(), 1);
  DbLocator locator({});
  // With nothing configured, Locate returns an empty optional. With RaiseWhenMissing, it instead
  // raises user error kObjectErrorBase + 4096 + 101, whose text names --db.
  EXPECT_FALSE(locator.Locate().has_value());
  locator.RaiseWhenMissing = true;
  try {
    locator.Locate();
    FAIL() << "no database configured must raise";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number, runtime::kObjectErrorBase + 4096 + 101);
    EXPECT_TRUE(errmgr::IsUserError(e.number));
    EXPECT_NE(e.description.find("--db"), std::string::npos);
  }
  // Both a bare path and a "Data Source=" form are checked for the file, and the message quotes
  // the value exactly as given.
  for (const std::string& value :
       {(folder_ / "fehlt.mdb").string(), "Data Source=" + (folder_ / "fehlt.mdb").string()}) {
    locator.ExplicitValue = value;
    try {
      locator.Locate();
      FAIL() << "a missing database file must raise: " << value;
    } catch (const AppError& e) {
      EXPECT_EQ(e.description,
                "Die KALIVO-Datenbank '" + value + "' (angegeben über --db) wurde nicht gefunden.");
    }
  }
}

// The relative name is resolved against the current folder. The semicolon in the path makes the
// shown Data Source quoted, so it is not read as a separator.
TEST_F(DbLocatorTest, RelativeFileBecomesAbsoluteAndSemicolonsAreQuoted) {
  const auto file = folder_ / "a;b.db";
  std::ofstream(file) << "";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  DbLocator locator({});
  locator.ExplicitValue = "a;b.db";
  const auto target = locator.Locate();
  EXPECT_EQ(target->filePath, file.string());
  EXPECT_EQ(target->shownString,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" + file.string() + "\"");
  std::filesystem::current_path(previous);
}

}  // namespace
