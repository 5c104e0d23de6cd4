#pragma once
// Installs or removes the spreadsheet add-in of KALIVO through the spreadsheet program's
// automation.

#include <string_view>

#include "platform/dialogs.h"
#include "platform/spreadsheet.h"

namespace instavo {

enum class SpreadsheetVersion { Excel8, Excel5 };

// The message box text when the spreadsheet program cannot be started.
const char* SpreadsheetStartFailure(SpreadsheetVersion version);

// Installing: `text` is the add-in file; it is added to the collection (copied) and installed
// when it is not. Removing: `text` is the add-in's title, compared exactly; the add-in is
// uninstalled when installed and its file deleted. 1 done, 0 not. When the program cannot be
// started (also when starting throws), a message box says so. No failure of a later step
// escapes, whether of the program or of the file system: it gives 0, and the workbook is still
// closed and the program quit.
int InstallSpreadsheetAddIn(platform::Spreadsheet& app, platform::Dialogs& dialogs,
                            SpreadsheetVersion version, const char* text, bool install);

}  // namespace instavo
