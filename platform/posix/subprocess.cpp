/*
 * Runs helper programs through posix_spawnp in three ways: captured with pipes and a deadline,
 * detached with files for its streams, or in the foreground on the terminal. A Subprocess starts
 * its program in the constructor, and Finish gathers the output. Finish polls the output pipes and
 * feeds pending input, then waits for the exit until the deadline and kills the program once it
 * has passed. Every child starts with default signal handling and an empty signal mask, whatever
 * the caller had set.
 */
#include "platform/posix/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

// The process environment, passed unchanged to every child.
extern char** environ;

namespace platform::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDevNull = "/dev/null";

// Leaves fd at -1, so a second call does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends of a pipe, closed on every path unless taken.
struct Pipe {
  int read = -1, write = -1;
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    CloseFd(read);
    CloseFd(write);
  }
  bool Open() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child except where the file actions copy them onto 0, 1
    // or 2. Because of that, no child holds a stray write end that would delay end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  // Hands the descriptor over so the destructor no longer closes it.
  static int Take(int& fd) {
    int taken = fd;
    fd = -1;
    return taken;
  }
};

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  // A child that starts clean: default signal handling, nothing blocked, optionally its own
  // session.
  explicit SpawnSetup(bool newSession) {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    // SETSIGDEF with a full set restores the default action for every signal the caller ignores,
    // such as SIGPIPE or SIGINT.
    posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr_, flags);
  }
  // posix_spawnp with these; the pid, or -1 with the strerror text in *error.
  int Spawn(const std::vector<std::string>& argv, std::string* error) {
    std::vector<char*> pointers;
    // posix_spawnp takes char* pointers; the vector ends with the null pointer the call needs.
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for a name without a slash and returns an error number instead of
    // setting errno.
    int rc = posix_spawnp(&pid, pointers[0], &actions_, &attr_, pointers.data(), environ);
    if (rc == 0) return pid;
    if (error != nullptr) *error = std::strerror(rc);
    return -1;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// Writes to a pipe whose reader may have gone without raising SIGPIPE in this process: the
// signal is blocked for the call and a SIGPIPE it caused is taken back.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE already pending before the write came from elsewhere and is left for normal
  // delivery; only one raised by this write is consumed.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, data, size);
  const int writeErrno = errno;
  if (n < 0 && writeErrno == EPIPE && !wasPending) {
    timespec zero{};
    // A zero timeout takes the pending signal without waiting; EINTR repeats the call.
    while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {}
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeErrno;
  return n;
}

// Blocking wait, repeated when a signal interrupts it.
int WaitForExit(int pid, int* status) {
  int r;
  while ((r = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) {}
  return r;
}

}  // namespace

// Any failure before the program runs leaves the object finished with startError set, so Finish
// returns at once. Empty input means standard input is /dev/null and no input pipe is made.
Subprocess::Subprocess(const std::vector<std::string>& argv, const SubprocessOptions& options)
    : input_(options.input), deadline_(Clock::now() + options.timeout) {
  if (argv.empty() || argv[0].empty()) {
    result_.startError = std::strerror(ENOENT);
    finished_ = true;
    return;
  }
  Pipe out, err, in;
  // With errorIntoOutput no second pipe is needed, because descriptor 2 becomes a copy of the
  // output pipe.
  if (!out.Open() || (!options.errorIntoOutput && !err.Open()) ||
      (!input_.empty() && !in.Open())) {
    result_.startError = std::strerror(errno);
    finished_ = true;
    return;
  }
  SpawnSetup setup(false);
  if (input_.empty())
    posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  else
    posix_spawn_file_actions_adddup2(setup.actions(), in.read, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), out.write, 1);
  posix_spawn_file_actions_adddup2(setup.actions(), options.errorIntoOutput ? out.write : err.write,
                                   2);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(setup.actions(), options.workingDirectory.c_str());
  // On failure the Pipe destructors close every end.
  pid_ = setup.Spawn(argv, &result_.startError);
  if (pid_ < 0) {
    finished_ = true;
    return;
  }
  // The parent keeps only its own ends, and the child's ends close when the Pipes go out of scope.
  // Reading then sees end of file once the child closes its copies.
  outFd_ = Pipe::Take(out.read);
  errFd_ = Pipe::Take(err.read);
  inFd_ = Pipe::Take(in.write);
  if (inFd_ >= 0) {
    // Without blocking, so that a program that does not read cannot stall its starter; what
    // does not fit into the pipe now is written while Finish() waits.
    ::fcntl(inFd_, F_SETFL, ::fcntl(inFd_, F_GETFL) | O_NONBLOCK);
    Pump();
  }
}

// The source is left finished and without a pid, so its destructor kills and closes nothing.
Subprocess::Subprocess(Subprocess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      outFd_(std::exchange(other.outFd_, -1)),
      errFd_(std::exchange(other.errFd_, -1)),
      inFd_(std::exchange(other.inFd_, -1)),
      input_(std::move(other.input_)),
      written_(other.written_),
      deadline_(other.deadline_),
      finished_(std::exchange(other.finished_, true)),
      result_(std::move(other.result_)) {}

// A process whose Finish never ran is killed and reaped, so no zombie remains.
Subprocess::~Subprocess() {
  if (!finished_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    WaitForExit(pid_, &status);
  }
  CloseFd(outFd_);
  CloseFd(errFd_);
  CloseFd(inFd_);
}

// Writes as much of the remaining input as the pipe takes now; closes it when all is written or
// the program no longer reads.
void Subprocess::Pump() {
  // A short write continues the loop. EAGAIN returns with the pipe open, so Finish can call again
  // when it becomes writable. Completion, n == 0, or any other error including EPIPE closes the
  // pipe, so the child sees end of file.
  while (inFd_ >= 0 && written_ < input_.size()) {
    ssize_t n = WriteWithoutSigpipe(inFd_, input_.data() + written_, input_.size() - written_);
    if (n > 0) {
      written_ += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      break;
    }
  }
  CloseFd(inFd_);
}

// Runs only once; later calls return the stored result.
const SubprocessResult& Subprocess::Finish() {
  if (finished_) return result_;
  finished_ = true;
  bool timedOut = false;
  // Loops until both output pipes reach end of file or the deadline passes, and input is written
  // only while output is still awaited.
  while (outFd_ >= 0 || errFd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // Closed descriptors are -1, which poll ignores.
    pollfd p[3] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}, {inFd_, POLLOUT, 0}};
    // Rounded up, so that a remainder below a millisecond does not spin.
    int n = ::poll(p, 3, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // POLLERR or POLLHUP on the input pipe means the reader is gone.
    if (p[2].revents != 0) {
      if (p[2].revents & POLLOUT)
        Pump();
      else
        CloseFd(inFd_);
    }
    // One read per ready pipe each round; an error or end of file closes that pipe.
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = ::read(p[i].fd, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        CloseFd(i == 0 ? outFd_ : errFd_);
        continue;
      }
      (i == 0 ? result_.out : result_.err).append(buf, static_cast<size_t>(got));
    }
  }
  CloseFd(inFd_);
  CloseFd(outFd_);
  CloseFd(errFd_);

  // The streams are closed; the program normally ends at once, but one that closed them and
  // goes on running is still held to the deadline.
  int status = 0;
  bool reaped = false;
  // Polls for the exit with pauses doubling from 1 to 50 ms, each cut to the time left: 1, 2, 4,
  // 8, 16, 32, 50, 50 ms and so on.
  for (auto pause = std::chrono::milliseconds(1); !timedOut;
       pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    int r;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {}
    // Any result other than 0 ends the wait. An error other than EINTR leaves reaped false, and
    // the run is then reported as signalled.
    if (r != 0) {
      reaped = r == pid_;
      break;
    }
    auto left = deadline_ - Clock::now();
    if (left <= Clock::duration::zero()) {
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
  }
  // SIGKILL at the deadline, then a blocking wait so the child is reaped.
  if (timedOut) {
    ::kill(pid_, SIGKILL);
    WaitForExit(pid_, &status);
    result_.end = SubprocessResult::End::kTimedOut;
  } else if (reaped && WIFEXITED(status)) {
    result_.end = SubprocessResult::End::kExited;
    result_.exitCode = WEXITSTATUS(status);
  } else {
    result_.end = SubprocessResult::End::kSignalled;
  }
  return result_;
}

// Starts the program without waiting. Standard input comes from options.input or /dev/null, and
// standard output goes to /dev/null or is appended to options.output, which is created with mode
// 0600. Standard error is a copy of standard output. The caller must reap the returned pid, and
// ownSession gives the child a session of its own.
int SpawnDetached(const std::vector<std::string>& argv, std::string* error,
                  const DetachedOptions& options) {
  if (argv.empty() || argv[0].empty()) {
    if (error != nullptr) *error = std::strerror(ENOENT);
    return -1;
  }
  SpawnSetup setup(options.ownSession);
  const char* input = options.input.empty() ? kDevNull : options.input.c_str();
  posix_spawn_file_actions_addopen(setup.actions(), 0, input, O_RDONLY, 0);
  if (options.output.empty())
    posix_spawn_file_actions_addopen(setup.actions(), 1, kDevNull, O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(setup.actions(), 1, options.output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(setup.actions(), 1, 2);
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(setup.actions(), options.folder.c_str());
  return setup.Spawn(argv, error);
}

SubprocessResult RunOnTerminal(const std::vector<std::string>& argv) {
  SubprocessResult result;
  if (argv.empty() || argv[0].empty()) {
    result.startError = std::strerror(ENOENT);
    return result;
  }
  // SIGINT and SIGQUIT are ignored in this process while the child runs, so a Ctrl-C on the
  // terminal stops only the child. The child still gets the default actions through SpawnSetup,
  // and the old handlers come back afterwards.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  SpawnSetup setup(false);
  const int pid = setup.Spawn(argv, &result.startError);
  int status = 0;
  // When spawning fails, startError holds the reason and end keeps its initial value.
  if (pid > 0 && WaitForExit(pid, &status) == pid) {
    if (WIFEXITED(status)) {
      result.end = SubprocessResult::End::kExited;
      result.exitCode = WEXITSTATUS(status);
    } else {
      result.end = SubprocessResult::End::kSignalled;
      result.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

// Blocks until the program ends or the deadline passes.
SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const SubprocessOptions& options) {
  Subprocess process(argv, options);
  return process.Finish();
}

}  // namespace platform::posix
