// The add-in installation's order of calls against an in-memory spreadsheet program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "instavo/spreadsheet_addin.h"
#include "platform/testing/fake_dialogs.h"

namespace instavo {
namespace {

// One entry of the fake collection; fullName is the path that DeleteAddInFile receives.
struct FakeAddIn {
  std::string title;
  std::string fullName;
  bool installed = false;
};

// An add-in collection in memory that records the calls that change something.
class FakeSpreadsheet : public platform::Spreadsheet {
 public:
  // The call is recorded before it throws, so a start that fails still appears in calls.
  bool Start(std::string_view progId) override {
    calls.push_back("Start " + std::string(progId));
    if (startThrows)
      throw std::filesystem::filesystem_error(
          "Profil nicht anlegbar", std::make_error_code(std::errc::read_only_file_system));
    return startable;
  }
  void AddWorkbook() override { calls.push_back("AddWorkbook"); }
  int AddInCount() override { return static_cast<int>(addIns.size()); }
  // Indexes are 1-based like the collection's; at() throws on an index outside it.
  std::string AddInTitle(int i) override { return addIns.at(i - 1).title; }
  std::string AddInFullName(int i) override { return addIns.at(i - 1).fullName; }
  bool AddInInstalled(int i) override { return addIns.at(i - 1).installed; }
  // Recorded as "SetInstalled 1" or "SetInstalled 0" before the refusal, so a refused step still
  // appears in the call list.
  void SetAddInInstalled(int i, bool installed) override {
    calls.push_back("SetInstalled " + std::to_string(installed));
    if (refuseInstalled) throw platform::SpreadsheetError("refused");
    addIns.at(i - 1).installed = installed;
  }
  int AddAddIn(const std::string& file, bool copyFile) override {
    calls.push_back("AddAddIn " + file + (copyFile ? " copy" : ""));
    for (size_t i = 0; i < addIns.size(); ++i)
      if (addIns[i].fullName == "/store/" + file) return static_cast<int>(i) + 1;
    addIns.push_back({"Titel von " + file, "/store/" + file, false});
    return static_cast<int>(addIns.size());
  }
  // Records the path, then either throws or returns deletable.
  bool DeleteAddInFile(const std::string& fullName) override {
    calls.push_back("Delete " + fullName);
    if (deleteThrows)
      throw std::filesystem::filesystem_error("Löschen", std::make_error_code(std::errc::io_error));
    return deletable;
  }
  void CloseWorkbook() override { calls.push_back("CloseWorkbook"); }
  void Quit() override { calls.push_back("Quit"); }

  // Only calls that change something or open and close the session are recorded; reads such as
  // AddInCount leave no trace.
  std::vector<FakeAddIn> addIns;
  std::vector<std::string> calls;
  // Each test sets these switches to make one step fail.
  bool startable = true;
  bool refuseInstalled = false;
  bool deletable = true;
  bool startThrows = false;
  bool deleteThrows = false;
};

using Calls = std::vector<std::string>;

// A failed start ends the run: AddWorkbook, CloseWorkbook and Quit are never called.
TEST(SpreadsheetAddInTest, AProgramThatCannotStartIsReportedPerVersion) {
  struct Case {
    SpreadsheetVersion version;
    const char* progId;
    const char* text;
  } cases[] = {
      {SpreadsheetVersion::Excel8, "Start Excel.Application.8",
       "1. Excel8 konnte nicht gestartet werden, AddIn nicht installiert!"},
      {SpreadsheetVersion::Excel5, "Start Excel.Application.5",
       "1. Excel5 konnte nicht gestartet werden, AddIn nicht installiert!"},
  };
  for (const Case& c : cases) {
    FakeSpreadsheet app;
    app.startable = false;
    platform::FakeDialogs dialogs;
    EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, c.version, "k.oxt", true), 0);
    EXPECT_EQ(app.calls, Calls{c.progId});
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text, c.text);
    EXPECT_EQ(dialogs.calls()[0].style, platform::mbOKOnly);
  }
}

TEST(SpreadsheetAddInTest, InstallingSetsInstalledOnlyWhenItIsNot) {
  FakeSpreadsheet app;
  platform::FakeDialogs dialogs;
  EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, SpreadsheetVersion::Excel8, "k.oxt", true), 1);
  EXPECT_EQ(app.calls, (Calls{"Start Excel.Application.8", "AddWorkbook", "AddAddIn k.oxt copy",
                              "SetInstalled 1", "CloseWorkbook", "Quit"}));
  // The second installation gets back the entry that the first one installed, so SetInstalled is
  // skipped.
  app.calls.clear();
  EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, SpreadsheetVersion::Excel8, "k.oxt", true), 1);
  EXPECT_EQ(app.calls, (Calls{"Start Excel.Application.8", "AddWorkbook", "AddAddIn k.oxt copy",
                              "CloseWorkbook", "Quit"}));
  EXPECT_TRUE(app.addIns.at(0).installed);
  EXPECT_TRUE(dialogs.calls().empty());
}

TEST(SpreadsheetAddInTest, RemovalFindsTheExactTitleAndDeletesItsFile) {
  // An installed add-in is uninstalled first and then deleted. A refused delete gives 0 after the
  // same calls. "Kalivo" differs from "KALIVO" only in case and matches nothing, so nothing
  // changes.
  struct Case {
    const char* title;
    bool installed;
    bool deletable;
    int result;
    Calls changes;  // between AddWorkbook and CloseWorkbook
  } cases[] = {
      {"KALIVO", true, true, 1, {"SetInstalled 0", "Delete /store/kalivo.oxt"}},
      {"KALIVO", false, true, 1, {"Delete /store/kalivo.oxt"}},
      {"KALIVO", false, false, 0, {"Delete /store/kalivo.oxt"}},
      {"Kalivo", true, true, 0, {}},
  };
  for (const Case& c : cases) {
    FakeSpreadsheet app;
    app.deletable = c.deletable;
    // "Andere" comes first, so the walk must skip a different title before it matches at index 2.
    app.addIns = {{"Andere", "/store/andere.oxt", true},
                  {"KALIVO", "/store/kalivo.oxt", c.installed}};
    platform::FakeDialogs dialogs;
    EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, SpreadsheetVersion::Excel5, c.title, false),
              c.result)
        << c.title;
    Calls expected{"Start Excel.Application.5", "AddWorkbook"};
    expected.insert(expected.end(), c.changes.begin(), c.changes.end());
    expected.insert(expected.end(), {"CloseWorkbook", "Quit"});
    EXPECT_EQ(app.calls, expected) << c.title;
  }
  // An empty collection gives 0 before any title is read.
  FakeSpreadsheet empty;
  platform::FakeDialogs dialogs;
  EXPECT_EQ(InstallSpreadsheetAddIn(empty, dialogs, SpreadsheetVersion::Excel8, "KALIVO", false),
            0);
}

// The refused SetInstalled throws; the result is 0, and the workbook is still closed and the
// program quit.
TEST(SpreadsheetAddInTest, AFailingStepGivesZeroAndStillClosesAndQuits) {
  FakeSpreadsheet app;
  app.refuseInstalled = true;
  platform::FakeDialogs dialogs;
  EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, SpreadsheetVersion::Excel8, "k.oxt", true), 0);
  EXPECT_EQ(app.calls, (Calls{"Start Excel.Application.8", "AddWorkbook", "AddAddIn k.oxt copy",
                              "SetInstalled 1", "CloseWorkbook", "Quit"}));
}

// File-system errors of the program's start or of deleting the add-in are failures of the
// export, never exceptions that end the calling installer.
TEST(SpreadsheetAddInTest, FileSystemErrorsGiveZeroAndTheStartBox) {
  // A start that throws is treated like one that returned false: the same box appears, and no
  // workbook is opened.
  FakeSpreadsheet app;
  app.startThrows = true;
  platform::FakeDialogs dialogs;
  EXPECT_EQ(InstallSpreadsheetAddIn(app, dialogs, SpreadsheetVersion::Excel5, "k.oxt", true), 0);
  EXPECT_EQ(app.calls, (Calls{"Start Excel.Application.5"}));
  ASSERT_EQ(dialogs.calls().size(), 1u);
  EXPECT_EQ(dialogs.calls()[0].text,
            "1. Excel5 konnte nicht gestartet werden, AddIn nicht installiert!");

  // The delete throws after it is recorded; the result is 0, and closing and quitting still
  // follow.
  FakeSpreadsheet removing;
  removing.addIns = {{"KALIVO", "/store/k.oxt", false}};
  removing.deleteThrows = true;
  // The dialogs from the first part are reused; this part checks only the result and the calls.
  EXPECT_EQ(InstallSpreadsheetAddIn(removing, dialogs, SpreadsheetVersion::Excel8, "KALIVO", false),
            0);
  EXPECT_EQ(removing.calls, (Calls{"Start Excel.Application.8", "AddWorkbook",
                                   "Delete /store/k.oxt", "CloseWorkbook", "Quit"}));
}

}  // namespace
}  // namespace instavo
