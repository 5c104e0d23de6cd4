/*
 * ErrMgrTest resets the module state and points the host at a fake system, a fixed clock and a
 * registry stored as files in a temporary folder, while dialogs go to a recorder. TearDown gives
 * the host back to the platform defaults and resets the state again. The free helpers cut a report
 * at CR LF and pick out or count its parts. Inner wraps a body in the handler form that reports
 * and passes the error on. ErrMgrDbTest also opens a connection on an empty database file, creates
 * a table, and reads the ADO block and the last line of the current report.
 */
#pragma once
// The surroundings of the error manager's tests: a host with fixed machine values and a fixed
// clock, the per-user registry in a temporary folder, recording dialogs, and helpers that read
// a report line by line. ErrMgrDbTest adds an open file database.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/fake_system_info.h"
#include "platform/testing/temp_folder.h"
#include "runtime/day_number.h"
#include "runtime/dictionary.h"

namespace errmgr::testing {

using runtime::AppError;
using runtime::Variant;

inline constexpr double kNow = 0.58691;  // 14:05:09 as a fraction of the day

inline std::string Dashes(std::size_t n) { return std::string(n, '-'); }

// The text is split only at CR LF. A trailing CR LF adds no empty last element and an empty text
// gives no lines, while an empty line in between is kept.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    auto pos = text.find("\r\n", start);
    if (pos == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, pos - start));
    start = pos + 2;
  }
}

// rfind at position 0 is a prefix test: only lines that begin with "  Call Stack: " are kept.
inline std::vector<std::string> CallStackLines(const std::string& report) {
  std::vector<std::string> out;
  for (const auto& l : Lines(report))
    if (l.rfind("  Call Stack: ", 0) == 0) out.push_back(l);
  return out;
}

// The search restarts one past each hit, so overlapping matches count: "aa" is found twice in
// "aaa".
inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// A throwing procedure whose handler reports and passes the error on, as every inner
// procedure of the tools does.
inline void Inner(const std::string& method, const errmgr::Values& values,
                  const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    errmgr::ErrorIn(method, values, errmgr::errReraise | errmgr::errMarkHandled);
  }
}

class ErrMgrTest : public ::testing::Test {
 protected:
  // ResetState comes first so that a report, copy or messages left by another test cannot leak in.
  // The fake values are what the report header should show, including a system error text with a
  // line break in it.
  void SetUp() override {
    errmgr::ResetState();
    system_.computerName = "PRAXIS-PC";
    system_.osCode = 601;
    system_.userName = "anna";
    system_.screenResolution = "1920x1080";
    system_.windowsFolder = "/etc";
    system_.tempFolder = "/tmp";
    system_.freeDiskMB = 1234.5;
    system_.installedMemoryMB = 8000.4;
    system_.freeMemoryMB = 2000.6;
    system_.programFolder = folder_.String();
    system_.executableName = "Solvik3";
    system_.systemErrorText = "Datei nicht\r\ngefunden";
    auto& h = errmgr::GetHost();
    h.clock = &clock_;
    h.system = &system_;
    h.registry = &registry_;
    h.files = &platform::FileSystem::Default();
    h.programVersion = "3.0.0";
    h.adoVersion = [] { return std::string("2.8"); };
  }
  // ResetHost removes the host's pointers to this fixture's members before those members are
  // destroyed.
  void TearDown() override {
    errmgr::ResetHost();
    errmgr::ResetState();
  }

  std::string ReadFile(const std::string& name) const { return folder_.Read(name); }
  // The per-user warning setting of the program; std::nullopt removes it.
  void SetWarningSetting(const std::optional<std::string>& value) {
    // The setting lives under kWarningSettingKey plus the executable name set in SetUp.
    const std::string key = std::string(errmgr::kWarningSettingKey) + "\\Solvik3";
    if (value)
      ASSERT_EQ(registry_.WriteString(platform::HKEY_CURRENT_USER, key, "message", *value), 0);
    else
      registry_.DeleteValue(platform::HKEY_CURRENT_USER, key, "message");
  }

  // Members are built in declaration order: folder_ must come before registry_, which keeps its
  // files there, and dialogs_ must come before the scope that makes it the default dialogs.
  platform::testing::TempFolder folder_{"errmgr-test"};
  platform::FixedClock clock_{runtime::DayNumberFromDate(2024, 3, 15) + kNow};
  platform::testing::FakeSystemInfo system_;
  platform::FileRegistry registry_{platform::RegistryFiles::InFolder(folder_.String())};
  platform::FakeDialogs dialogs_;
  platform::DefaultDialogsScope dialogsScope_{dialogs_};
};

class ErrMgrDbTest : public ErrMgrTest {
 protected:
  void SetUp() override {
    ErrMgrTest::SetUp();
    std::ofstream(folder_.Path() / "k.db").flush();  // an empty file is an empty database
    cn_ = std::make_shared<db::Connection>();
    cn_->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + (folder_.Path() / "k.db").string());
    cn_->Execute("CREATE TABLE t (a INTEGER)");
  }
  // Returns the lines from "  ADO Info: " up to, but not including, the first line that begins
  // with "  Call Stack". With no ADO line, begin equals end and the result is empty.
  std::vector<std::string> AdoBlock() const {
    const auto lines = Lines(errmgr::ErrorReport());
    auto begin = std::find(lines.begin(), lines.end(), "  ADO Info: ");
    auto end = std::find_if(begin, lines.end(),
                            [](const std::string& l) { return l.rfind("  Call Stack", 0) == 0; });
    return {begin, end};
  }
  std::string Last() const { return Lines(errmgr::ErrorReport()).back(); }
  std::shared_ptr<db::Connection> cn_;
};

}  // namespace errmgr::testing
