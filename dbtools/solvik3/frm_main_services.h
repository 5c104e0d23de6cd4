#pragma once
// The window's services as the program Solvik3 uses them: the real catalogue, the database
// locator, the schema-reference builder, the desktop's program for text files, the privilege
// check, the backup copy and the settings.

#include <memory>
#include <string>

#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/frm_main.h"

namespace solvik3 {

// Registry place of the setting that holds the date format of the maintenance authorisation
// code: HKEY_LOCAL_MACHINE\SOFTWARE\OV\KALIVO\Solvik3, value "BerechtigungscodeFormat" (REG_SZ,
// a classic date format such as "ddmm"). Missing or empty: "ddmm".
inline constexpr const char* kSettingsKey = "SOFTWARE\\OV\\KALIVO\\Solvik3";
inline constexpr const char* kAuthCodeFormatValue = "BerechtigungscodeFormat";
std::string AuthCodeDateFormatSetting();

// Services for the window of this process. `doEvents` stays empty; the view sets it. Also makes
// the reference place of the command line (--refdb) the one of every check of the process.
FrmMainServices MakeProgramServices(const CommandLine& commandLine,
                                    std::shared_ptr<platform::Dialogs> dialogs);

// The catalogue of the thirty checks behind the window's catalogue interface.
std::unique_ptr<TestCatalogue> MakeCheckCatalogue();
// The schema-reference builder of this program behind the window's builder interface.
// `referenceDbPath` as for ReferenceDbPath (empty = the default place).
std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(const std::string& referenceDbPath,
                                                             std::function<void()> doEvents);

}  // namespace solvik3
