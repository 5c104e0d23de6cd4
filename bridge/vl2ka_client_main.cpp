// vl2ka-client: a command line for service partners that creates vl2ka.clsVelmora by its ProgID,
// exactly as the scheduling program does, and calls its members by name.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/client.h"
#include "runtime/command_line.h"
#include "runtime/variant.h"

namespace {

// Printed to stdout with exit code 0 when a help word appears anywhere, and to stderr with exit
// code 2 when the arguments do not parse.
constexpr const char* kUsage =
    "Aufruf: vl2ka-client [--task N | --init] BEFEHL\n"
    "        vl2ka-client [--task N | --init] -\n"
    "\n"
    "Erzeugt das Objekt vl2ka.clsVelmora über die Registrierung (wie die Terminplanung) und\n"
    "fragt den VELMORA-Task über die Brücke.\n"
    "\n"
    "Mit - statt eines Befehls liest das Programm eine Sitzung von der Standardeingabe: je Zeile\n"
    "einen Befehl mit denselben Wörtern wie auf der Befehlszeile, alle nacheinander auf demselben\n"
    "Objekt. Die Ausgabe jedes Befehls beginnt mit der Zeile \"# \" und dem Befehl; ein Fehler\n"
    "steht als \"Fehler N: TEXT (QUELLE)\" in diesem Block, danach geht die Sitzung weiter.\n"
    "Leere Zeilen werden übersprungen. Rückgabewert 0, wenn jeder Befehl gelang, sonst 1.\n"
    "Beispiel: printf 'current\\npatient 4711\\n' | vl2ka-client --task 7 -\n"
    "\n"
    "  --task N                 Task N wählen (setSrvTaskNr). Achtung: Die Nummer wird wie bei\n"
    "                           der Terminplanung in der Registry gespeichert (HKCU\\Software\\\n"
    "                           VELMORA Duzazevozerevu\\Kalivo, ServerTaskNr) und gilt danach\n"
    "                           für jedes Programm dieses Benutzers, auch für die Terminplanung.\n"
    "                           Für eine Prüfung ohne Änderung --init verwenden.\n"
    "  --init                   Tasknummer aus der Registry lesen (InitializeVl2Ka)\n"
    "\n"
    "Befehle:\n"
    "  version                  Version der Brücke\n"
    "  praxis                   die im Host gewählte Praxis\n"
    "  current                  aktueller Patient und Praxis (Tabulator dazwischen)\n"
    "  patient PNR [--praxis P] Stammdaten eines Patienten, eine Zeile je Feld (Name<TAB>Wert)\n"
    "  search NAME VORNAME [--praxis P]\n"
    "                           Namenssuche; je Treffer patnum, prxnum, ipanz, patgb2, patgeb\n"
    "  end                      Gespräch mit dem Task beenden (endSrvTask)\n"
    "\n"
    "Rückgabewerte: 0 erfolgreich, 1 Fehler der Brücke (\"Fehler N: TEXT (QUELLE)\"),\n"
    "2 falscher Aufruf, 3 Objekt kann nicht erzeugt werden.\n";

// One command with its words.
struct Command {
  // words[0] is the verb and the rest are its arguments in order. `praxis` is filled from --praxis
  // wherever it appears.
  std::vector<std::string> words;
  std::optional<std::string> praxis;
};

// Parse refuses --task together with --init, and refuses command words in session mode.
struct Options {
  std::optional<std::string> task;
  bool init = false;
  bool session = false;  // commands from standard input
  Command command;
};

// version, praxis, current and end take no arguments and no --praxis. patient takes one argument
// and search two, each with an optional --praxis. Example: "patient 4711 --praxis 2" gives words
// {patient, 4711} and praxis "2", one argument, so it is valid.
bool Valid(const Command& c) {
  if (c.words.empty()) return false;
  const std::string& verb = c.words[0];
  const std::size_t args = c.words.size() - 1;
  return ((verb == "version" || verb == "praxis" || verb == "current" || verb == "end") &&
          args == 0 && !c.praxis) ||
         (verb == "patient" && args == 1) || (verb == "search" && args == 2);
}

// Words of a command: --praxis P anywhere, the rest in order. False on an unknown option.
bool ParseWords(const std::vector<std::string>& words, Command& c) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view a = words[i];
    // A trailing --praxis with no value falls through to the "--" branch and fails. A repeated
    // --praxis keeps the last value.
    if (a == "--praxis" && i + 1 < words.size()) {
      c.praxis = words[++i];
    } else if (a.starts_with("--")) {
      return false;
    } else {
      c.words.emplace_back(a);
    }
  }
  return Valid(c);
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A --task with no value is kept as a word, which ParseWords then rejects as an unknown
    // option. Other options such as --praxis pass through to ParseWords the same way.
    if (a == "--task" && i + 1 < argc) {
      o.task = argv[++i];
    } else if (a == "--init") {
      o.init = true;
    } else if (a == "-") {
      o.session = true;
    } else {
      words.emplace_back(a);
    }
  }
  if (o.task && o.init) return std::nullopt;
  if (o.session) {
    if (!words.empty()) return std::nullopt;
    return o;
  }
  if (!ParseWords(words, o.command)) return std::nullopt;
  return o;
}

// Space, tab and CR all separate words, and runs of them collapse. Nothing is quoted, so a name
// containing a space becomes two words. Example: " patient\t4711 " gives {"patient", "4711"}.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", pos);
    if (start == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// Date values print as dd.mm.yyyy; every other value prints by its ToString.
std::string Text(const runtime::Variant& v) {
  if (v.Type() == runtime::VarType::Date)
    return runtime::FormatDate(v.ToDate().serial, "dd.mm.yyyy");
  return v.ToString();
}

// Values of a record in key order, or of the named keys.
void PrintRecord(automation::IDispatch& record) {
  // Prints one line per key, in the order Keys returns them, as key TAB value.
  const runtime::Variant keys = automation::Call(record, "Keys");
  const auto& items = dynamic_cast<const automation::VariantArray&>(*keys.ToObject()).Items();
  for (const runtime::Variant& key : items) {
    std::printf("%s\t%s\n", key.ToString().c_str(),
                Text(automation::Call(record, "Item", {key})).c_str());
  }
}

void PrintHit(automation::IDispatch& hit) {
  std::string line;
  // Always five fields, tab-separated, with no trailing tab.
  for (const char* key : {"patnum", "prxnum", "ipanz", "patgb2", "patgeb"}) {
    if (!line.empty()) line += '\t';
    line += Text(automation::Call(hit, "Item", {runtime::Variant(key)}));
  }
  std::printf("%s\n", line.c_str());
}

void PrintError(std::FILE* out, const runtime::AppError& e) {
  std::fprintf(out, "Fehler %d: %s (%s)\n", e.number, e.description.c_str(), e.source.c_str());
}

// Runs one command; raises the bridge's errors. `notes` takes what is not a result.
void RunCommand(automation::IDispatch& bridge, const Command& c, std::FILE* notes) {
  using automation::Call;
  const std::vector<std::string>& words = c.words;
  const std::string& verb = words[0];
  // Without --praxis, the practice is passed as the number 0; with it, the value is passed as the
  // text given.
  const runtime::Variant praxis = c.praxis ? runtime::Variant(*c.praxis) : runtime::Variant(0);
  if (verb == "version") {
    std::printf("%s\n", Call(bridge, "Version").ToString().c_str());
  } else if (verb == "praxis") {
    std::printf("%s\n", Call(bridge, "GetActualPraxisNr").ToString().c_str());
  } else if (verb == "current") {
    // The argument vector is passed by reference, so after the call args[0] holds the practice
    // that GetActualPatientNr wrote back.
    std::vector<runtime::Variant> args{runtime::Variant(0)};
    const runtime::Variant patient =
        automation::Invoke(bridge, "GetActualPatientNr", automation::kInvokeMethod, args);
    std::printf("%s\t%s\n", patient.ToString().c_str(), args[0].ToString().c_str());
  } else if (verb == "patient") {
    const runtime::Variant record =
        Call(bridge, "GetPatientData", {runtime::Variant(words[1]), praxis});
    // A Nothing record is reported as a note and is not an error. It goes to stderr for a single
    // command and to stdout in a session.
    if (automation::IsNothing(record)) {
      std::fprintf(notes, "Der Patient %s konnte nicht geladen werden.\n", words[1].c_str());
    } else {
      PrintRecord(automation::DispatchOf(record));
    }
  } else if (verb == "search") {
    runtime::Variant hit = Call(bridge, "GetPatientFirst",
                                {runtime::Variant(words[1]), runtime::Variant(words[2]), praxis});
    // Steps through GetPatientFirst and then GetPatientNext until one returns Nothing. With no
    // hits, nothing is printed.
    while (!automation::IsNothing(hit)) {
      PrintHit(automation::DispatchOf(hit));
      hit = Call(bridge, "GetPatientNext");
    }
  } else if (verb == "end") {
    Call(bridge, "endSrvTask");
  }
}

// One command per line of standard input on the same object; 0 when all succeeded, else 1.
int RunSession(automation::IDispatch& bridge) {
  // Once set to 1, the status never goes back, so a single failed line makes the session return 1.
  int status = 0;
  auto runLine = [&](std::string line) {
    // Drops the CR of a CRLF line so the echoed command does not carry it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = SplitWords(line);
    // Blank lines get no "# " header and do not affect the status.
    if (words.empty()) return;
    std::printf("# %s\n", line.c_str());
    Command command;
    // A bad line is reported inside its own block and the session continues.
    if (!ParseWords(words, command)) {
      std::printf("Unbekannter oder unvollständiger Befehl; die Befehle zeigt --help.\n");
      status = 1;
    } else {
      try {
        RunCommand(bridge, command, stdout);
      } catch (const runtime::AppError& e) {
        PrintError(stdout, e);
        status = 1;
      }
    }
    std::fflush(stdout);  // a driver reads each answer before it sends the next command
  };
  std::string line;
  // Reads one character at a time and runs each line as soon as its newline arrives, so an
  // interactive driver gets each answer before it writes the next command.
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c == '\n') {
      runLine(std::move(line));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // When the input ends with a newline this line is empty and is skipped, so no extra command
  // runs.
  runLine(std::move(line));  // a last line without its line break
  return status;
}

// The task is set or read before any command runs. An error from setSrvTaskNr or InitializeVl2Ka
// reaches main and ends with exit code 1.
int Run(automation::IDispatch& bridge, const Options& o) {
  using automation::Call;
  if (o.task) Call(bridge, "setSrvTaskNr", {runtime::Variant(*o.task)});
  if (o.init) Call(bridge, "InitializeVl2Ka");
  if (o.session) return RunSession(bridge);
  // Notes go to stderr so stdout holds only results.
  RunCommand(bridge, o.command, stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A help word anywhere wins over every other argument, even arguments that would not parse.
  for (int i = 1; i < argc; ++i) {
    if (runtime::IsHelpWord(argv[i])) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  const auto options = Parse(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  automation::Ref<automation::IDispatch> bridge;
  try {
    // The object is created from the registry that the environment selects. Any creation failure
    // ends with exit code 3, apart from errors of the bridge itself.
    bridge = automation::CreateObject("vl2ka.clsVelmora", platform::Registry::FromEnvironment());
  } catch (const automation::CreationError& e) {
    std::fprintf(stderr, "Fehler %d: %s: %s\n", e.number, e.description.c_str(), e.reason.c_str());
    return 3;
  }
  try {
    return Run(*bridge, *options);
  } catch (const runtime::AppError& e) {
    PrintError(stderr, e);
    return 1;
  }
}
