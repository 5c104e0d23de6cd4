#include "dbtools/linkfix/command_line.h"

#include "dbtools/linkfix/frm_main.h"
#include "runtime/app_error.h"

namespace linkfix {

namespace {

[[noreturn]] void UsageError(const std::string& text) {
  throw runtime::AppError(runtime::kErrInvalidCall, text + " (Hilfe: Linkfix --help)",
                          "Linkfix.CommandLine");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool dbGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) continue;
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    auto takeValue = [&]() -> std::string {
      if (hasValue) return value;
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        UsageError("Die Option " + name + " braucht einen Wert.");
      }
      return args[++i];
    };

    if (name == "--help") {
      if (hasValue) UsageError("Die Option --help nimmt keinen Wert.");
      cl.help = true;
    } else if (name == "--db") {
      if (dbGiven) UsageError("Die Option --db ist mehrfach angegeben.");
      dbGiven = true;
      cl.db = takeValue();
      if (cl.db.empty()) UsageError("Die Option --db braucht eine Verbindung oder eine Datei.");
    } else if (name == "--base-url") {
      if (cl.baseUrl) UsageError("Die Option --base-url ist mehrfach angegeben.");
      cl.baseUrl = takeValue();
    } else {
      UsageError("Unbekannte Option '" + name + "'.");
    }
  }
  return cl;
}

std::string UsageText() {
  return "Linkfix - Kalivo Pelisto URL Korrektur\n"
         "\n"
         "Ersetzt in den Pelisto-Dokumentzuordnungen der ORV KALIVO-Datenbank (Tabelle treatqm,\n"
         "Feld docurl) den Platzhalter ::QMURL:: durch die Basis-URL des Pelisto-Hauptsystems.\n"
         "Ohne Optionen schlägt das Programm die in der Registry gefundene Basis-URL vor\n"
         "(HKLM\\Software\\Pelisto, Werte ServerName und ApachePort) und fragt nach ihr: in einem\n"
         "Fenster, oder ohne Bildschirm auf der Konsole (eine leere Zeile übernimmt den\n"
         "Vorschlag, das Ende der Eingabe bricht ab).\n"
         "\n"
         "Aufruf:\n"
         "  Linkfix [--db VERBINDUNG] [--base-url URL]\n"
         "  Linkfix --help\n"
         "\n"
         "Optionen:\n"
         "  --db VERBINDUNG   Datenbankdatei oder Verbindungszeichenfolge. Ohne diese Option gilt\n"
         "                    die Umgebungsvariable KALIVO_DB, dann der Registry-Wert\n"
         "                    HKLM\\SOFTWARE\\OV\\KALIVO\\ConnectionString.\n"
         "  --base-url URL    Korrigiert ohne Rückfrage mit dieser Basis-URL, wie die Eingabe der\n"
         "                    URL und OK im Fenster (führende und folgende Leerzeichen entfallen).\n"
         "  --help            Zeigt diese Hilfe.\n"
         "\n"
         "Vor der Korrektur einer Datenbankdatei wird neben ihr eine Sicherungskopie angelegt\n"
         "(NAME_Sicherung_JJJJMMTT_hhmmss.db); ohne Kopie wird nichts geändert.\n"
         "\n"
         "Umgebung:\n"
         "  KALIVO_DB            Datenbank, wenn --db fehlt.\n"
         "  KALIVO_REGISTRY_DIR  Ordner der Registry-Dateien (system.reg, user.reg).\n"
         "  KALIVO_TRACE         Protokollstufe 0 bis 9 oder off (Standard 5); das Protokoll\n"
         "                       Linkfix.trc liegt neben dem Programm (ist der Ordner nicht\n"
         "                       beschreibbar, unter ~/.local/state/kalivo/).\n"
         "  KALIVO_UI            console oder qt erzwingt die Konsole oder das Fenster.\n"
         "\n"
         "Rückgabewerte:\n"
         "  0  korrigiert, oder es war nichts zu korrigieren\n"
         "  1  abgebrochen\n"
         "  2  Datenbankversion unter 33 (vor KV 4.0)\n"
         "  3  ein Fehler wurde gemeldet, nichts wurde korrigiert\n"
         "  4  die Datenbank konnte nicht geöffnet werden\n"
         "  5  falscher Aufruf\n";
}

int ExitStatusFor(StartResult start, const frmMain* window) {
  switch (start) {
    case StartResult::NoAssignments:
    case StartResult::NoPlaceholders: return kExitOk;
    case StartResult::VersionTooOld: return kExitOldVersion;
    case StartResult::OpenFailed: return kExitNoDatabase;
    case StartResult::Failed: return kExitError;
    case StartResult::ShowWindow: break;
  }
  if (window && window->CorrectedCount()) return kExitOk;
  if (window && window->ErrorShown()) return kExitError;
  return kExitCancelled;
}

}  // namespace linkfix
