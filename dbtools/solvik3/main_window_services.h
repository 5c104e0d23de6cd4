#pragma once
// The window's services as the program Solvik3 uses them: the real catalogue, the database
// locator, the schema-reference builder, the desktop's program for text files, the privilege
// check, the backup copy and the settings.

#include <memory>
#include <string>

#include "dbtools/common/db_locator.h"
#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/main_window.h"
#include "platform/file_system.h"

namespace solvik3 {

// Services for the window of this process: the Default() facilities (the dialogs too, so that
// the window's boxes and the error manager's take the one route) and the parts below.
// `doEvents` stays empty; the view sets it.
FrmMainServices MakeProgramServices(const CommandLine& commandLine);
// The program's parts: the thirty checks with the reference of the command line (--refdb), the
// database locator of the command line (--db) reading through `locator`, the reference builder,
// the privilege check and the SQLite backup.
std::shared_ptr<ProgramParts> MakeProgramParts(const CommandLine& commandLine,
                                               const DbLocatorServices& locator);

// The catalogue of the thirty checks behind the window's catalogue interface.
// `referenceDbPath` as for ReferenceDbPath (empty = the default place).
std::unique_ptr<TestCatalogue> MakeCheckCatalogue(const std::string& referenceDbPath);
// The schema-reference builder of this program behind the window's builder interface.
// `referenceDbPath` as for ReferenceDbPath (empty = the default place). The reference file and
// the folders made for it are created, and removed again after a failed build, through `files`.
std::unique_ptr<SchemaReferenceBuilder> MakeReferenceBuilder(
    const std::string& referenceDbPath, std::function<void()> doEvents,
    platform::FileSystem& files = platform::FileSystem::Default());

}  // namespace solvik3
