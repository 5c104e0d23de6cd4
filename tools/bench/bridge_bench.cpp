// Time of one GetPatientData call of the bridge against the host simulator: the object is
// created by ProgID as the scheduling program does, the simulator runs in a process of its own.
// Each call is one load and 32 field requests (34 exchanges with the exclusive flag). Measured
// with both processes pinned to one CPU, then unpinned, each time beside a bare futex ping-pong
// between two processes in the same run (the least a round trip can cost here).
//
//   bridge_bench [--calls N] [--cpu C] [--task T]
//
// Prints the median, the 90th percentile and the fastest call in milliseconds, and the median
// as a number of futex round trips (goal: at most 40).

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "automation/client.h"
#include "platform/testing/temp_folder.h"
#include "runtime/command_line.h"
#include "tools/bench/futex_ping_pong.h"
#include "tools/hostsim/testing/simulator_process.h"

namespace {

constexpr const char* kHelp =
    "Aufruf: bridge_bench [--calls N] [--cpu C] [--task T]\n"
    "\n"
    "Misst GetPatientData der Brücke (vl2ka.clsVelmora, über die ProgID erzeugt) gegen den\n"
    "simulierten VELMORA-Task in einem eigenen Prozess: ein Aufruf lädt den Patienten und\n"
    "liest 32 Felder (34 Austausche). Gemessen wird einmal mit beiden Prozessen auf der CPU C,\n"
    "einmal frei verteilt, jeweils neben einem Futex-Ping-Pong zweier Prozesse im selben Lauf;\n"
    "ausgegeben werden Median, 90 %, schnellster Aufruf und der Median in Futex-Umläufen,\n"
    "dazu die Untergrenze, die Warteschritte von 200 ms wie im Transfer setzen.\n"
    "\n"
    "  --calls N   Aufrufe je Messung (Vorgabe 1000)\n"
    "  --cpu C     CPU für den gebundenen Lauf (Vorgabe 0)\n"
    "  --task T    Tasknummer des simulierten Tasks, 0 bis 1023 (Vorgabe 1000)\n"
    "  --help      diese Hilfe (auch -h und /?)\n"
    "\n"
    "Rückgabewerte: 0 gemessen, 1 Fehler beim Messen, 2 falscher Aufruf.\n";

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "bridge_bench: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void Usage(const std::string& message) {
  std::fprintf(stderr, "bridge_bench: %s (Hilfe mit --help)\n", message.c_str());
  std::exit(2);
}

// The value of option `name`: a whole number from `low` to `high`.
int Number(const std::string& name, const char* text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
    Usage("ungültiger Wert für " + name + ": " + text);
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 1000, cpu = 0, task = 1000;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (runtime::IsHelpWord(a)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a != "--calls" && a != "--cpu" && a != "--task") Usage("unbekanntes Argument " + a);
    if (i + 1 >= argc) Usage("zu " + a + " fehlt der Wert");
    const char* value = argv[++i];
    if (a == "--calls")
      calls = Number(a, value, 1, 10000000);
    else if (a == "--cpu")
      cpu = Number(a, value, 0, cpus > 0 ? cpus - 1 : 0);
    else
      task = Number(a, value, 0, 1023);
  }
  // Removed after the simulator has ended.
  const platform::testing::TempFolder dir = [] {
    try {
      return platform::testing::TempFolder("bridge-bench");
    } catch (const std::exception&) {
      Die("kein temporärer Ordner");
    }
  }();
  setenv("KALIVO_REGISTRY_DIR", dir.String().c_str(), 1);

  void* library = dlopen(VL2KA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto registerServer =
      library ? reinterpret_cast<automation::HRESULT (*)()>(dlsym(library, "DllRegisterServer"))
              : nullptr;
  if (!registerServer || automation::Failed(registerServer())) Die("Registrierung fehlgeschlagen");

  for (bool pinned : {true, false}) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pinned) {
      CPU_SET(cpu, &set);
    } else {
      for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i) CPU_SET(static_cast<int>(i), &set);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) Die("CPU kann nicht gewählt werden");

    // The simulator inherits the binding.
    hostsim::testing::SimulatorProcess sim(SIMULATOR, task, PATIENTS);
    if (!sim.ready()) Die("der Simulator meldet sich nicht");
    std::vector<double> ms;
    try {
      auto bridge =
          automation::CreateObject("vl2ka.clsVelmora", platform::Registry::FromEnvironment());
      automation::Call(*bridge, "setSrvTaskNr", {runtime::Variant(task)});
      ms.reserve(static_cast<std::size_t>(calls));
      for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const runtime::Variant record = automation::Call(
            *bridge, "GetPatientData", {runtime::Variant(4711), runtime::Variant(2)});
        const auto end = std::chrono::steady_clock::now();
        if (automation::IsNothing(record)) Die("Patient 4711 nicht geladen");
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
      automation::Call(*bridge, "endSrvTask");
    } catch (const runtime::AppError& e) {
      Die("Fehler " + std::to_string(e.number) + ": " + e.description);
    }
    sim.Stop();
    const double futexUs = bench::FutexRoundTripMedianUs(static_cast<std::size_t>(calls) * 34);
    const double boundedUs =
        bench::FutexRoundTripMedianUs(static_cast<std::size_t>(calls) * 34, true);
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%s\n", pinned ? ("Beide Prozesse auf CPU " + std::to_string(cpu) + ":").c_str()
                                : "Ohne CPU-Bindung:");
    std::printf(
        "  GetPatientData, %d Aufrufe: Median %.3f ms, 90 %% %.3f ms, schnellster %.3f ms\n",
        calls, median, ms[ms.size() * 9 / 10], ms.front());
    std::printf("  Futex-Ping-Pong: Median %.2f µs, mit Warteschritten von 200 ms %.2f µs\n",
                futexUs, boundedUs);
    std::printf(
        "  GetPatientData = %.1f Futex-Umläufe (Ziel: höchstens 40), je Austausch (34) %.2f x "
        "Futex\n",
        median * 1000.0 / futexUs, median * 1000.0 / 34.0 / futexUs);
    std::printf("  Untergrenze durch die begrenzten Wartezeiten: 34 Austausche = %.1f "
                "Futex-Umläufe\n",
                34.0 * boundedUs / futexUs);
  }
  return 0;
}
