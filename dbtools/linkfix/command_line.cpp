/*
 * Turns the tool's argument words into a CommandLine, holds the German --help text and maps how a
 * run ended to its exit status. ParseCommandLine walks the options through dbtools::OptionReader
 * and stops with OptionReader::Fail on a repeated option, an empty --db value, a refused
 * --base-url or an unknown name; the header gives that as error number 5. ExitStatusFor first
 * looks at how startup ended, and only when the window was shown asks the window whether links
 * were corrected or an error was shown.
 */
#include "dbtools/linkfix/command_line.h"

#include "dbtools/common/command_options.h"
#include "dbtools/linkfix/main_window.h"
#include "runtime/text.h"

namespace linkfix {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // A separate flag is needed because an empty db already means "let the locator choose" and
  // cannot tell whether --db was given; baseUrl needs none since its optional records that.
  bool dbGiven = false;
  dbtools::OptionReader options(args, "Linkfix");
  while (options.Next()) {
    const std::string& name = options.Name();
    if (name == "--help") {
      // --help takes no value, and help is only recorded here, so a later bad option still fails
      // the parse.
      options.NoValue();
      cl.help = true;
    } else if (name == "--db") {
      // The repeat check comes before TakeValue, so "--db a --db b" fails on the second --db
      // whatever its value.
      if (dbGiven) options.Fail("Die Option --db ist mehrfach angegeben.");
      dbGiven = true;
      cl.db = options.TakeValue();
      // An empty value such as "--db=" is refused rather than quietly falling back to the locator.
      if (cl.db.empty()) options.Fail("Die Option --db braucht eine Verbindung oder eine Datei.");
    } else if (name == "--base-url") {
      if (cl.baseUrl) options.Fail("Die Option --base-url ist mehrfach angegeben.");
      // The value is stored untouched; CheckBaseUrl only judges it, and a non-empty problem text
      // ends the parse with that text, its line breaks turned into plain "\n" for the console.
      cl.baseUrl = options.TakeValue();
      // An address that would break every link is a wrong call, refused before anything opens.
      if (const BaseUrlCheck checked = CheckBaseUrl(*cl.baseUrl); !checked.problem.empty())
        options.Fail(runtime::NormalizeLineBreaks(checked.problem, "\n"));
    } else {
      // Any other "--" word ends the parse, naming the option as typed.
      options.Fail("Unbekannte Option '" + name + "'.");
    }
  }
  return cl;
}

// The exit values listed at the end match the ExitStatus enum in the header; keep both in step
// when either changes.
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
         "  Linkfix --help | -h | /?\n"
         "\n"
         "Optionen:\n"
         "  --db VERBINDUNG   Datenbankdatei oder Verbindungszeichenfolge. Ohne diese Option gilt\n"
         "                    die Umgebungsvariable KALIVO_DB, dann der Registry-Wert\n"
         "                    HKLM\\SOFTWARE\\OV\\KALIVO\\ConnectionString.\n"
         "  --base-url URL    Korrigiert ohne Rückfrage mit dieser Basis-URL, wie die Eingabe der\n"
         "                    URL und OK im Fenster (führende und folgende Leerzeichen "
         "entfallen).\n"
         "                    Sie muss mit http:// oder https:// und dem Servernamen beginnen;\n"
         "                    ein fehlendes / am Ende wird ergänzt. Eine leere oder andere\n"
         "                    Adresse wird abgelehnt (im Fenster und auf der Konsole wird neu\n"
         "                    gefragt, hier endet das Programm mit 5).\n"
         "  --help            Zeigt diese Hilfe.\n"
         "\n"
         "Vor der Korrektur einer Datenbankdatei wird neben ihr eine Sicherungskopie angelegt\n"
         "(NAME_Sicherung_JJJJMMTT_hhmmss.db); ohne Kopie wird nichts geändert. Von einer\n"
         "Server-Datenbank (ODBC) kann keine Kopie entstehen: dort werden die Zeilen, die sich\n"
         "ändern (id und alter Verweis), vorher als SQL-Skript neben die Trace-Datei geschrieben\n"
         "(Linkfix_Rueckgaengig_JJJJMMTT_hhmmss.sql); die Schlussmeldung nennt die Datei.\n"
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

// Startup results that never showed the window map straight to a status; NoAssignments and
// NoPlaceholders count as success because there was nothing to change.
int ExitStatusFor(StartResult start, const frmMain* window) {
  switch (start) {
    case StartResult::NoAssignments:
    case StartResult::NoPlaceholders: return kExitOk;
    case StartResult::VersionTooOld: return kExitOldVersion;
    case StartResult::OpenFailed: return kExitNoDatabase;
    case StartResult::Failed: return kExitError;
    case StartResult::ShowWindow: break;
  }
  // Order matters: a corrected count wins over an earlier error box, so a failed first try
  // followed by a successful one ends with 0; an error box with nothing corrected gives 3, and
  // anything else, including a null window, counts as a cancel (1).
  if (window && window->CorrectedCount()) return kExitOk;
  if (window && window->ErrorShown()) return kExitError;
  return kExitCancelled;
}

}  // namespace linkfix
