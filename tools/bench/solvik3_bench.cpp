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
//
//   solvik3_bench --odbc CONNECTION [--refdb FILE] [--runs K] [--dir FOLDER]
//
// The same run against a PostgreSQL database (filled by kalivo-dbgen --odbc --faults) against
// the time the server spends executing the run's statements (pg_stat_statements, reset before
// each run: the server must preload it) and the CPU time of the server process that serves the
// run (when the server runs on this machine), and against pg_amcheck --heapallindexed on the
// same database. Without --refdb the schema reference of the server is built once from a clean
// database "kalivo_bench_ref<version>" that the bench creates on the same server.
// tools/bench/solvik3_bench_postgres starts a private server for it and fills the database.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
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
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/ado.h"
#include "db/connection_string.h"
#include "db/statement_observer.h"
#include "dbtools/solvik3/command_line.h"
#include "dbtools/solvik3/main_window.h"
#include "dbtools/solvik3/main_window_services.h"
#include "platform/console/console_dialogs.h"
#include "runtime/app_error.h"
#include "runtime/command_line.h"
#include "runtime/text.h"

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

// Runs a program to its end; its exit code (-1 when it did not end normally). Standard output
// goes to `output` when that is not empty.
int Spawn(const std::vector<std::string>& argv, const std::string& output = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Die("kann " + argv[0] + " nicht starten");
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunProgram(const std::vector<std::string>& argv) {
  if (Spawn(argv) != 0) Die(argv[0] + " ist fehlgeschlagen");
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
  std::int64_t serverCpuNs = 0;  // the server process of the run's connection (--odbc)
};

// Follows the run: a check ends where the next one starts or the run returns.
class Meter : public solvik3::frmMainView {
 public:
  Meter(const std::int64_t& engineNs, std::function<std::int64_t()> serverCpu)
      : engineNs_(engineNs), serverCpu_(std::move(serverCpu)) {}
  void Progress(int, int, const std::string& name) override {
    Finish();
    current_ = CheckCost{name, NowNs(), engineNs_, g_stepNs, CpuNs(), 0, serverCpu_()};
    open_ = true;
    ResetPeak();
  }
  void Finish() {
    if (!open_) return;
    current_.wallNs = NowNs() - current_.wallNs;
    current_.engineNs = engineNs_ - current_.engineNs;
    current_.stepNs = g_stepNs - current_.stepNs;
    current_.cpuNs = CpuNs() - current_.cpuNs;
    current_.serverCpuNs = serverCpu_() - current_.serverCpuNs;
    current_.peakKb = StatusKb("VmHWM");
    peakKb = std::max(peakKb, current_.peakKb);
    checks.push_back(current_);
    open_ = false;
  }
  std::vector<CheckCost> checks;
  std::int64_t peakKb = 0;

 private:
  const std::int64_t& engineNs_;
  std::function<std::int64_t()> serverCpu_;
  CheckCost current_;
  bool open_ = false;
};

struct Options {
  std::vector<std::int64_t> sizes{100000};
  int runs = 1;
  std::uint32_t seed = 1;
  std::string dir = "solvik3-bench";
  std::string odbc;   // server database instead of generated files
  std::string refdb;  // schema reference of the server database (--odbc); built when empty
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
  // --odbc: the server's own figures for the run's statements (pg_stat_statements), the CPU
  // time of the server process serving the run (-1 when it cannot be read here), its slowest
  // statements, and pg_amcheck --heapallindexed in place of integrity_check.
  std::int64_t serverExecNs = 0;
  std::int64_t serverPlanNs = 0;
  std::int64_t serverCalls = 0;
  std::int64_t serverEvicted = 0;  // entries pg_stat_statements dropped during the run
  std::int64_t serverCpuNs = -1;
  std::vector<std::pair<std::string, StatementCost>> serverStatements;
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

constexpr const char* kUsage =
    "Aufruf: solvik3_bench [--size TERMINE[,TERMINE...]] [--runs K] [--seed N] "
    "[--dir ORDNER] [--no-step-timing]\n"
    "       solvik3_bench --odbc VERBINDUNG [--refdb DATEI] [--runs K] "
    "[--dir ORDNER]\n"
    "Voller Prüflauf von Solvik3 auf einer fehlerhaften Datenbank je Größe (einmal "
    "erzeugt, im ORDNER wiederverwendet)\nmit Engine-Zeit je Anweisung, Vergleich "
    "mit PRAGMA integrity_check und Spitzen-RSS. Mit K Läufen je Größe\nzählt der "
    "schnellste Wert jeder Messung; mit mehreren Größen zeigt eine Tabelle je "
    "Prüfung die Zeiten\nund das Wachstum gegenüber der ersten Größe.\n"
    "Mit --odbc derselbe Lauf gegen eine PostgreSQL-Datenbank (gefüllt mit "
    "kalivo-dbgen --odbc --faults),\nverglichen mit der Ausführungszeit des "
    "Servers (pg_stat_statements, der Server muss es vorladen)\nund mit "
    "pg_amcheck --heapallindexed; tools/bench/solvik3_bench_postgres startet "
    "dafür einen\neigenen Server und füllt die Datenbank.\n"
    "Hilfe: --help, -h oder /?\n";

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
    } else if (a == "--odbc" && i + 1 < argc) {
      o.odbc = argv[++i];
    } else if (a == "--refdb" && i + 1 < argc) {
      o.refdb = argv[++i];
    } else if (a == "--no-step-timing") {
      g_stepTiming = false;
    } else {
      const bool help = runtime::IsHelpWord(a);
      (help ? std::cout : std::cerr) << kUsage;
      std::exit(help ? 0 : 2);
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

// --- server database (--odbc) ------------------------------------------------------------------

// `connection` with its Database key set to `database` (added when it has none).
std::string WithDatabase(const std::string& connection, const std::string& database) {
  std::string out;
  bool replaced = false;
  for (auto [key, value] : db::ParseConnectionString(connection)) {
    if (runtime::EqualsIgnoreCase(key, "Database")) {
      value = database;
      replaced = true;
    }
    out += key + "=" + db::OdbcValue(value) + ";";
  }
  return replaced ? out : out + "Database=" + database;
}

// The bench's own connection to the server: reads what the server measured. It reads results
// whole (no cursor), so that it adds no cursor statements of its own to the server's figures.
class Server {
 public:
  explicit Server(const std::string& connection) : connection_(connection) {
    cn_ = std::make_shared<db::Connection>();
    cn_->Open(connection + ";UseDeclareFetch=0");
    if (!runtime::StartsWithIgnoreCase(cn_->Target().dbmsName, "PostgreSQL"))
      Die("--odbc misst nur PostgreSQL-Datenbanken (der Treiber meldet '" +
          cn_->Target().dbmsName + "')");
    auto rs = cn_->OpenRecordset(
        "SELECT current_database() AS db, current_user AS usr, current_setting('port') AS port, "
        "COALESCE(host(inet_server_addr()), "
        "split_part(current_setting('unix_socket_directories'), ',', 1)) AS host, "
        "current_setting('server_version_num') AS ver");
    database = (*rs)["db"].ToString();
    user = (*rs)["usr"].ToString();
    port = (*rs)["port"].ToString();
    host = (*rs)["host"].ToString();
    major = std::atoi((*rs)["ver"].ToString().c_str()) / 10000;
    try {
      cn_->Execute("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
      cn_->OpenRecordset("SELECT dealloc FROM pg_stat_statements_info");
    } catch (const runtime::AppError& e) {
      Die("pg_stat_statements steht nicht zur Verfügung (" + e.description +
          "); der Server muss mit shared_preload_libraries=pg_stat_statements laufen "
          "(tools/bench/solvik3_bench_postgres startet einen solchen)");
    }
  }

  std::shared_ptr<db::Connection> Connection() const { return cn_; }

  // A program of the server's version (pg_amcheck), from its bin folder or else the PATH.
  std::string Program(const std::string& name) const {
    const std::string path = "/usr/lib/postgresql/" + std::to_string(major) + "/bin/" + name;
    return std::filesystem::exists(path) ? path : name;
  }

  std::int64_t Appointments() {
    return cn_->OpenRecordset("SELECT COUNT(*) AS n FROM termine")->Fields(0).Value().ToLongLong();
  }

  void ResetStatements() { cn_->Execute("SELECT pg_stat_statements_reset()"); }

  // The run's statements since ResetStatements (the bench's own reads left out).
  void ReadStatements(RunFigures& f) {
    const std::string ofThisDatabase =
        " FROM pg_stat_statements s WHERE s.dbid = (SELECT oid FROM pg_database WHERE datname = "
        "current_database()) AND s.query NOT LIKE '%pg_stat_statements%'";
    auto sum = cn_->OpenRecordset(
        "SELECT COALESCE(SUM(s.total_exec_time), 0) AS e, COALESCE(SUM(s.total_plan_time), 0) "
        "AS p, COALESCE(SUM(s.calls), 0) AS c" +
        ofThisDatabase);
    f.serverExecNs = static_cast<std::int64_t>((*sum)["e"].ToDouble() * 1e6);
    f.serverPlanNs = static_cast<std::int64_t>((*sum)["p"].ToDouble() * 1e6);
    f.serverCalls = (*sum)["c"].ToLongLong();
    f.serverEvicted = cn_->OpenRecordset("SELECT dealloc FROM pg_stat_statements_info")
                          ->Fields(0)
                          .Value()
                          .ToLongLong();
    auto top = cn_->OpenRecordset(
        "SELECT TOP 8 s.total_exec_time + s.total_plan_time AS ms, s.calls AS n, s.query AS q" +
        ofThisDatabase + " ORDER BY 1 DESC");
    f.serverStatements.clear();
    for (; !top->IsEOF(); top->MoveNext())
      f.serverStatements.emplace_back(
          (*top)["q"].ToString(),
          StatementCost{static_cast<std::int64_t>((*top)["ms"].ToDouble() * 1e6),
                        (*top)["n"].ToLongLong()});
  }

  // pg_amcheck --heapallindexed over the whole database (installs amcheck when missing).
  void MeasureAmcheck(RunFigures& f, const std::string& outputFile) {
    const std::int64_t t0 = NowNs();
    const int rc = Spawn({Program("pg_amcheck"), "--heapallindexed", "--install-missing", "-w",
                          "-h", host, "-p", port, "-U", user, "-d", database},
                         outputFile);
    f.integrityNs = NowNs() - t0;
    f.integrityCpuNs = 0;
    f.integrityResult = rc == 0 ? "ok" : "Rückgabewert " + std::to_string(rc) + ", siehe " + outputFile;
  }

  // The schema reference of a clean database of `version` on this server, made on first use.
  std::string EnsureReference(const Options& o, std::int32_t version) {
    const std::string refFile =
        o.dir + "/Solvik3-postgres-" + std::to_string(version) + ".refdb";
    if (std::filesystem::exists(refFile)) return refFile;
    const std::string name = "kalivo_bench_ref" + std::to_string(version);
    const std::string clean = WithDatabase(connection_, name);
    if (cn_->OpenRecordset("SELECT 1 AS x FROM pg_database WHERE datname = '" + name + "'")
            ->IsEOF()) {
      std::cerr << "Lege die saubere Datenbank " << name << " für die Schemareferenz an ...\n";
      cn_->Execute("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
      RunProgram({KALIVO_DBGEN, "--odbc", clean, "--empty", "--version", std::to_string(version)});
    }
    RunProgram({KALIVO_REFGEN, "--db", clean, "--refdb", refFile});
    return refFile;
  }

  std::int32_t Version() {
    return cn_->OpenRecordset("SELECT version FROM praxis")->Fields(0).Value().ToLong();
  }

  std::string database, user, port, host;
  int major = 15;

 private:
  std::string connection_;
  std::shared_ptr<db::Connection> cn_;
};

// User plus system time of another process of this machine; -1 when it cannot be read.
std::int64_t ProcessCpuNs(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (pid <= 0 || !std::getline(in, text)) return -1;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::stringstream fields(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return (utime + stime) * 1'000'000'000LL / sysconf(_SC_CLK_TCK);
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

// The run as "Solvik3 --run --db DATABASE --refdb REF --report FILE" does it; with `server` the
// server's own figures for it.
void MeasureRun(RunFigures& f, const std::string& refFile, const std::string& reportFile,
                Server* server) {
  f.rssBeforeKb = StatusKb("VmRSS");
  solvik3::CommandLine cl = solvik3::ParseCommandLine(
      {"--run", "--db", f.dbFile, "--refdb", refFile, "--report", reportFile});
  std::istringstream noAnswers;
  platform::ConsoleDialogs dialogs(noAnswers, std::cerr);
  platform::DefaultDialogsScope useDialogs(dialogs);

  std::int64_t engineNs = 0;
  long backend = 0;  // the server process of the run's connection
  Meter meter(engineNs, [&] { return backend > 0 ? std::max<std::int64_t>(0, ProcessCpuNs(backend)) : 0; });
  if (server) server->ResetStatements();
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
    if (server) {
      backend = model.Environment()
                    .cn->OpenRecordset("SELECT pg_backend_pid() AS pid")
                    ->Fields(0)
                    .Value()
                    .ToLong();
      if (ProcessCpuNs(backend) < 0) backend = 0;  // a server on another machine
    }
    std::cerr << "Geladen in " << Seconds(NowNs() - start) << " s\n";
    model.cmdRunTest_Click();
    meter.Finish();
    if (model.RunFailed()) Die("der Prüflauf ist fehlgeschlagen");
    for (int r = 1; r <= model.RowCount(); ++r)
      if (model.Row(r).lastLevel) f.worst = std::max(f.worst, *model.Row(r).lastLevel);
    if (backend > 0) f.serverCpuNs = ProcessCpuNs(backend);
  }
  f.wallNs = NowNs() - start;
  f.cpuNs = CpuNs() - startCpu;
  f.engineNs = engineNs;
  f.stepNs = g_stepNs;
  f.peakKb = std::max(meter.peakKb, StatusKb("VmHWM"));
  f.checks = meter.checks;
  if (server) server->ReadStatements(f);
}

// The fastest of each time over several runs of the same database, the highest memory peak.
RunFigures Fastest(const std::vector<RunFigures>& runs) {
  RunFigures best = runs.front();
  auto less = [](std::int64_t& into, std::int64_t v) { into = std::min(into, v); };
  for (const RunFigures& r : runs) {
    if (r.wallNs < best.wallNs) {
      best.statements = r.statements;
      best.serverStatements = r.serverStatements;
    }
    less(best.serverExecNs, r.serverExecNs);
    less(best.serverPlanNs, r.serverPlanNs);
    less(best.serverCpuNs, r.serverCpuNs);
    best.serverEvicted = std::max(best.serverEvicted, r.serverEvicted);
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
      less(c.serverCpuNs, r.checks[i].serverCpuNs);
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

// The load of the machine while the figures were taken (/proc/loadavg: 1, 5, 15 minutes).
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One run against the server, in one line (each run is shown, not only the fastest values).
void PrintServerRunLine(int k, const RunFigures& f) {
  std::printf(
      "Lauf %d: Wand %.2f s, CPU %.2f s, Server Ausführung %.2f s (+ Planung %.2f s), "
      "Serverprozess CPU %.2f s, pg_amcheck %.2f s; Wand/Ausführung %.2f, Wand/pg_amcheck %.2f, "
      "Spitzen-RSS %.1f MB; Last %s\n",
      k, Seconds(f.wallNs), Seconds(f.cpuNs), Seconds(f.serverExecNs), Seconds(f.serverPlanNs),
      Seconds(f.serverCpuNs), Seconds(f.integrityNs), Ratio(f.wallNs, f.serverExecNs),
      Ratio(f.wallNs, f.integrityNs), Mb(f.peakKb), LoadAverage().c_str());
  std::fflush(stdout);
}

void PrintServerRun(const RunFigures& f, const Server& server, int runs) {
  std::printf(
      "\nDatenbank            %s auf %s:%s (%lld Termine, schnellster Wert aus %d Lauf/Läufen; "
      "Last %s)\n",
      server.database.c_str(), server.host.c_str(), server.port.c_str(),
      static_cast<long long>(f.size), runs, LoadAverage().c_str());
  std::printf("pg_amcheck           %.2f s (--heapallindexed: %s)\n", Seconds(f.integrityNs),
              f.integrityResult.c_str());
  std::printf(
      "Lauf, Wandzeit       %.2f s, CPU %.2f s (%zu Prüfungen, schlechtestes Ergebnis %d)\n",
      Seconds(f.wallNs), Seconds(f.cpuNs), f.checks.size(), f.worst);
  std::printf(
      "Server, Ausführung   %.2f s, Planung %.2f s (pg_stat_statements, %lld Aufrufe%s)\n",
      Seconds(f.serverExecNs), Seconds(f.serverPlanNs), static_cast<long long>(f.serverCalls),
      f.serverEvicted > 0 ? ", EINTRÄGE VERDRÄNGT: Summe zu klein" : "");
  if (f.serverCpuNs >= 0)
    std::printf("Serverprozess, CPU   %.2f s\n", Seconds(f.serverCpuNs));
  std::printf("Im ODBC-Treiber      %.2f s (Ausführen und Abholen der Zeilen)\n",
              Seconds(f.engineNs));
  std::printf("Lauf/Server          Wand/Ausführung %.2f (Ziel höchstens 1,5), "
              "Wand/(Ausführung+Planung) %.2f\n",
              Ratio(f.wallNs, f.serverExecNs), Ratio(f.wallNs, f.serverExecNs + f.serverPlanNs));
  if (f.serverCpuNs >= 0)
    std::printf("                     (Lauf-CPU + Server-CPU)/Server-CPU %.2f\n",
                Ratio(f.cpuNs + f.serverCpuNs, f.serverCpuNs));
  std::printf("Lauf/pg_amcheck      %.2f (Ziel höchstens 2)\n", Ratio(f.wallNs, f.integrityNs));
  std::printf("Spitzen-RSS          %.1f MB (Ziel höchstens 64 MB; vor dem Lauf %.1f MB)\n",
              Mb(f.peakKb), Mb(f.rssBeforeKb));

  std::printf("\nLangsamste Anweisungen auf dem Server (Ausführung + Planung, Aufrufe):\n");
  for (const auto& [sql, cost] : f.serverStatements)
    std::printf("  %7.3f s %6lld x  %s\n", Seconds(cost.ns), static_cast<long long>(cost.runs),
                Shorten(sql, 150).c_str());
  std::vector<std::pair<std::string, StatementCost>> slow(f.statements.begin(), f.statements.end());
  std::sort(slow.begin(), slow.end(),
            [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
  std::printf("\nLangsamste Anweisungen im ODBC-Treiber (Zeit, Anzahl):\n");
  for (std::size_t i = 0; i < std::min<std::size_t>(8, slow.size()); ++i)
    std::printf("  %7.3f s %6lld x  %s\n", Seconds(slow[i].second.ns),
                static_cast<long long>(slow[i].second.runs), Shorten(slow[i].first, 150).c_str());

  std::vector<CheckCost> checks = f.checks;
  std::sort(checks.begin(), checks.end(),
            [](const CheckCost& a, const CheckCost& b) { return a.wallNs > b.wallNs; });
  std::printf(
      "\nPrüfungen (Wand / CPU / im Treiber / Serverprozess-CPU / Spitzen-RSS), langsamste "
      "zuerst:\n");
  for (const CheckCost& c : checks)
    std::printf("  %6.3f s / %6.3f s / %6.3f s / %6.3f s / %6.1f MB  %s\n", Seconds(c.wallNs),
                Seconds(c.cpuNs), Seconds(c.engineNs), Seconds(c.serverCpuNs), Mb(c.peakKb),
                c.name.c_str());
  std::printf("\n");
}

// The run against the server database at o.odbc, K times.
int MeasureServer(const Options& o) {
  g_stepTiming = false;  // SQLite only holds the schema reference here
  Server server(o.odbc);
  const std::string refFile =
      o.refdb.empty() ? server.EnsureReference(o, server.Version()) : o.refdb;
  std::vector<RunFigures> runs;
  for (int k = 0; k < o.runs; ++k) {
    RunFigures f;
    f.size = server.Appointments();
    f.dbFile = o.odbc;
    server.MeasureAmcheck(f, o.dir + "/pg_amcheck.txt");
    MeasureRun(f, refFile, o.dir + "/REPORT.TXT", &server);
    PrintServerRunLine(k + 1, f);
    runs.push_back(std::move(f));
  }
  PrintServerRun(Fastest(runs), server, o.runs);
  return 0;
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
  if (!o.odbc.empty()) {
    try {
      return MeasureServer(o);
    } catch (const runtime::AppError& e) {
      Die("Fehler " + std::to_string(e.number) + ": " + e.description);
    }
  }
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
      MeasureRun(f, refFile, o.dir + "/REPORT.TXT", nullptr);
      runs.push_back(std::move(f));
    }
    perSize.push_back(Fastest(runs));
    PrintRun(perSize.back(), o.seed, o.runs);
    std::fflush(stdout);
  }
  if (perSize.size() > 1) PrintGrowth(perSize);
  return 0;
}
