// kalivo-velmora-sim: a simulated VELMORA task for tests, demos and benchmarks of the transfer
// library and the bridge.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/kernel_objects.h"
#include "tools/hostsim/velmora_host.h"
#include "runtime/command_line.h"

namespace {

// Shown for --help; the option ranges it gives match the checks made in main.
constexpr const char* kHelp =
    "Aufruf: kalivo-velmora-sim --task N --patients DATEI.json [Optionen]\n"
    "\n"
    "Simuliert einen VELMORA-Task: legt den Transferbereich des Tasks N mit seinen Ereignissen\n"
    "und dem Host-Mutex an, meldet \"bereit\" auf der Standardausgabe und beantwortet die\n"
    "Befehle der Clients ($PLD, $LCK, $IPN, $END und Feldkennungen wie #ptn) aus der\n"
    "Patientendatei. Beenden mit Strg+C oder SIGTERM.\n"
    "\n"
    "Optionen:\n"
    "  --task N           Tasknummer (-32768 bis 32767; Objektnamen \"T%04d_...\")\n"
    "  --patients DATEI   Patienten und Praxis im JSON-Format (siehe README)\n"
    "  --mark M           Protokollkennung im Transferbereich (Vorgabe 101)\n"
    "  --delay MS         Wartezeit vor jeder Antwort in Millisekunden\n"
    "  --lock-busy        $LCK mit \"EAccessLCK\" beantworten (Patient anderswo in Bearbeitung)\n"
    "  --stop-after K     nach K beantworteten Befehlen den nächsten nicht mehr beantworten,\n"
    "                     sondern den Dienst beenden (Host-aktiv-Wort 0)\n"
    "  --crash-after K    wie --stop-after, aber den Prozess abrupt beenden (Absturz)\n"
    "  --log DATEI        jeden empfangenen Befehl als eigene Zeile in DATEI schreiben\n"
    "  --help             diese Hilfe\n";

// Set only between a successful Open and the return of Serve, so the signal handler only ever
// reaches a live host.
hostsim::VelmoraHost* g_host = nullptr;

// Only forwards the stop request to the host; main returns 0 once Serve has returned.
extern "C" void OnSignal(int) {
  if (g_host) g_host->RequestStop();
}

// stoll throws for text without digits and for values beyond long long, and both are caught as a
// failure. The used == size check rejects trailing text such as "12x". For example, "--task 40000"
// fits long long but exceeds 32767, so it fails.
bool ParseInteger(std::string_view text, long long low, long long high, long long& out) {
  try {
    std::size_t used = 0;
    out = std::stoll(std::string(text), &used);
    return used == text.size() && out >= low && out <= high;
  } catch (const std::exception&) {
    return false;
  }
}

// Exit status 2 marks a usage or data error, as against 1 for a host that cannot open.
int Usage(const std::string& message) {
  std::cerr << "kalivo-velmora-sim: " << message << "\nHilfe mit --help.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hostsim::HostOptions options;
  std::string patientsPath;
  bool haveTask = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A help word ends the run before any check for missing options.
    if (runtime::IsHelpWord(arg)) {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--lock-busy") {
      options.lockBusy = true;
      continue;
    }
    // Every option but --lock-busy takes the next argument as its value, so an unknown option
    // given last is reported as missing its value.
    if (i + 1 >= argc) return Usage("Zur Option " + std::string(arg) + " fehlt der Wert.");
    std::string_view value = argv[++i];
    long long n = 0;
    if (arg == "--task") {
      if (!ParseInteger(value, -32768, 32767, n)) return Usage("Ungültige Tasknummer.");
      options.task = static_cast<std::int16_t>(n);
      haveTask = true;
    } else if (arg == "--patients") {
      patientsPath = value;
    } else if (arg == "--mark") {
      if (!ParseInteger(value, 0, 65535, n)) return Usage("Ungültige Protokollkennung.");
      options.protocolMark = static_cast<std::uint16_t>(n);
    } else if (arg == "--delay") {
      if (!ParseInteger(value, 0, 600000, n)) return Usage("Ungültige Wartezeit.");
      options.delayMs = static_cast<std::uint32_t>(n);
    } else if (arg == "--stop-after" || arg == "--crash-after") {
      // The conditional expression picks which counter receives the value.
      if (!ParseInteger(value, 0, 1LL << 40, n))
        return Usage("Ungültige Anzahl bei " + std::string(arg) + ".");
      (arg == "--stop-after" ? options.stopAfter : options.crashAfter) =
          static_cast<std::uint64_t>(n);
    } else if (arg == "--log") {
      options.logPath = value;
    } else {
      return Usage("Unbekannte Option " + std::string(arg) + ".");
    }
  }
  // haveTask is kept separately because task 0 is a valid number.
  if (!haveTask) return Usage("Die Tasknummer (--task) fehlt.");
  if (patientsPath.empty()) return Usage("Die Patientendatei (--patients) fehlt.");

  hostsim::PatientData data;
  try {
    // A read or format error ends the run with status 2, like a usage error.
    data = hostsim::LoadPatientData(patientsPath);
  } catch (const std::runtime_error& e) {
    std::cerr << "kalivo-velmora-sim: " << e.what() << "\n";
    return 2;
  }
  hostsim::VelmoraHost host(platform::KernelObjects::Default(), std::move(data), options);
  std::string error;
  if (!host.Open(error)) {
    std::cerr << "kalivo-velmora-sim: " << error << "\n";
    return 1;
  }
  // The handlers are installed only once the host is open and g_host points at it.
  g_host = &host;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // std::endl flushes, so a process reading standard output sees "bereit" before Serve runs.
  std::cout << "bereit" << std::endl;
  host.Serve();
  // Cleared before host is destroyed at the end of main, so a late signal does not reach a dead
  // object.
  g_host = nullptr;
  return 0;
}
