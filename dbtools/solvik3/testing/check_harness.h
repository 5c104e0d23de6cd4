#pragma once
// CheckHarness: everything a check test needs around one check, in one object.
//
//   solvik3::testing::CheckHarness h(35);            // database version 35, one praxis row
//   h.db().Insert("termine", {{"nr", 1}, ...});      // just the rows that show the fault
//   clsTestHolidays t;
//   EXPECT_EQ(h.Run(t), trWarning);
//   EXPECT_EQ(h.ReportLines(), (std::vector<std::string>{"  ...", ...}));
//   h.dialogs().QueueMsgBox(platform::mrYes);        // unscripted boxes take the default button
//   h.Repair(t);
//
// It owns a temporary folder (removed at the end), a dbgen::Fixture "kalivo.db" in it, a
// db::Connection with client-side cursors opened on the fixture, and a clsTestEnvironment that
// carries that connection, the version, blInternalPats = false, a FixedClock (15.03.2024
// 10:30:00 until SetToday/SetNow) and a platform::FakeDialogs. The report is "REPORT.TXT" in
// the folder.
// The schema reference path of the environment is left empty (the default place).
//
// The error manager is process-wide: the harness resets its state at construction, and while
// the harness lives the error manager's warnings (errmgr::Assert, WriteWarning) are shown
// through the harness's dialogs, logged to "<exe>.log" in the temporary folder and stamped
// with the harness's clock; the destructor gives the error manager its platform defaults back.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbtools/solvik3/contract.h"
#include "dbtools/solvik3/environment.h"
#include "platform/clock.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/registry.h"
#include "platform/testing/fake_system_info.h"
#include "platform/testing/temp_folder.h"
#include "tools/dbgen/dbgen.h"

namespace solvik3::testing {

class CheckHarness {
 public:
  // `withPraxisRow` false leaves table praxis empty (then nDBVersion is -1, as the window sets
  // it for such a database).
  explicit CheckHarness(std::int32_t version = 35, bool withPraxisRow = true);
  ~CheckHarness();
  CheckHarness(const CheckHarness&) = delete;
  CheckHarness& operator=(const CheckHarness&) = delete;

  dbgen::Fixture& db() { return *fixture_; }
  clsTestEnvironment& env() { return env_; }
  platform::FakeDialogs& dialogs() { return *dialogs_; }
  platform::FixedClock& clock() { return *clock_; }

  // init(&env), indentation 0, the report opened anew (emptied), RunTest. Returns the level;
  // an error of the check propagates to the test. The report stays open, so a test can read
  // the lines and run or repair again.
  std::int32_t Run(ISolvikTest& test);
  // The report opened for appending, init(&env) when the object is also an ISolvikTest, then
  // RunRepair. Errors propagate.
  void Repair(IRepairable& test);

  // The report's lines without the "hh:mm:ss " stamp (indentation blanks kept; a line written
  // with indentation 0 starts right after the stamp's blank) and without CR. Continuation lines
  // of a text with embedded line breaks carry no stamp and come as written.
  std::vector<std::string> ReportLines() const;
  // Every row of a statement on the harness's connection, each cell as its type and text
  // ("3:42|8:Muster|1:Null|"), in the order read: two statements compare row for row.
  std::vector<std::string> AllRows(const std::string& sql);
  // The raw report file content (stamps and CR LF included).
  std::string ReportText() const;
  const std::string& ReportPath() const { return reportPath_; }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

  // Today for the checks (time of day 10:30:00), or a full date serial.
  void SetToday(int year, int month, int day);
  void SetNow(double serial) { clock_->Set(serial); }

 private:
  // Declaration order is destruction order in reverse: the environment (and its connection)
  // goes first, the folder last.
  platform::testing::TempFolder folder_{"solvik3-check"};
  platform::testing::FakeSystemInfo system_;
  platform::FileRegistry registry_;
  std::unique_ptr<dbgen::Fixture> fixture_;
  std::shared_ptr<platform::FixedClock> clock_;
  std::shared_ptr<platform::FakeDialogs> dialogs_;
  platform::DefaultDialogsScope dialogsScope_;  // the error manager's warning boxes
  std::string reportPath_;
  clsTestEnvironment env_;
};

}  // namespace solvik3::testing
