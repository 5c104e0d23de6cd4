// vl2ka-client: a command line for service partners that creates vl2ka.clsVelmora by its ProgID,
// exactly as the scheduling program does, and calls its members by name.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/client.h"
#include "runtime/variant.h"
#include "runtime/command_line.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: vl2ka-client [--task N | --init] BEFEHL\n"
    "\n"
    "Erzeugt das Objekt vl2ka.clsVelmora über die Registrierung (wie die Terminplanung) und\n"
    "fragt den VELMORA-Task über die Brücke.\n"
    "\n"
    "  --task N                 Task N wählen (setSrvTaskNr)\n"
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

struct Options {
  std::optional<std::string> task;
  bool init = false;
  std::vector<std::string> command;
  std::optional<std::string> praxis;
};

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--task" && i + 1 < argc) {
      o.task = argv[++i];
    } else if (a == "--init") {
      o.init = true;
    } else if (a == "--praxis" && i + 1 < argc) {
      o.praxis = argv[++i];
    } else if (a.starts_with("--")) {
      return std::nullopt;
    } else {
      o.command.emplace_back(a);
    }
  }
  if (o.task && o.init) return std::nullopt;
  if (o.command.empty()) return std::nullopt;
  const std::string& verb = o.command[0];
  const std::size_t args = o.command.size() - 1;
  const bool ok = ((verb == "version" || verb == "praxis" || verb == "current" || verb == "end") &&
                   args == 0 && !o.praxis) ||
                  (verb == "patient" && args == 1) || (verb == "search" && args == 2);
  if (!ok) return std::nullopt;
  return o;
}

std::string Text(const runtime::Variant& v) {
  if (v.Type() == runtime::VarType::Date)
    return runtime::FormatDate(v.ToDate().serial, "dd.mm.yyyy");
  return v.ToString();
}

// Values of a record in key order, or of the named keys.
void PrintRecord(automation::IDispatch& record) {
  const runtime::Variant keys = automation::Call(record, "Keys");
  const auto& items = dynamic_cast<const automation::VariantArray&>(*keys.ToObject()).Items();
  for (const runtime::Variant& key : items) {
    std::printf("%s\t%s\n", key.ToString().c_str(),
                Text(automation::Call(record, "Item", {key})).c_str());
  }
}

void PrintHit(automation::IDispatch& hit) {
  std::string line;
  for (const char* key : {"patnum", "prxnum", "ipanz", "patgb2", "patgeb"}) {
    if (!line.empty()) line += '\t';
    line += Text(automation::Call(hit, "Item", {runtime::Variant(key)}));
  }
  std::printf("%s\n", line.c_str());
}

int Run(automation::IDispatch& bridge, const Options& o) {
  using automation::Call;
  if (o.task) Call(bridge, "setSrvTaskNr", {runtime::Variant(*o.task)});
  if (o.init) Call(bridge, "InitializeVl2Ka");
  const std::string& verb = o.command[0];
  const runtime::Variant praxis = o.praxis ? runtime::Variant(*o.praxis) : runtime::Variant(0);
  if (verb == "version") {
    std::printf("%s\n", Call(bridge, "Version").ToString().c_str());
  } else if (verb == "praxis") {
    std::printf("%s\n", Call(bridge, "GetActualPraxisNr").ToString().c_str());
  } else if (verb == "current") {
    std::vector<runtime::Variant> args{runtime::Variant(0)};
    const runtime::Variant patient =
        automation::Invoke(bridge, "GetActualPatientNr", automation::kInvokeMethod, args);
    std::printf("%s\t%s\n", patient.ToString().c_str(), args[0].ToString().c_str());
  } else if (verb == "patient") {
    const runtime::Variant record =
        Call(bridge, "GetPatientData", {runtime::Variant(o.command[1]), praxis});
    if (automation::IsNothing(record)) {
      std::fprintf(stderr, "Der Patient %s konnte nicht geladen werden.\n", o.command[1].c_str());
    } else {
      PrintRecord(automation::DispatchOf(record));
    }
  } else if (verb == "search") {
    runtime::Variant hit =
        Call(bridge, "GetPatientFirst",
             {runtime::Variant(o.command[1]), runtime::Variant(o.command[2]), praxis});
    while (!automation::IsNothing(hit)) {
      PrintHit(automation::DispatchOf(hit));
      hit = Call(bridge, "GetPatientNext");
    }
  } else if (verb == "end") {
    Call(bridge, "endSrvTask");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
    bridge = automation::CreateObject("vl2ka.clsVelmora", platform::Registry::FromEnvironment());
  } catch (const automation::CreationError& e) {
    std::fprintf(stderr, "Fehler %d: %s: %s\n", e.number, e.description.c_str(), e.reason.c_str());
    return 3;
  }
  try {
    return Run(*bridge, *options);
  } catch (const runtime::AppError& e) {
    std::fprintf(stderr, "Fehler %d: %s (%s)\n", e.number, e.description.c_str(), e.source.c_str());
    return 1;
  }
}
