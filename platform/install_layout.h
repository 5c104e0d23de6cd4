#pragma once
// Where a program finds the files shipped with it and where it writes files of its own.
//
// Run from its build folder or from a copied medium, a program keeps both beside itself, as the
// Windows programs did. Installed by the package (its file in the system's program folder,
// /usr/bin), it reads shipped files (schema reference, medium) from the package's data folder
// (/usr/share/kalivo) and writes its own files (report, assertion log, saved error reports,
// trace) to the user's state folder: /usr/bin is no place for them, not even for root. The same
// holds where this user cannot write beside the program (a read-only medium or copy).

#include <string>

#include "platform/file_system.h"
#include "platform/system_info.h"

namespace platform {

// The folders of an installation, as the build's install rules place the files.
struct InstallDirs {
  std::string programs;   // /usr/bin
  std::string data;       // /usr/share/kalivo
  std::string libraries;  // /usr/lib/<multiarch>/kalivo: the libraries that hosts load by name
};

// The folders of this build's installation (from its install prefix).
const InstallDirs& InstalledDirs();

// True when the running program lies in the installation's program folder.
bool IsInstalledProgram(SystemInfo& system, const InstallDirs& dirs = InstalledDirs());

// The folder of the files shipped with the program, without a trailing slash: the program's
// folder, or the data folder for an installed program.
std::string ShippedDataFolder(SystemInfo& system, const InstallDirs& dirs = InstalledDirs());

// The folder of the libraries shipped with the program (those that hosts load by name), without
// a trailing slash: the program's folder, or the private library folder for an installed program.
std::string ShippedLibraryFolder(SystemInfo& system, const InstallDirs& dirs = InstalledDirs());

// "$XDG_STATE_HOME/kalivo", else "$HOME/.local/state/kalivo"; "" when neither is set.
std::string UserStateFolder(SystemInfo& system);

// The folder for the files a program writes about itself, without a trailing slash: the
// program's folder, or, for an installed program or one whose folder this user cannot write, the
// user's state folder, created when missing (the program's folder again when no state folder can
// be named).
std::string OwnFilesFolder(SystemInfo& system, FileSystem& files,
                           const InstallDirs& dirs = InstalledDirs());

inline std::string ShippedDataFolder() { return ShippedDataFolder(SystemInfo::Default()); }
inline std::string ShippedLibraryFolder() { return ShippedLibraryFolder(SystemInfo::Default()); }
inline std::string OwnFilesFolder() {
  return OwnFilesFolder(SystemInfo::Default(), FileSystem::Default());
}

}  // namespace platform
