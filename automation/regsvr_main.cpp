// kalivo-regsvr: registers or unregisters an in-process automation server library by calling
// its DllRegisterServer or DllUnregisterServer export, as installers do.
//
// Exit status: 0 done, 2 wrong command line, 3 library cannot be loaded, 4 export missing,
// 5 the export reported a failure.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "automation/com.h"
#include "platform/libraries.h"
#include "platform/registry.h"
#include "runtime/command_line.h"

namespace {

constexpr const char* kUsageStart =
    "Aufruf: kalivo-regsvr [-u] BIBLIOTHEK\n"
    "\n"
    "Registriert einen Automatisierungsserver (eine Bibliothek mit DllRegisterServer) in der\n"
    "KALIVO-Registry unter HKEY_CLASSES_ROOT, oder entfernt seine Registrierung.\n"
    "\n"
    "  -u          Registrierung entfernen (DllUnregisterServer)\n"
    "  --help      diese Hilfe\n"
    "\n"
    "\n";

// The usage's end, after the registry's files.
constexpr const char* kUsageEnd =
    "\n"
    "Rückgabewerte: 0 erledigt, 2 falscher Aufruf, 3 Bibliothek nicht ladbar,\n"
    "4 Einsprungpunkt fehlt, 5 der Server meldet einen Fehler.\n";

std::string Usage() { return std::string(kUsageStart) + platform::kRegistryFilesHelp + kUsageEnd; }

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (runtime::IsHelpWord(argv[i])) {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
      unregister = true;
    } else if (!library && argv[i][0] != '-') {
      library = argv[i];
    } else {
      std::fprintf(stderr, "kalivo-regsvr: unbekanntes Argument \"%s\"\n\n%s", argv[i],
                   Usage().c_str());
      return 2;
    }
  }
  if (!library) {
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }

  // The server records the path it was loaded from; make it absolute so the entry stays valid
  // from any working folder.
  char full[PATH_MAX];
  const std::string path = ::realpath(library, full) ? full : library;
  std::string why;
  // Kept until exit, as a library the process loads once: the server's own objects may still
  // run code of it while the process ends.
  std::unique_ptr<platform::Library> handle =
      platform::Libraries::Default().Load(path, platform::LibraryLifetime::kUntilExit, &why);
  if (!handle) {
    std::fprintf(stderr, "Die Bibliothek \"%s\" kann nicht geladen werden: %s\n", library,
                 why.c_str());
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  using EntryFn = automation::HRESULT (*)();
  auto fn = handle->Export<EntryFn>(entry);
  if (!fn) {
    std::fprintf(stderr,
                 "Die Bibliothek \"%s\" wurde geladen, aber der Einsprungpunkt %s "
                 "wurde nicht gefunden.\n",
                 library, entry);
    return 4;
  }
  const automation::HRESULT hr = fn();
  if (automation::Failed(hr)) {
    std::fprintf(stderr, "%s in \"%s\" ist mit dem Fehler 0x%08X fehlgeschlagen.\n", entry, library,
                 static_cast<unsigned>(hr));
    return 5;
  }
  std::printf("%s in \"%s\" war erfolgreich.\n", entry, path.c_str());
  return 0;
}
