/*
 * Checks how clsTestEnvironment writes its report, using a temporary folder and a clock pinned to
 * one moment. Each test opens a report through SetupOutput, logs, closes it, and compares the
 * bytes read back from disk. SetUp resets the error manager's state and fixes the clock, so every
 * line starts with 09:05:07. TearDown closes any report still open and resets the error state
 * again, so a failed test leaves neither an open file nor a pending error for the next one.
 */
#include "dbtools/solvik3/environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"

namespace solvik3 {
namespace {

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errmgr::ResetState();
    folder_ = temp_.Path();
    report_ = (folder_ / "REPORT.TXT").string();
    // The clock value is a day number plus a fraction of a day: 9*3600 + 5*60 + 7 = 32707 seconds,
    // and 32707 / 86400 is about 0.3786 of a day, which the report prints as 09:05:07.
    clock_ = std::make_shared<platform::FixedClock>(runtime::DayNumberFromDate(2024, 3, 15) +
                                                    (9 * 3600 + 5 * 60 + 7) / 86400.0);
    env_.SetClock(clock_);
  }
  void TearDown() override {
    env_.CloseReport();
    errmgr::ResetState();
  }
  // Reads in binary mode, so CR LF pairs come back exactly as written.
  std::string Report() const {
    std::ifstream in(report_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  platform::testing::TempFolder temp_{"environment-test"};
  std::filesystem::path folder_;
  std::string report_;
  std::shared_ptr<platform::FixedClock> clock_;
  // Declared after temp_, so env_ and its report stream are destroyed before the temporary folder.
  clsTestEnvironment env_;
};

// The indent goes 0, 2, 4, 2, 0, which gives 1, 3, 5, 3 and 1 blanks after the time. An embedded
// LF or CR LF is written as CR LF, and only the first part of the text gets a time stamp.
TEST_F(EnvironmentTest, ReportLinesCarryTimeIndentAndCrLf) {
  env_.SetupOutput(report_, false);
  env_.Log("************************************************");
  env_.Indent();
  env_.Log("Tabelle: termine");
  env_.Indent();
  env_.Log("Feld äöü unerwartet NULLable");
  env_.IndentDec();
  env_.Log("zwei\nZeilen\r\nund drei");
  env_.IndentZero();
  env_.Log("");
  EXPECT_EQ(Report(),
            "09:05:07 ************************************************\r\n"
            "09:05:07   Tabelle: termine\r\n"
            "09:05:07     Feld äöü unerwartet NULLable\r\n"
            "09:05:07   zwei\r\nZeilen\r\nund drei\r\n"
            "09:05:07 \r\n");
}

// CloseReport writes a blank line and two closing lines at the indent in force (2 here, so three
// blanks), then sets the indent back to 0.
TEST_F(EnvironmentTest, CloseReportWritesTheClosingLines) {
  env_.SetupOutput(report_, false);
  env_.Indent();
  env_.CloseReport();
  EXPECT_FALSE(env_.ReportOpen());
  EXPECT_EQ(env_.CurrentIndent(), 0);
  EXPECT_EQ(Report(),
            "09:05:07   \r\n"
            "09:05:07   Dieser Bericht wurde erzeugt am 15.03.2024 09:05:07\r\n"
            "09:05:07   Ersteller: Kalivo Solvik3 Analyzer\r\n");
}

// A run (append false) truncates what an earlier run left. A repair (append true) adds to the
// file, after the reopening has closed the run's stream.
TEST_F(EnvironmentTest, RunWritesAnewAndRepairAppends) {
  env_.SetupOutput(report_, false);
  env_.Log("alt");
  env_.CloseReport();
  env_.SetupOutput(report_, false);
  env_.Log("Lauf");
  env_.SetupOutput(report_, true);  // reopening closes the previous stream
  env_.Log("Reparatur");
  env_.CloseReport();
  const std::string text = Report();
  EXPECT_EQ(text.find("alt"), std::string::npos);
  // rfind from position 0 matches only at the start, so the file must begin with these two lines.
  EXPECT_EQ(text.rfind("09:05:07 Lauf\r\n09:05:07 Reparatur\r\n", 0), 0u);
}

// Without SetupOutput, neither Log nor CloseReport creates a file or records an error.
TEST_F(EnvironmentTest, WithoutReportTheLineIsLost) {
  EXPECT_NO_THROW(env_.Log("verloren"));
  EXPECT_NO_THROW(env_.CloseReport());
  EXPECT_FALSE(std::filesystem::exists(report_));
  EXPECT_EQ(errmgr::ErrorReport(), "");
}

// /dev/full opens but fails every write with no space left. Log turns this into the disk-full
// error naming the path, and records its own call and argument in the error manager's call stack.
TEST_F(EnvironmentTest, WriteFailureIsAnErrorOfLog) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  env_.SetupOutput("/dev/full", true);
  try {
    env_.Log("Zeile");
    FAIL() << "a failed write must raise";
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, runtime::kErrDiskFull);
    EXPECT_EQ(e.description, "Datenträger voll (/dev/full)");
  }
  EXPECT_NE(errmgr::ErrorReport().find("  Call Stack: clsTestEnvironment.Log(s='Zeile') "),
            std::string::npos);
  // After the failed close, the report still counts as closed.
  EXPECT_THROW(env_.CloseReport(), runtime::AppError);  // its closing lines fail the same way
  EXPECT_FALSE(env_.ReportOpen());
}

TEST_F(EnvironmentTest, ReportInAMissingFolderCannotBeOpened) {
  EXPECT_THROW(env_.SetupOutput((folder_ / "fehlt" / "REPORT.TXT").string(), false),
               runtime::AppError);
  EXPECT_FALSE(env_.ReportOpen());
}

// Checks the constructor's defaults: a callable pump, a running system clock, no version, no
// internal patients and no indent.
TEST_F(EnvironmentTest, HostServicesHaveWorkingDefaults) {
  clsTestEnvironment fresh;
  ASSERT_TRUE(fresh.DoEvents);
  fresh.DoEvents();
  EXPECT_GT(fresh.clock().Now(), runtime::DayNumberFromDate(2020, 1, 1));
  EXPECT_EQ(fresh.nDBVersion, -1);
  EXPECT_FALSE(fresh.blInternalPats);
  EXPECT_EQ(fresh.CurrentIndent(), 0);
}

}  // namespace
}  // namespace solvik3
