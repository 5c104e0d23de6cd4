// Exports of the spreadsheet add-in installation.

#include <cstdint>

#include "instavo/exports_support.h"
#include "instavo/spreadsheet_addin.h"
#include "platform/spreadsheet.h"

extern "C" {

// The text is forwarded as given. In the tests it is a file path when installing and a display
// title when removing.
KALIVO_EXPORT std::int32_t ExcelInstall8(const char* text, std::int32_t install) {
  // SpreadsheetStartFailure picks this version's box; a throw shows it and yields 0.
  return instavo::Guarded(0, instavo::SpreadsheetStartFailure(instavo::SpreadsheetVersion::Excel8),
                          instavo::ProcessDialogs, [&]() -> std::int32_t {
                            return instavo::InstallSpreadsheetAddIn(
                                platform::Spreadsheet::Default(), instavo::ProcessDialogs(),
                                instavo::SpreadsheetVersion::Excel8, text, install != 0);
                          });
}

// Same as ExcelInstall8, with Excel5 and its box.
KALIVO_EXPORT std::int32_t ExcelInstall5(const char* text, std::int32_t install) {
  return instavo::Guarded(0, instavo::SpreadsheetStartFailure(instavo::SpreadsheetVersion::Excel5),
                          instavo::ProcessDialogs, [&]() -> std::int32_t {
                            return instavo::InstallSpreadsheetAddIn(
                                platform::Spreadsheet::Default(), instavo::ProcessDialogs(),
                                instavo::SpreadsheetVersion::Excel5, text, install != 0);
                          });
}

}  // extern "C"
