/*
 * Decides where a program reads shipped files and writes its own. It compares the program's folder
 * with the build's install folders and reads XDG_STATE_HOME and HOME. Every answer comes without a
 * trailing slash.
 */
#include "platform/install_layout.h"

#include "platform/install_dirs.h"

namespace platform {

namespace {

// Strips trailing slashes but keeps a lone root: "/usr/bin/" becomes "/usr/bin", and "/" stays
// "/".
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

const InstallDirs& InstalledDirs() {
  static const InstallDirs dirs{KALIVO_INSTALL_PROGRAMS, KALIVO_INSTALL_DATA,
                                KALIVO_INSTALL_LIBRARIES};
  return dirs;
}

bool IsInstalledProgram(SystemInfo& system, const InstallDirs& dirs) {
  // An empty programs folder means no install target, so nothing counts as installed. "/usr/bin/x"
  // does not match "/usr/bin".
  return !dirs.programs.empty() &&
         WithoutTrailingSlash(system.ProgramFolder()) == WithoutTrailingSlash(dirs.programs);
}

std::string ShippedDataFolder(SystemInfo& system, const InstallDirs& dirs) {
  return WithoutTrailingSlash(IsInstalledProgram(system, dirs) ? dirs.data
                                                               : system.ProgramFolder());
}

std::string ShippedLibraryFolder(SystemInfo& system, const InstallDirs& dirs) {
  return WithoutTrailingSlash(IsInstalledProgram(system, dirs) ? dirs.libraries
                                                               : system.ProgramFolder());
}

std::string UserStateFolder(SystemInfo& system) {
  // An empty variable counts as unset and falls through to HOME.
  const std::string state = system.EnvironmentVariable("XDG_STATE_HOME").value_or("");
  if (!state.empty()) return WithoutTrailingSlash(state) + "/kalivo";
  const std::string home = system.EnvironmentVariable("HOME").value_or("");
  if (!home.empty()) return WithoutTrailingSlash(home) + "/.local/state/kalivo";
  return {};
}

std::string OwnFilesFolder(SystemInfo& system, FileSystem& files, const InstallDirs& dirs) {
  // Writability of the program folder is only asked when the program is not installed. With no
  // state folder to name, both cases end at the program folder.
  if (IsInstalledProgram(system, dirs) || !files.CanCreateFilesIn(system.ProgramFolder())) {
    const std::string state = UserStateFolder(system);
    if (!state.empty()) {
      files.CreateFolders(state);
      return state;
    }
  }
  return WithoutTrailingSlash(system.ProgramFolder());
}

}  // namespace platform
