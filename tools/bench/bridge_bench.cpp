// Time of one GetPatientData call of the bridge against the host simulator: the object is
// created by ProgID as the scheduling program does, the simulator runs in a process of its own,
// and both are pinned to one CPU. Each call is one load and 32 field requests.
//
//   bridge_bench [--calls N] [--cpu C] [--task T]
//
// Prints the median, the 90th percentile and the fastest call in milliseconds.

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "automation/client.h"
#include "platform/testing/temp_folder.h"
#include "tools/hostsim/testing/simulator_process.h"

namespace {

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "bridge_bench: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 1000, cpu = 0, task = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--calls")
      calls = std::atoi(argv[i + 1]);
    else if (a == "--cpu")
      cpu = std::atoi(argv[i + 1]);
    else if (a == "--task")
      task = std::atoi(argv[i + 1]);
    else
      Die("unbekanntes Argument " + a);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) Die("CPU kann nicht gewählt werden");

  // Removed after the simulator has ended.
  const platform::testing::TempFolder dir = [] {
    try {
      return platform::testing::TempFolder("bridge-bench");
    } catch (const std::exception&) {
      Die("kein temporärer Ordner");
    }
  }();
  setenv("KALIVO_REGISTRY_DIR", dir.String().c_str(), 1);

  // The simulator inherits the pinning.
  hostsim::testing::SimulatorProcess sim(SIMULATOR, task, PATIENTS);
  if (!sim.ready()) Die("der Simulator meldet sich nicht");

  void* library = dlopen(VL2KA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto registerServer =
      library ? reinterpret_cast<automation::HRESULT (*)()>(dlsym(library, "DllRegisterServer"))
              : nullptr;
  if (!registerServer || automation::Failed(registerServer())) Die("Registrierung fehlgeschlagen");

  try {
    auto bridge =
        automation::CreateObject("vl2ka.clsVelmora", platform::Registry::FromEnvironment());
    automation::Call(*bridge, "setSrvTaskNr", {runtime::Variant(task)});
    std::vector<double> ms;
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
    std::sort(ms.begin(), ms.end());
    std::printf(
        "GetPatientData, %d Aufrufe auf CPU %d: Median %.3f ms, 90 %% %.3f ms, schnellster "
        "%.3f ms\n",
        calls, cpu, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front());
  } catch (const runtime::AppError& e) {
    Die("Fehler " + std::to_string(e.number) + ": " + e.description);
  }
  return 0;
}
