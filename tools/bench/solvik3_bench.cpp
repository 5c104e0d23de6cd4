// The full default run of Solvik3 on a large, faulty scheduling database, in-process, against
// the time SQLite itself needs: per statement through the connection's statement observer
// (SQLite's profile measure) and around every sqlite3_step/sqlite3_prepare_v2 of the data layer
// (the link wraps both), and against PRAGMA integrity_check on the same file.
//
//   solvik3_bench [--size N] [--seed S] [--dir FOLDER] [--no-step-timing]
//
// The database (kalivo-dbgen --faults --version 35) and its schema reference (kalivo-dbgen
// --empty, kalivo-refgen) are made once in FOLDER and reused; the run changes nothing in them.
// Prints wall time, engine time, their ratio, the ratio to integrity_check, the peak resident
// memory and the five slowest statements and checks.

#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/ado.h"
#include "db/statement_observer.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/main_window.h"
#include "dbtools/solvik3/main_window_services.h"
#include "platform/console/console_dialogs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Time spent inside sqlite3_step and sqlite3_prepare_v2, as the link routes the data layer's
// calls through the wrappers below (-Wl,--wrap).
bool g_stepTiming = true;
std::int64_t g_stepNs = 0;

}  // namespace

extern "C" {
int __real_sqlite3_step(sqlite3_stmt* stmt);
int __real_sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                              const char** tail);

int __wrap_sqlite3_step(sqlite3_stmt* stmt) {
  if (!g_stepTiming) return __real_sqlite3_step(stmt);
  const std::int64_t t0 = NowNs();
  const int rc = __real_sqlite3_step(stmt);
  g_stepNs += NowNs() - t0;
  return rc;
}

int __wrap_sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt,
                              const char** tail) {
  if (!g_stepTiming) return __real_sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
  const std::int64_t t0 = NowNs();
  const int rc = __real_sqlite3_prepare_v2(db, sql, bytes, stmt, tail);
  g_stepNs += NowNs() - t0;
  return rc;
}
}

namespace {

[[noreturn]] void Die(const std::string& msg) {
  std::cerr << "solvik3_bench: " << msg << "\n";
  std::exit(2);
}

void RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
    Die("kann " + argv[0] + " nicht starten");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(argv[0] + " ist fehlgeschlagen");
}

// VmHWM (peak) or VmRSS (now) of this process in kB.
std::int64_t StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::atoll(line.c_str() + n + 1);
  return -1;
}

// Starts a new peak measure (Linux: "5" into clear_refs resets VmHWM to the current RSS).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// User plus system time of this process; on a loaded machine it shows the work without the
// waiting for a core.
std::int64_t CpuNs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ns = [](const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(t.tv_usec) * 1000;
  };
  return ns(u.ru_utime) + ns(u.ru_stime);
}

double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }
double Mb(std::int64_t kb) { return static_cast<double>(kb) / 1024.0; }

std::string Shorten(std::string_view sql, std::size_t max) {
  std::string out;
  bool blank = false;
  for (char c : sql) {
    bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space) {
      if (!blank && !out.empty()) out += ' ';
      blank = true;
    } else {
      out += c;
      blank = false;
    }
  }
  if (out.size() > max) out = out.substr(0, max - 3) + "...";
  return out;
}

struct StatementCost {
  std::int64_t ns = 0;
  std::int64_t runs = 0;
};

struct CheckCost {
  std::string name;
  std::int64_t wallNs = 0;
  std::int64_t engineNs = 0;  // profile measure
  std::int64_t stepNs = 0;    // inside sqlite3_step/prepare
  std::int64_t cpuNs = 0;
  std::int64_t peakKb = 0;
};

// Follows the run: a check ends where the next one starts or the run returns.
class Meter : public solvik3::frmMainView {
 public:
  explicit Meter(const std::int64_t& engineNs) : engineNs_(engineNs) {}
  void Progress(int, int, const std::string& name) override {
    Finish();
    current_ = CheckCost{name, NowNs(), engineNs_, g_stepNs, CpuNs(), 0};
    open_ = true;
    ResetPeak();
  }
  void Finish() {
    if (!open_) return;
    current_.wallNs = NowNs() - current_.wallNs;
    current_.engineNs = engineNs_ - current_.engineNs;
    current_.stepNs = g_stepNs - current_.stepNs;
    current_.cpuNs = CpuNs() - current_.cpuNs;
    current_.peakKb = StatusKb("VmHWM");
    peakKb = std::max(peakKb, current_.peakKb);
    checks.push_back(current_);
    open_ = false;
  }
  std::vector<CheckCost> checks;
  std::int64_t peakKb = 0;

 private:
  const std::int64_t& engineNs_;
  CheckCost current_;
  bool open_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::int64_t size = 100000;
  std::uint32_t seed = 1;
  std::string dir = "solvik3-bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      size = std::atoll(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::atoll(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--no-step-timing") {
      g_stepTiming = false;
    } else {
      std::cerr << "Aufruf: solvik3_bench [--size TERMINE] [--seed N] [--dir ORDNER] "
                   "[--no-step-timing]\n"
                   "Voller Prüflauf von Solvik3 auf einer fehlerhaften Datenbank (einmal erzeugt, "
                   "im ORDNER wiederverwendet)\nmit Engine-Zeit je Anweisung, Vergleich mit "
                   "PRAGMA integrity_check und Spitzen-RSS.\n";
      return a == "--help" ? 0 : 2;
    }
  }
  if (size <= 0) Die("--size muss positiv sein");

  namespace fs = std::filesystem;
  fs::create_directories(dir);
  const std::string dbFile =
      dir + "/termine-" + std::to_string(size) + "-" + std::to_string(seed) + ".db";
  const std::string cleanFile = dir + "/clean-35.db";
  const std::string refFile = dir + "/Solvik3.refdb";
  const std::string reportFile = dir + "/REPORT.TXT";
  if (!fs::exists(dbFile)) {
    std::cerr << "Erzeuge " << dbFile << " ...\n";
    RunProgram({KALIVO_DBGEN, "--out", dbFile, "--seed", std::to_string(seed), "--size",
                std::to_string(size), "--faults", "--version", "35"});
  }
  if (!fs::exists(refFile)) {
    RunProgram({KALIVO_DBGEN, "--empty", "--version", "35", "--out", cleanFile});
    RunProgram({KALIVO_REFGEN, "--db", cleanFile, "--refdb", refFile});
  }

  // PRAGMA integrity_check on the same file, on a connection of its own.
  std::int64_t integrityNs = 0;
  std::int64_t integrityCpuNs = 0;
  std::string integrityResult;
  {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(dbFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      Die("kann " + dbFile + " nicht öffnen");
    const bool timing = g_stepTiming;
    g_stepTiming = false;
    const std::int64_t t0 = NowNs();
    const std::int64_t c0 = CpuNs();
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &integrityResult, nullptr);
    integrityNs = NowNs() - t0;
    integrityCpuNs = CpuNs() - c0;
    g_stepTiming = timing;
    sqlite3_close(raw);
  }
  const std::int64_t rssBeforeKb = StatusKb("VmRSS");

  // The run as "Solvik3 --run --db FILE --refdb REF --report FILE" does it.
  solvik3::CommandLine cl = solvik3::ParseCommandLine(
      {"--run", "--db", dbFile, "--refdb", refFile, "--report", reportFile});
  std::istringstream noAnswers;
  auto dialogs = std::make_shared<platform::ConsoleDialogs>(noAnswers, std::cerr);
  errmgr::GetHost().dialogs = dialogs;

  std::map<std::string, StatementCost, std::less<>> statements;
  std::int64_t engineNs = 0;
  Meter meter(engineNs);
  ResetPeak();
  g_stepNs = 0;
  const std::int64_t start = NowNs();
  const std::int64_t startCpu = CpuNs();
  int worst = 0;
  {
    solvik3::frmMain model(solvik3::MakeProgramServices(cl, dialogs));
    model.SetView(&meter);
    model.Start();
    model.Form_Load();
    if (model.LoadFailed()) Die("die Datenbank konnte nicht geladen werden");
    if (!db::ObserveStatements(*model.Environment().cn, [&](std::string_view sql, std::int64_t ns) {
          engineNs += ns;
          auto it = statements.find(sql);
          if (it == statements.end())
            it = statements.emplace(std::string(sql), StatementCost{}).first;
          it->second.ns += ns;
          ++it->second.runs;
        }))
      Die("die Verbindung meldet keine Anweisungen");
    const std::int64_t loaded = NowNs();
    std::cerr << "Geladen in " << Seconds(loaded - start) << " s\n";
    model.cmdRunTest_Click();
    meter.Finish();
    if (model.RunFailed()) Die("der Prüflauf ist fehlgeschlagen");
    for (int r = 1; r <= model.RowCount(); ++r)
      if (model.Row(r).lastLevel) worst = std::max(worst, *model.Row(r).lastLevel);
  }
  const std::int64_t wallNs = NowNs() - start;
  const std::int64_t cpuNs = CpuNs() - startCpu;
  const std::int64_t peakKb = std::max(meter.peakKb, StatusKb("VmHWM"));

  auto ratio = [](std::int64_t a, std::int64_t b) {
    return static_cast<double>(a) / static_cast<double>(std::max<std::int64_t>(1, b));
  };
  std::printf("Datenbank            %s (%lld Termine, Seed %u)\n", dbFile.c_str(),
              static_cast<long long>(size), seed);
  std::printf("integrity_check      %.2f s, CPU %.2f s (%s)\n", Seconds(integrityNs),
              Seconds(integrityCpuNs), integrityResult.c_str());
  std::printf(
      "Lauf, Wandzeit       %.2f s, CPU %.2f s (%zu Prüfungen, schlechtestes Ergebnis %d)\n",
      Seconds(wallNs), Seconds(cpuNs), meter.checks.size(), worst);
  std::printf("Engine-Zeit Profil   %.2f s   Wand/Engine %.2f\n", Seconds(engineNs),
              ratio(wallNs, engineNs));
  if (g_stepTiming)
    std::printf("Engine-Zeit step     %.2f s   Wand/Engine %.2f\n", Seconds(g_stepNs),
                ratio(wallNs, g_stepNs));
  std::printf("Lauf/integrity_check %.2f (CPU %.2f)\n", ratio(wallNs, integrityNs),
              ratio(cpuNs, integrityCpuNs));
  std::printf("Spitzen-RSS          %.1f MB (vor dem Lauf %.1f MB)\n", Mb(peakKb), Mb(rssBeforeKb));

  std::vector<std::pair<std::string, StatementCost>> slow(statements.begin(), statements.end());
  std::sort(slow.begin(), slow.end(),
            [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
  std::printf("\nLangsamste Anweisungen (Engine-Zeit Profil, Anzahl):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(5, slow.size()); ++i)
    std::printf("  %7.3f s %6lld x  %s\n", Seconds(slow[i].second.ns),
                static_cast<long long>(slow[i].second.runs), Shorten(slow[i].first, 150).c_str());

  std::vector<CheckCost> checks = meter.checks;
  std::sort(checks.begin(), checks.end(),
            [](const CheckCost& a, const CheckCost& b) { return a.wallNs > b.wallNs; });
  auto print = [](const CheckCost& c) {
    std::printf("  %6.3f s / %6.3f s / %6.3f s / %6.3f s / %6.1f MB  %s\n", Seconds(c.wallNs),
                Seconds(c.cpuNs), Seconds(c.engineNs), Seconds(c.stepNs), Mb(c.peakKb),
                c.name.c_str());
  };
  std::printf("\nLangsamste Prüfungen (Wand / CPU / Engine Profil / Engine step / Spitzen-RSS):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(5, checks.size()); ++i) print(checks[i]);
  std::sort(checks.begin(), checks.end(),
            [](const CheckCost& a, const CheckCost& b) { return a.peakKb > b.peakKb; });
  std::printf("\nGrößter Speicherbedarf:\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(3, checks.size()); ++i) print(checks[i]);
  return 0;
}
