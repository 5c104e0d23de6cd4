#include "instavo/spreadsheet_addin.h"

#include <exception>
#include <string>

namespace instavo {

namespace {

int Install(platform::Spreadsheet& app, const std::string& file) {
  int index = app.AddAddIn(file, true);
  if (!app.AddInInstalled(index)) app.SetAddInInstalled(index, true);
  return 1;
}

int Remove(platform::Spreadsheet& app, const std::string& title) {
  if (app.AddInCount() <= 0) return 0;
  // Count is read again after every add-in, as the collection may change while we walk it.
  for (int i = 1; i <= app.AddInCount(); ++i) {
    if (app.AddInTitle(i) != title) continue;
    std::string fullName = app.AddInFullName(i);
    if (app.AddInInstalled(i)) app.SetAddInInstalled(i, false);
    return app.DeleteAddInFile(fullName) ? 1 : 0;
  }
  return 0;
}

}  // namespace

const char* SpreadsheetStartFailure(SpreadsheetVersion version) {
  return version == SpreadsheetVersion::Excel8
             ? "1. Excel8 konnte nicht gestartet werden, AddIn nicht installiert!"
             : "1. Excel5 konnte nicht gestartet werden, AddIn nicht installiert!";
}

int InstallSpreadsheetAddIn(platform::Spreadsheet& app, platform::Dialogs& dialogs,
                            SpreadsheetVersion version, const char* text, bool install) {
  bool excel8 = version == SpreadsheetVersion::Excel8;
  bool started = false;
  try {
    started = app.Start(excel8 ? "Excel.Application.8" : "Excel.Application.5");
  } catch (const std::exception&) {
    started = false;  // a start that throws (a file-system error of the profile) did not start
  }
  if (!started) {
    dialogs.MsgBox(SpreadsheetStartFailure(version), platform::mbOKOnly, "Vondra.dll");
    return 0;
  }
  std::string argument = text != nullptr ? text : "";
  int result = 0;
  try {
    app.AddWorkbook();
    result = install ? Install(app, argument) : Remove(app, argument);
  } catch (const std::exception&) {
    // The program refused a step, or the file system did (copying, deleting the add-in): the
    // caller learns it from the result.
    result = 0;
  }
  try {
    app.CloseWorkbook();
  } catch (const std::exception&) {
    // Quitting below still ends the session.
  }
  try {
    app.Quit();
  } catch (const std::exception&) {
    // Nothing is left to release.
  }
  return result;
}

}  // namespace instavo
