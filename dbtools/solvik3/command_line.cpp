/*
 * Parses Solvik3's arguments into a CommandLine and maps result levels to exit statuses.
 * ParseCommandLine first joins the arguments into rawText and sets conf. It then walks the options
 * with OptionReader, filling fields and choosing one run mode through SetMode. The combination
 * rules are checked only after all options are read, and --help overrides the mode last. Every
 * usage error throws an AppError through UsageError. TakeLoneFileAsDatabase works on the parsed
 * result, and UsageText is the help that names the same options and exit statuses.
 */
#include "dbtools/solvik3/command_line.h"

#include <algorithm>
#include <charconv>

#include "dbtools/common/command_options.h"
#include "dbtools/solvik3/contract.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace solvik3 {

namespace {

// Appends the help hint and throws, so no caller continues after a bad option.
[[noreturn]] void UsageError(const std::string& text) {
  throw runtime::AppError(runtime::kErrInvalidCall, text + " (Hilfe: Solvik3 --help)",
                          "Solvik3.CommandLine");
}

// A row number as the options take it: decimal digits only, 1 to 9999.
std::int32_t ParseRow(const std::string& text, const std::string& option) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts no leading '+' or blanks and reports numbers too large for the type as out
  // of range. '12a' parses 12 but stops before the end, and '-3' parses but is below 1, so both
  // are rejected.
  auto [end, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || end != last || value < 1 || value > 9999) {
    UsageError("Ungültige Testnummer '" + text + "' bei " + option +
               ": erwartet wird eine Zahl ab 1.");
  }
  return value;
}

// Window counts as no mode chosen yet, and repeating the same mode is allowed, so '--run --run'
// passes while '--run --build-reference' throws.
void SetMode(CommandLine& cl, RunMode mode, const std::string& option) {
  if (cl.mode != RunMode::Window && cl.mode != mode) {
    UsageError("Die Option " + option +
               " lässt sich nicht mit --run, --repair oder "
               "--build-reference kombinieren.");
  }
  cl.mode = mode;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // The arguments are joined with single blanks, so rawText cannot tell one argument containing a
  // blank from two arguments.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) cl.rawText += ' ';
    cl.rawText += args[i];
  }
  // Any 'conf' in the joined text counts, in any case and also inside a longer word, before any
  // option is parsed.
  cl.conf = runtime::ToLowerText(cl.rawText).find("conf") != std::string::npos;

  bool help = false;
  dbtools::OptionReader options(args, "Solvik3");
  while (options.Next()) {
    const std::string& name = options.Name();
    auto takeValue = [&] { return options.TakeValue(); };
    auto noValue = [&] { options.NoValue(); };

    if (name == "--help") {
      noValue();
      help = true;
    } else if (name == "--db") {
      cl.db = takeValue();
      // --db, --refdb and --report each refuse an empty value at once.
      if (cl.db.empty()) UsageError("Die Option --db braucht eine Verbindung oder eine Datei.");
    } else if (name == "--refdb") {
      cl.refdb = takeValue();
      if (cl.refdb.empty()) UsageError("Die Option --refdb braucht einen Dateinamen.");
    } else if (name == "--report") {
      cl.report = takeValue();
      if (cl.report.empty()) UsageError("Die Option --report braucht einen Dateinamen.");
    } else if (name == "--run") {
      noValue();
      SetMode(cl, RunMode::Run, name);
    } else if (name == "--only") {
      // Items are split on commas and each is parsed as a row, so an empty item, as in '1,,2' or
      // after a trailing comma, fails ParseRow. Repeats are dropped and the first order is kept:
      // '3,1,3' gives 3, then 1.
      std::string list = takeValue();
      cl.onlyGiven = true;
      std::size_t start = 0;
      while (true) {
        std::size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::int32_t row = ParseRow(item, "--only");
        if (std::find(cl.only.begin(), cl.only.end(), row) == cl.only.end()) {
          cl.only.push_back(row);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (name == "--repair") {
      // The mode is set before the number is read, so '--run --repair x' reports the combination,
      // not the number.
      SetMode(cl, RunMode::Repair, name);
      cl.repairRow = ParseRow(takeValue(), "--repair");
    } else if (name == "--dry-run") {
      noValue();
      cl.dryRun = true;
    } else if (name == "--build-reference") {
      noValue();
      SetMode(cl, RunMode::BuildReference, name);
    } else {
      UsageError("Unbekannte Option '" + options.Word() + "'.");
    }
  }
  // These checks run after the loop, so the options may come in any order: '--only 2 --run' is
  // accepted.
  if (cl.onlyGiven && cl.mode != RunMode::Run) {
    UsageError("Die Option --only gilt nur zusammen mit --run.");
  }
  if (cl.dryRun && cl.mode != RunMode::Repair) {
    UsageError("Die Option --dry-run gilt nur zusammen mit --repair.");
  }
  cl.freeWords = options.FreeWords();
  // Help is applied after the checks above, so '--help --dry-run' still fails as a usage error.
  if (help) cl.mode = RunMode::Help;
  return cl;
}

void TakeLoneFileAsDatabase(CommandLine& cl,
                            const std::function<bool(const std::string&)>& isFile) {
  // Acts only when --db is not given and there is exactly one free word; two words or a given --db
  // leave the command line unchanged.
  if (!cl.db.empty() || cl.freeWords.size() != 1) return;
  const std::string& word = cl.freeWords.front();
  // The word conf, in any case, is the flag and never a database, even if a file of that name
  // exists. isFile is passed in, so the test against the file system can be replaced.
  if (runtime::ToLowerText(word) == "conf" || !isFile(word)) return;
  cl.db = word;
}

int ExitStatusForLevel(std::int32_t worstLevel) {
  // Levels are tested from the worst down, so each level maps to the highest band it reaches; any
  // level above trOk but below trSevere gives the warning status.
  if (worstLevel >= trError) return kExitError;
  if (worstLevel >= trSevere) return kExitSevere;
  if (worstLevel > trOk) return kExitWarning;
  return kExitOk;
}

// Only the text for --help. The rules it states, such as --only needing --run and --dry-run
// needing --repair, are the ones ParseCommandLine enforces.
std::string UsageText() {
  return "Solvik3 - Logische Konsistenzprüfung der KALIVO-Datenbank\n"
         "\n"
         "Aufruf:\n"
         "  Solvik3 [conf] [--db VERBINDUNG | DATEI] [--refdb DATEI] [--report DATEI]\n"
         "      Öffnet das Prüffenster (ohne Bildschirm die Konsolenform).\n"
         "  Solvik3 --run [--only N,N,...]\n"
         "      Lädt die Datenbank und führt die Tests einmal durch wie die Schaltfläche\n"
         "      \"Tests durchführen\", ohne Fenster. Ohne --only sind die Tests markiert, die für\n"
         "      die Datenbank sinnvoll sind; mit --only genau die genannten Zeilen. Danach steht\n"
         "      je Zeile der Testliste eine Zeile auf der Standardausgabe: Test, Tabulator,\n"
         "      1 oder 0 (markiert), Tabulator, Flags, Tabulator, Status.\n"
         "  Solvik3 --repair N [--dry-run]\n"
         "      Führt Test N aus wie ein Testlauf und fragt, wenn eine Reparatur angeboten wird,\n"
         "      auf der Konsole nach (Antworten von der Standardeingabe) und repariert. Die\n"
         "      Rückfrage bietet auch einen Probelauf an (Antwort p).\n"
         "      Mit --dry-run (Probelauf) läuft die Reparatur nach denselben Rückfragen in einer\n"
         "      Transaktion, die danach zurückgenommen wird: Report und Standardausgabe zeigen,\n"
         "      was sie ändern würde (je Tabelle gelöschte, eingefügte und geänderte Zeilen, dazu\n"
         "      die Meldungen der Reparatur); die Datenbank bleibt unverändert, es wird keine\n"
         "      Sicherungskopie angelegt. Rückgabewerte wie bei --repair.\n"
         "  Solvik3 [conf] --build-reference\n"
         "      Baut die Strukturreferenz aus der aktuellen Datenbank auf wie die Schaltfläche\n"
         "      \"Solvik aufbauen\"; eine fehlende Referenzdatei wird erst nach der Freigabe\n"
         "      angelegt und wieder entfernt, wenn der Aufbau nicht vollständig gelingt.\n"
         "  Solvik3 --help | -h | /?\n"
         "      Zeigt diese Hilfe.\n"
         "\n"
         "Optionen (für jede Aufrufform):\n"
         "  --db VERBINDUNG   Verbindungszeichenfolge oder Pfad der Datenbankdatei. Ohne --db\n"
         "                    gilt die Umgebungsvariable KALIVO_DB, danach der Registry-Wert\n"
         "                    ConnectionString unter HKEY_LOCAL_MACHINE\\SOFTWARE\\OV\\KALIVO.\n"
         "  DATEI             Ein einzelnes Wort ohne --, das eine vorhandene Datei nennt, gilt\n"
         "                    als --db DATEI.\n"
         "  --refdb DATEI     Datei der Strukturreferenz (sonst Solvik3.refdb neben dem "
         "Programm).\n"
         "  --report DATEI    Reportdatei (sonst REPORT.TXT neben dem Programm; kann das Programm\n"
         "                    dort nicht schreiben, etwa auf einem schreibgeschützten Medium, "
         "oder\n"
         "                    ist es installiert, in ~/.local/state/kalivo/). Das Log Solvik3.log\n"
         "                    und gesicherte Fehlerberichte (Solvik3.err) liegen im selben "
         "Ordner.\n"
         "  conf              Das Wort \"conf\" irgendwo im Aufruf zeigt die Schaltfläche\n"
         "                    \"Solvik aufbauen\".\n"
         "\n"
         "Vor jeder Reparatur wird neben der Datenbankdatei eine Sicherungskopie mit Datum und\n"
         "Uhrzeit im Namen angelegt; ihr Pfad steht im Report. Misslingt die Kopie, wird nicht\n"
         "repariert. Von einer Serverdatenbank (ODBC-Verbindung) ist keine Kopie möglich: Dort\n"
         "werden die Zeilen, die die Reparatur ändert oder löscht, vorher in eine\n"
         "Rückgängig-Datei (SQL-Skript, Solvik3_Rueckgaengig_JJJJMMTT_hhmmss.sql) neben dem\n"
         "Report geschrieben; ihr Pfad steht im Report und in der Schlussmeldung.\n"
         "Eine Reparatur läuft in einer Transaktion: Misslingt sie oder wird sie abgebrochen,\n"
         "bleibt die Datenbank unverändert.\n"
         "\n"
         "Rückgabewerte von --run:\n"
         "  0  kein markierter Test über OK\n"
         "  1  schlimmstes Ergebnis WARNING\n"
         "  2  schlimmstes Ergebnis SEVERE\n"
         "  3  mindestens ein Test mit ERROR OCCURRED\n"
         "  4  die Datenbank konnte nicht geladen werden (die Fehlermeldung steht auf der "
         "Konsole)\n"
         "  5  fehlerhafter Aufruf\n"
         "Rückgabewerte von --repair:\n"
         "  0, 1, 2  repariert oder nichts zu reparieren; die Zahl nennt das Ergebnis des Tests\n"
         "           vor der Reparatur (OK, WARNING, SEVERE)\n"
         "  3  der Test endete mit ERROR OCCURRED, oder die Reparatur selbst ist misslungen\n"
         "     (Fehler bei der Reparatur, ERROR DURING REPAIR im Report, keine Sicherungskopie)\n"
         "  4  die Datenbank konnte nicht geladen werden\n"
         "  5  fehlerhafter Aufruf\n"
         "  7  die Reparatur wurde abgelehnt (Nein oder Abbrechen)\n"
         "Rückgabewerte von --build-reference: 0 aufgebaut, 4 Datenbank nicht geladen,\n"
         "  5 fehlerhafter Aufruf, 6 nicht aufgebaut (abgelehnt, falscher Code oder Fehler).\n"
         "\n"
         "Ohne Bildschirm (oder mit KALIVO_UI=console) erscheinen Rückfragen auf der Konsole und\n"
         "werden zeilenweise beantwortet: j/ja, n/nein, a/abbrechen, leere Zeile = Vorgabe.\n";
}

}  // namespace solvik3
