// kalivo-libsentry [ORDNER]: shows for service partners what libLibsentry.so finds for the
// Libsentry.ini of a folder, by loading the library there as an installer would.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libsentry/ini_entry.h"
#include "platform/install_layout.h"
#include "platform/libraries.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "runtime/command_line.h"

namespace {

constexpr const char* kUsageStart =
    "Aufruf: kalivo-libsentry [ORDNER]\n"
    "\n"
    "Lädt libLibsentry.so mit ORDNER (Vorgabe: das aktuelle Verzeichnis) als aktuellem\n"
    "Verzeichnis, so dass die Bibliothek dort Libsentry.ini liest, und zeigt je Eintrag eine\n"
    "Zeile: Abschnitt, GUID, Datei, verlangte Version, höchste registrierte Version und die\n"
    "vier Prüfergebnisse (1 = ja, 0 = nein).\n"
    "\n"
    "\n";

// The usage's end, after the registry's files.
constexpr const char* kUsageEnd =
    "\n"
    "Rückgabewert: 0, wenn jeder Eintrag registriert ist, eine ausreichende Version hat und\n"
    "seine Dateien vorhanden sind; 1 sonst (auch wenn Libsentry.ini fehlt oder keine Einträge\n"
    "hat); 2 bei einem Aufruf- oder Ladefehler.\n";

std::string Usage() { return std::string(kUsageStart) + platform::kRegistryFilesHelp + kUsageEnd; }

const char* Text(const char* s) { return s != nullptr ? s : "-"; }

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (runtime::IsHelpWord(argv[i])) {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    }
    if (!folder.empty() || argv[i][0] == '-') {
      std::fprintf(stderr, "Unbekanntes Argument: %s\n\n%s", argv[i], Usage().c_str());
      return 2;
    }
    folder = argv[i];
  }
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Ordner %s kann nicht geöffnet werden: %s\n", folder.c_str(),
                 std::strerror(errno));
    return 2;
  }

  // The library shipped with this program first (beside it, or in the installed library
  // folder), then the normal library path.
  const std::string beside = platform::ShippedLibraryFolder() + "/libLibsentry.so";
  platform::Libraries& libraries = platform::Libraries::Default();
  constexpr platform::LibraryLifetime kUntilExit = platform::LibraryLifetime::kUntilExit;
  std::string why;
  std::unique_ptr<platform::Library> library = libraries.Load(beside, kUntilExit, &why);
  if (library == nullptr) library = libraries.Load("libLibsentry.so", kUntilExit, &why);
  if (library == nullptr) {
    std::fprintf(stderr, "libLibsentry.so kann nicht geladen werden: %s\n", why.c_str());
    return 2;
  }
  using GetIniListFn = std::vector<libsentry::CComIniAccess*>& (*)();
  auto getIniList = library->Export<GetIniListFn>("_Z10GetIniListv");
  if (getIniList == nullptr) {
    std::fprintf(stderr, "libLibsentry.so exportiert GetIniList nicht.\n");
    return 2;
  }

  const std::vector<libsentry::CComIniAccess*>& entries = getIniList();
  if (entries.empty()) std::puts("Libsentry.ini fehlt oder enthält keine Einträge.");
  // Nothing to check is no answer a script may read as "all present".
  bool allGood = !entries.empty();
  for (const libsentry::CComIniAccess* e : entries) {
    const std::string highest = e->HighestVersionName().empty() ? "-" : e->HighestVersionName();
    std::printf(
        "%s %s Datei=%s verlangt=%s registriert=%s | Registriert=%d VersionOK=%d "
        "DateiVorhanden=%d RegistrierteDateiVorhanden=%d\n",
        e->SectionName().c_str(), Text(e->GetClsid()), Text(e->GetFile()),
        Text(e->GetRequiredVersion()), highest.c_str(), e->Registered(), e->VersionOK(),
        e->FileExists(), e->RegisteredFileExists());
    allGood = allGood && e->Registered() && e->VersionOK() && e->FileExists() &&
              e->RegisteredFileExists();
  }
  // The library stays loaded until exit: the entries printed above belong to it.
  return allGood ? 0 : 1;
}
