#pragma once
// The spreadsheet program as an installer drives it through automation: start it, open a
// workbook, and manage its add-in collection (add, list by index from 1, installed flag),
// then close and quit. On Linux the program is LibreOffice Calc and its add-ins are
// extensions managed with `unopkg`:
//   - the collection is the add-in store, a folder holding the add-in files that were added
//     (AddAddIn copies the file there); an add-in's Title is the display name in its
//     description.xml, its FullName the copy in the store;
//   - Installed means "deployed": this LibreOffice has no enable/disable, an extension is in
//     use while it is deployed, so setting Installed deploys (`unopkg add`) or removes
//     (`unopkg remove <identifier>`) it.
// Environment: KALIVO_UNOPKG names the unopkg program (default "unopkg" on the PATH);
// KALIVO_OFFICE_PROFILE, when set, is a folder that holds a private LibreOffice profile,
// package cache and add-in store (for tests); otherwise the user's profile is used and the
// store is $XDG_DATA_HOME/kalivo/addins. As root unopkg works on the shared extensions.
//
// Calls after a successful Start throw SpreadsheetError when the program refuses them.
// One session at a time; one caller thread.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class SpreadsheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Spreadsheet {
 public:
  virtual ~Spreadsheet() = default;
  // Starts the program for the automation class `progId` ("Excel.Application.8" or ".5");
  // false when it is missing or cannot be started.
  virtual bool Start(std::string_view progId) = 0;
  virtual void AddWorkbook() = 0;
  virtual int AddInCount() = 0;
  // Index from 1 to AddInCount().
  virtual std::string AddInTitle(int index) = 0;
  virtual std::string AddInFullName(int index) = 0;
  virtual bool AddInInstalled(int index) = 0;
  virtual void SetAddInInstalled(int index, bool installed) = 0;
  // Adds the add-in file to the collection (copied into the store when `copyFile`) and
  // returns its index.
  virtual int AddAddIn(const std::string& file, bool copyFile) = 0;
  // Deletes an add-in file from disk; false when it cannot be deleted.
  virtual bool DeleteAddInFile(const std::string& fullName) = 0;
  virtual void CloseWorkbook() = 0;
  virtual void Quit() = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static Spreadsheet& Default();
};

// Forwards every call to a target; tests override one call to inject a fault.
class SpreadsheetWrapper : public Spreadsheet {
 public:
  explicit SpreadsheetWrapper(Spreadsheet& target) : target_(target) {}
  bool Start(std::string_view progId) override { return target_.Start(progId); }
  void AddWorkbook() override { target_.AddWorkbook(); }
  int AddInCount() override { return target_.AddInCount(); }
  std::string AddInTitle(int index) override { return target_.AddInTitle(index); }
  std::string AddInFullName(int index) override { return target_.AddInFullName(index); }
  bool AddInInstalled(int index) override { return target_.AddInInstalled(index); }
  void SetAddInInstalled(int index, bool installed) override {
    target_.SetAddInInstalled(index, installed);
  }
  int AddAddIn(const std::string& file, bool copyFile) override {
    return target_.AddAddIn(file, copyFile);
  }
  bool DeleteAddInFile(const std::string& fullName) override {
    return target_.DeleteAddInFile(fullName);
  }
  void CloseWorkbook() override { target_.CloseWorkbook(); }
  void Quit() override { target_.Quit(); }

 protected:
  Spreadsheet& target() const { return target_; }

 private:
  Spreadsheet& target_;
};

}  // namespace platform
