// The full default run of Solvik3 on a large, faulty scheduling database, in-process, against
// the time SQLite itself needs: per statement through the connection's statement observer
// (SQLite's profile measure) and around every sqlite3_step/sqlite3_prepare_v2 of the data layer
// (the link wraps both), and against PRAGMA integrity_check on the same file.
//
//   solvik3_bench [--size N[,N...]] [--runs K] [--seed S] [--dir FOLDER] [--no-step-timing]
//
// Each database (kalivo-dbgen --faults --version 35, one per size) and the schema reference
// (kalivo-dbgen --empty, kalivo-refgen) are made once in FOLDER and reused; the run changes
// nothing in them. Per size: wall time, engine time, their ratio, the ratio to integrity_check,
// the peak resident memory and the five slowest statements and checks. With K runs per size the
// fastest of each figure counts (the least disturbed by other work on the machine). With more
// than one size: each check's wall time per size and the growth against the first size.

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

struct Options {
  std::vector<std::int64_t> sizes{100000};
  int runs = 1;
  std::uint32_t seed = 1;
  std::string dir = "solvik3-bench";
};

// One run on one database: the run's own figures and those of integrity_check on the file.
struct RunFigures {
  std::int64_t size = 0;
  std::string dbFile;
  std::int64_t integrityNs = 0;
  std::int64_t integrityCpuNs = 0;
  std::string integrityResult;
  std::int64_t wallNs = 0;
  std::int64_t cpuNs = 0;
  std::int64_t engineNs = 0;  // profile measure
  std::int64_t stepNs = 0;    // inside sqlite3_step/prepare
  std::int64_t peakKb = 0;
  std::int64_t rssBeforeKb = 0;
  int worst = 0;
  std::vector<CheckCost> checks;  // in the order of the run
  std::map<std::string, StatementCost, std::less<>> statements;
};

// Comma-separated whole numbers above 0; empty when the text is none.
std::vector<std::int64_t> ParseSizes(const std::string& text) {
  std::vector<std::int64_t> out;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    const long long n = std::strtoll(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0' || n <= 0) return {};
    out.push_back(n);
  }
  return out;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) {
      o.sizes = ParseSizes(argv[++i]);
      if (o.sizes.empty()) Die("--size erwartet positive ganze Zahlen, durch Kommas getrennt");
    } else if (a == "--runs" && i + 1 < argc) {
      o.runs = std::atoi(argv[++i]);
      if (o.runs <= 0) Die("--runs muss positiv sein");
    } else if (a == "--seed" && i + 1 < argc) {
      o.seed = static_cast<std::uint32_t>(std::atoll(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else if (a == "--no-step-timing") {
      g_stepTiming = false;
    } else {
      std::cerr << "Aufruf: solvik3_bench [--size TERMINE[,TERMINE...]] [--runs K] [--seed N] "
                   "[--dir ORDNER] [--no-step-timing]\n"
                   "Voller Prüflauf von Solvik3 auf einer fehlerhaften Datenbank je Größe (einmal "
                   "erzeugt, im ORDNER wiederverwendet)\nmit Engine-Zeit je Anweisung, Vergleich "
                   "mit PRAGMA integrity_check und Spitzen-RSS. Mit K Läufen je Größe\nzählt der "
                   "schnellste Wert jeder Messung; mit mehreren Größen zeigt eine Tabelle je "
                   "Prüfung die Zeiten\nund das Wachstum gegenüber der ersten Größe.\n";
      std::exit(a == "--help" ? 0 : 2);
    }
  }
  return o;
}

// The database of `size` appointments, made on first use.
std::string EnsureDatabase(const Options& o, std::int64_t size) {
  const std::string dbFile =
      o.dir + "/termine-" + std::to_string(size) + "-" + std::to_string(o.seed) + ".db";
  if (!std::filesystem::exists(dbFile)) {
    std::cerr << "Erzeuge " << dbFile << " ...\n";
    RunProgram({KALIVO_DBGEN, "--out", dbFile, "--seed", std::to_string(o.seed), "--size",
                std::to_string(size), "--faults", "--version", "35"});
  }
  return dbFile;
}

// The schema reference of the generated schema, made on first use.
std::string EnsureReference(const Options& o) {
  const std::string cleanFile = o.dir + "/clean-35.db";
  const std::string refFile = o.dir + "/Solvik3.refdb";
  if (!std::filesystem::exists(refFile)) {
    RunProgram({KALIVO_DBGEN, "--empty", "--version", "35", "--out", cleanFile});
    RunProgram({KALIVO_REFGEN, "--db", cleanFile, "--refdb", refFile});
  }
  return refFile;
}

// PRAGMA integrity_check on the file, on a connection of its own.
void MeasureIntegrityCheck(RunFigures& f) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(f.dbFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    Die("kann " + f.dbFile + " nicht öffnen");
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
      &f.integrityResult, nullptr);
  f.integrityNs = NowNs() - t0;
  f.integrityCpuNs = CpuNs() - c0;
  g_stepTiming = timing;
  sqlite3_close(raw);
}

// The run as "Solvik3 --run --db FILE --refdb REF --report FILE" does it.
void MeasureRun(RunFigures& f, const std::string& refFile, const std::string& reportFile) {
  f.rssBeforeKb = StatusKb("VmRSS");
  solvik3::CommandLine cl = solvik3::ParseCommandLine(
      {"--run", "--db", f.dbFile, "--refdb", refFile, "--report", reportFile});
  std::istringstream noAnswers;
  platform::ConsoleDialogs dialogs(noAnswers, std::cerr);
  platform::DefaultDialogsScope useDialogs(dialogs);

  std::int64_t engineNs = 0;
  Meter meter(engineNs);
  ResetPeak();
  g_stepNs = 0;
  const std::int64_t start = NowNs();
  const std::int64_t startCpu = CpuNs();
  {
    solvik3::frmMain model(solvik3::MakeProgramServices(cl));
    model.SetView(&meter);
    model.Start();
    model.Form_Load();
    if (model.LoadFailed()) Die("die Datenbank konnte nicht geladen werden");
    if (!db::ObserveStatements(*model.Environment().cn, [&](std::string_view sql, std::int64_t ns) {
          engineNs += ns;
          auto it = f.statements.find(sql);
          if (it == f.statements.end())
            it = f.statements.emplace(std::string(sql), StatementCost{}).first;
          it->second.ns += ns;
          ++it->second.runs;
        }))
      Die("die Verbindung meldet keine Anweisungen");
    std::cerr << "Geladen in " << Seconds(NowNs() - start) << " s\n";
    model.cmdRunTest_Click();
    meter.Finish();
    if (model.RunFailed()) Die("der Prüflauf ist fehlgeschlagen");
    for (int r = 1; r <= model.RowCount(); ++r)
      if (model.Row(r).lastLevel) f.worst = std::max(f.worst, *model.Row(r).lastLevel);
  }
  f.wallNs = NowNs() - start;
  f.cpuNs = CpuNs() - startCpu;
  f.engineNs = engineNs;
  f.stepNs = g_stepNs;
  f.peakKb = std::max(meter.peakKb, StatusKb("VmHWM"));
  f.checks = meter.checks;
}

// The fastest of each time over several runs of the same database, the highest memory peak.
RunFigures Fastest(const std::vector<RunFigures>& runs) {
  RunFigures best = runs.front();
  auto less = [](std::int64_t& into, std::int64_t v) { into = std::min(into, v); };
  for (const RunFigures& r : runs) {
    if (r.wallNs < best.wallNs) best.statements = r.statements;
    less(best.integrityNs, r.integrityNs);
    less(best.integrityCpuNs, r.integrityCpuNs);
    less(best.wallNs, r.wallNs);
    less(best.cpuNs, r.cpuNs);
    less(best.engineNs, r.engineNs);
    less(best.stepNs, r.stepNs);
    best.peakKb = std::max(best.peakKb, r.peakKb);
    if (r.checks.size() != best.checks.size()) Die("die Läufe haben verschiedene Prüfungen");
    for (std::size_t i = 0; i < r.checks.size(); ++i) {
      CheckCost& c = best.checks[i];
      less(c.wallNs, r.checks[i].wallNs);
      less(c.cpuNs, r.checks[i].cpuNs);
      less(c.engineNs, r.checks[i].engineNs);
      less(c.stepNs, r.checks[i].stepNs);
      c.peakKb = std::max(c.peakKb, r.checks[i].peakKb);
    }
  }
  return best;
}

double Ratio(std::int64_t a, std::int64_t b) {
  return static_cast<double>(a) / static_cast<double>(std::max<std::int64_t>(1, b));
}

void PrintRun(const RunFigures& f, std::uint32_t seed, int runs) {
  std::printf(
      "Datenbank            %s (%lld Termine, Seed %u, schnellster Wert aus %d Lauf/Läufen)\n",
      f.dbFile.c_str(), static_cast<long long>(f.size), seed, runs);
  std::printf("integrity_check      %.2f s, CPU %.2f s (%s)\n", Seconds(f.integrityNs),
              Seconds(f.integrityCpuNs), f.integrityResult.c_str());
  std::printf(
      "Lauf, Wandzeit       %.2f s, CPU %.2f s (%zu Prüfungen, schlechtestes Ergebnis %d)\n",
      Seconds(f.wallNs), Seconds(f.cpuNs), f.checks.size(), f.worst);
  std::printf("Engine-Zeit Profil   %.2f s   Wand/Engine %.2f\n", Seconds(f.engineNs),
              Ratio(f.wallNs, f.engineNs));
  if (g_stepTiming)
    std::printf("Engine-Zeit step     %.2f s   Wand/Engine %.2f\n", Seconds(f.stepNs),
                Ratio(f.wallNs, f.stepNs));
  std::printf("Lauf/integrity_check %.2f (CPU %.2f)\n", Ratio(f.wallNs, f.integrityNs),
              Ratio(f.cpuNs, f.integrityCpuNs));
  std::printf("Spitzen-RSS          %.1f MB (vor dem Lauf %.1f MB)\n", Mb(f.peakKb),
              Mb(f.rssBeforeKb));

  std::vector<std::pair<std::string, StatementCost>> slow(f.statements.begin(), f.statements.end());
  std::sort(slow.begin(), slow.end(),
            [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
  std::printf("\nLangsamste Anweisungen (Engine-Zeit Profil, Anzahl):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(5, slow.size()); ++i)
    std::printf("  %7.3f s %6lld x  %s\n", Seconds(slow[i].second.ns),
                static_cast<long long>(slow[i].second.runs), Shorten(slow[i].first, 150).c_str());

  std::vector<CheckCost> checks = f.checks;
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
  std::printf("\n");
}

// Per check: wall time, CPU time and time inside SQLite (step measure) at each size, and the
// growth of the wall and the CPU time against the first size. On a machine shared with other
// work the CPU time shows the growth better than the wall time.
void PrintGrowth(const std::vector<RunFigures>& sizes) {
  const RunFigures& base = sizes.front();
  std::printf(
      "Wachstum gegenüber %lld Terminen (je Größe Wand / CPU / in SQLite in s; Faktor Wand, "
      "Faktor CPU):\n",
      static_cast<long long>(base.size));
  std::printf("  %-44s", "");
  for (std::size_t s = 0; s < sizes.size(); ++s)
    std::printf(" | %*lld", s == 0 ? 26 : 40, static_cast<long long>(sizes[s].size));
  std::printf("\n");
  auto line = [&](const std::string& name, auto wall, auto cpu, auto inside) {
    std::printf("  %-44.44s", name.c_str());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
      std::printf(" | %8.3f %8.3f %8.3f", Seconds(wall(sizes[s])), Seconds(cpu(sizes[s])),
                  Seconds(inside(sizes[s])));
      if (s > 0)
        std::printf(" %6.1fx %6.1fx", Ratio(wall(sizes[s]), wall(base)),
                    Ratio(cpu(sizes[s]), cpu(base)));
    }
    std::printf("\n");
  };
  line(
      "voller Lauf", [](const RunFigures& f) { return f.wallNs; },
      [](const RunFigures& f) { return f.cpuNs; }, [](const RunFigures& f) { return f.stepNs; });
  line(
      "PRAGMA integrity_check", [](const RunFigures& f) { return f.integrityNs; },
      [](const RunFigures& f) { return f.integrityCpuNs; },
      [](const RunFigures& f) { return f.integrityNs; });
  for (std::size_t i = 0; i < base.checks.size(); ++i) {
    for (const RunFigures& f : sizes)
      if (f.checks.size() != base.checks.size() || f.checks[i].name != base.checks[i].name)
        Die("die Größen haben verschiedene Prüfungen");
    line(
        base.checks[i].name, [i](const RunFigures& f) { return f.checks[i].wallNs; },
        [i](const RunFigures& f) { return f.checks[i].cpuNs; },
        [i](const RunFigures& f) { return f.checks[i].stepNs; });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  std::filesystem::create_directories(o.dir);
  const std::string refFile = EnsureReference(o);
  std::vector<RunFigures> perSize;
  for (std::int64_t size : o.sizes) {
    const std::string dbFile = EnsureDatabase(o, size);
    std::vector<RunFigures> runs;
    for (int k = 0; k < o.runs; ++k) {
      RunFigures f;
      f.size = size;
      f.dbFile = dbFile;
      MeasureIntegrityCheck(f);
      MeasureRun(f, refFile, o.dir + "/REPORT.TXT");
      runs.push_back(std::move(f));
    }
    perSize.push_back(Fastest(runs));
    PrintRun(perSize.back(), o.seed, o.runs);
    std::fflush(stdout);
  }
  if (perSize.size() > 1) PrintGrowth(perSize);
  return 0;
}
