// xswap_bench: round trips of the transfer library against a simulated host in another
// process (SendCmd + host reply + GetRstData), beside two baselines between two processes: a
// robust process-shared mutex with a condition variable, and a bare futex, untimed and with
// 200 ms wait steps. Both ends pinned to one CPU, then unpinned. Prints figures; asserts nothing.

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel_objects.h"
#include "tools/bench/futex_ping_pong.h"
#include "tools/hostsim/velmora_host.h"
#include "xswap/xswap_client.h"
#include "runtime/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// German help text printed by --help and quoted nowhere else; the option list must be kept in step
// by hand with the parser in main.
constexpr const char* kHelp =
    "Aufruf: xswap_bench [--exchanges N] [--task N]\n"
    "\n"
    "Misst die Umlaufzeit eines Befehls über den Transferbereich (SendCmd, Antwort des\n"
    "simulierten VELMORA-Tasks in einem eigenen Prozess, GetRstData) und zum Vergleich ein\n"
    "Ping-Pong zweier Prozesse über Mutex und Bedingungsvariable sowie über einen Futex,\n"
    "dieses ohne und mit Warteschritten von 200 ms wie im Transfer (die Untergrenze, die die\n"
    "begrenzten Wartezeiten setzen); einmal mit beiden Prozessen auf einer CPU, einmal frei\n"
    "verteilt.\n"
    "\n"
    "  --exchanges N   Umläufe je Messung (Vorgabe 100000)\n"
    "  --task N        Tasknummer des simulierten Tasks (Vorgabe 9999)\n"
    "  --help          diese Hilfe\n";

// Per-measurement result: median and 99th-percentile duration of one exchange in microseconds, and
// exchanges per second over the whole timed loop.
struct Figures {
  double medianUs = 0;
  double p99Us = 0;
  double perSecond = 0;
};

// Sorts the samples in place and picks by index: the median is element size/2 (the upper one for
// an even count), the 99th percentile element size*99/100, so 100000 samples give indices 50000
// and 99000. The vector must not be empty, which main guarantees by requiring at least 100
// exchanges.
Figures Summarise(std::vector<double>& samplesUs, double totalSeconds) {
  std::sort(samplesUs.begin(), samplesUs.end());
  Figures f;
  f.medianUs = samplesUs[samplesUs.size() / 2];
  f.p99Us = samplesUs[samplesUs.size() * 99 / 100];
  f.perSecond = static_cast<double>(samplesUs.size()) / totalSeconds;
  return f;
}

// Runs `exchange` n times and times each call.
Figures Measure(std::size_t n, const std::function<void()>& exchange) {
  // Untimed warm-up of min(n/10, 1000) exchanges: 1000 for the default 100000, 10 for the smallest
  // allowed n of 100.
  for (std::size_t i = 0; i < std::min<std::size_t>(n / 10, 1000); ++i) exchange();  // warm-up
  std::vector<double> samples;
  samples.reserve(n);
  // The total spans the whole loop, including the clock reads and push_back around each exchange,
  // so perSecond comes out slightly below one over the mean sample.
  auto begin = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    exchange();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double total = std::chrono::duration<double>(Clock::now() - begin).count();
  return Summarise(samples, total);
}

// Pins the calling process (pid 0) to CPU 0; children forked afterwards inherit the mask, which is
// how both ends of each measurement land on the same CPU. The result of sched_setaffinity is
// ignored.
void PinToFirstCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Widens the mask to CPUs 0 through the online count minus one, again for this process and every
// child forked later.
void Unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < cpus; ++i) CPU_SET(static_cast<int>(i), &set);
  sched_setaffinity(0, sizeof set, &set);
}

// A MAP_SHARED anonymous mapping stays shared across fork, so parent and child see the same
// memory; failure ends the program.
void* SharedPage(std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::perror("mmap");
    std::exit(1);
  }
  return p;
}

// Blocks until the child has exited; the raw wait status is returned but no caller looks at it.
int Reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// --- the transfer library against the simulated host ---

hostsim::VelmoraHost* g_host = nullptr;
// SIGTERM handler of the host child: asks the running host to stop so Serve returns. It does
// nothing while g_host is null.
extern "C" void StopHost(int) {
  if (g_host) g_host->RequestStop();
}

// Forks a child that runs the simulated host and uses a pipe as a start handshake: the child
// writes 'r' once Open succeeded or 'x' otherwise, and the parent blocks on the read so Begin
// never runs before the host objects exist.
Figures XswapRoundTrips(std::size_t n, std::int16_t task) {
  int ready[2];
  if (pipe(ready) != 0) std::exit(1);
  pid_t child = fork();
  if (child == 0) {
    hostsim::PatientData data = hostsim::ParsePatientData(
        R"({"current": {"patient": 4711, "praxis": 2}, "patients": [{"pnr": 4711, "prx": 2}]})");
    hostsim::HostOptions options;
    options.task = task;
    int code = 0;
    {
      // The host lives in an inner scope so its destructor runs before _exit, which skips
      // destructors and static cleanup.
      hostsim::VelmoraHost host(platform::KernelObjects::Default(), std::move(data), options);
      std::string error;
      char ok = host.Open(error) ? 'r' : 'x';
      if (ok == 'x') std::fprintf(stderr, "%s\n", error.c_str());
      // g_host is set before the handler is installed and cleared before the host is destroyed, so
      // the handler never sees a dangling pointer.
      g_host = &host;
      signal(SIGTERM, StopHost);
      if (write(ready[1], &ok, 1) == 1 && ok == 'r')
        host.Serve();
      else
        code = 1;
      g_host = nullptr;
    }  // closes the objects: nothing stays in /dev/shm
    _exit(code);
  }
  // The parent drops its write end so the read below returns end-of-file instead of hanging if the
  // child exits without writing.
  close(ready[1]);
  char ok = 0;
  if (read(ready[0], &ok, 1) != 1 || ok != 'r') {
    std::fprintf(stderr, "Der simulierte Task %d startet nicht.\n", task);
    std::exit(1);
  }
  close(ready[0]);

  xswap::XswapClient client(platform::KernelObjects::Default());
  if (client.Begin(task) != 0) {
    std::fprintf(stderr, "BeginXswapping(%d) ist fehlgeschlagen.\n", task);
    std::exit(1);
  }
  // The terminating NUL is part of the command and of its count: "#pnr" plus '\0' gives count 5.
  const std::u16string command = std::u16string(u"#pnr") + u'\0';
  const std::int32_t count = static_cast<std::int32_t>(command.size());
  // Reply buffer of 64 UTF-16 units, reused by every exchange.
  std::u16string buffer(64, u' ');
  Figures f = Measure(n, [&] {
    std::int32_t received = 0;
    if (client.SendCmd(command.data(), &count) != 1 ||
        client.GetRstData(buffer.data(), &received) != 1 || received != 4) {
      std::fprintf(stderr, "Ein Umlauf ist fehlgeschlagen.\n");
      std::exit(1);
    }
  });
  // The session ends before the host is told to stop; SIGTERM then makes Serve return, and Reap
  // waits for the child's exit.
  client.End();
  kill(child, SIGTERM);
  Reap(child);
  return f;
}

// --- baseline: robust process-shared mutex + condition variable ---

struct CondPingPong {
  // Shared by both processes through SharedPage; the parent initialises everything before fork.
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int turn;  // 1: the child's move, 0: the parent's, -1: end
};

Figures MutexCondvarRoundTrips(std::size_t n) {
  auto* shared = static_cast<CondPingPong*>(SharedPage(sizeof(CondPingPong)));
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  // Process sharing is required because the two sides are separate processes; the robust attribute
  // makes a lock held by a dead process report to the next locker instead of blocking it forever.
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&shared->mutex, &ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  // The monotonic clock only matters for timed waits; both sides here wait without a timeout.
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&shared->cond, &ca);
  shared->turn = 0;

  pid_t child = fork();
  if (child == 0) {
    // The child holds the mutex except while inside pthread_cond_wait, answers every turn of 1 by
    // setting it back to 0, and leaves on -1.
    pthread_mutex_lock(&shared->mutex);
    for (;;) {
      while (shared->turn == 0) pthread_cond_wait(&shared->cond, &shared->mutex);
      if (shared->turn < 0) break;
      shared->turn = 0;
      pthread_cond_broadcast(&shared->cond);
    }
    pthread_mutex_unlock(&shared->mutex);
    _exit(0);
  }
  // One round trip: hand the turn to the child, wake it, and wait until it has handed the turn
  // back.
  Figures f = Measure(n, [&] {
    pthread_mutex_lock(&shared->mutex);
    shared->turn = 1;
    pthread_cond_broadcast(&shared->cond);
    while (shared->turn != 0) pthread_cond_wait(&shared->cond, &shared->mutex);
    pthread_mutex_unlock(&shared->mutex);
  });
  pthread_mutex_lock(&shared->mutex);
  // -1 ends the child's wait loop and then its outer loop, after which the child releases the
  // mutex and exits.
  shared->turn = -1;
  pthread_cond_broadcast(&shared->cond);
  pthread_mutex_unlock(&shared->mutex);
  Reap(child);
  munmap(shared, sizeof(CondPingPong));
  return f;
}

// --- baseline: bare futex ---

Figures FutexRoundTrips(std::size_t n, bool bounded) {
  // bounded selects the variant with 200 ms wait steps described in the help text; the partner's
  // setup and teardown lie outside the timed exchanges.
  bench::FutexPingPong partner(bounded);
  return Measure(n, [&] { partner.Exchange(); });
}

void Print(const char* what, const Figures& f) {
  // %% prints a literal percent sign; the µs in the format string is passed through as UTF-8
  // bytes.
  std::printf("  %-34s Median %8.2f µs   99%% %8.2f µs   %10.0f Umläufe/s\n", what, f.medianUs,
              f.p99Us, f.perSecond);
}

}  // namespace

// An option that expects a value but is the last argument falls through to the unknown-option
// error.
int main(int argc, char** argv) {
  std::size_t n = 100000;
  long task = 9999;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (runtime::IsHelpWord(arg)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if ((arg == "--exchanges" || arg == "--task") && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      // The whole argument must be a number (end at '\0'); --exchanges needs at least 100 so
      // Summarise always has samples, and --task must fit the int16 it is cast to when the host is
      // started.
      bool valid =
          *end == '\0' && (arg == "--exchanges" ? value >= 100 : value >= -32768 && value <= 32767);
      if (!valid) {
        std::fprintf(stderr, "xswap_bench: ungültiger Wert für %s\n", arg.c_str());
        return 2;
      }
      if (arg == "--exchanges")
        n = static_cast<std::size_t>(value);
      else
        task = value;
      continue;
    }
    std::fprintf(stderr, "xswap_bench: unbekannte Option %s (Hilfe mit --help)\n", arg.c_str());
    return 2;
  }

  std::printf("xswap_bench: %zu Umläufe je Messung\n", n);
  // First pass pinned, second unpinned; each mask is set before that pass's children are forked,
  // so they inherit it.
  for (bool pinned : {true, false}) {
    if (pinned)
      PinToFirstCpu();
    else
      Unpin();
    std::printf("%s\n", pinned ? "Beide Prozesse auf CPU 0:" : "Ohne CPU-Bindung:");
    Figures xswap = XswapRoundTrips(n, static_cast<std::int16_t>(task));
    Figures condvar = MutexCondvarRoundTrips(n);
    Figures futex = FutexRoundTrips(n, false);
    Figures boundedFutex = FutexRoundTrips(n, true);
    Print("SendCmd + Antwort + GetRstData", xswap);
    Print("Mutex + Bedingungsvariable", condvar);
    Print("Futex", futex);
    Print("Futex, Warteschritte von 200 ms", boundedFutex);
    // Medians of the transfer relative to both baselines; the target of 1.25 is only printed,
    // never checked.
    std::printf("  Verhältnis der Mediane: %.2f x Mutex+Bedingungsvariable, %.2f x Futex "
                "(Ziel: höchstens 1,25 x Futex)\n",
                xswap.medianUs / condvar.medianUs, xswap.medianUs / futex.medianUs);
    // The first ratio shows what the 200 ms wait steps alone cost over a bare futex, the second
    // how the transfer compares with that bounded variant.
    std::printf("  Untergrenze durch die begrenzten Wartezeiten: %.2f x Futex; Transfer = %.2f x "
                "Futex mit Warteschritten\n",
                boundedFutex.medianUs / futex.medianUs, xswap.medianUs / boundedFutex.medianUs);
  }
  return 0;
}
