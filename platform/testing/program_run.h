#pragma once
// Running a program from a test with exactly the given arguments (no shell) and a given standard
// input, and reading what it wrote. Several may run at once: start them all, then Finish() each.
// A program still running after two minutes is killed and reported as such.
//
// A server or daemon that a test keeps running beside it (smbd, cupsd, dbus-daemon, a mock, a
// program waiting for its input) is a BackgroundProgram.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/subprocess.h"

namespace platform::testing {

// kJoined: standard error goes into `out`, in the order written.
enum class OutputStreams { kApart, kJoined };

struct ProgramResult {
  int exit = -1;  // the exit status; -1 when it did not start or did not end by itself
  std::string out;
  std::string err;  // standard error, or why the program did not start or end
};

class StartedProgram {
 public:
  // `folder`: where the program starts; empty: the test's current folder.
  StartedProgram(const std::vector<std::string>& argv, std::string input,
                 OutputStreams streams = OutputStreams::kApart, std::string folder = {})
      : process_(argv, Options(std::move(input), streams, std::move(folder))) {}

  ProgramResult Finish() {
    const posix::SubprocessResult& run = process_.Finish();
    ProgramResult r{run.Exited() ? run.exitCode : -1, run.out, run.err};
    using End = posix::SubprocessResult::End;
    if (run.end == End::kNotStarted) r.err = "not started: " + run.startError;
    if (run.end == End::kSignalled) r.err += "\n[ended by a signal]";
    if (run.end == End::kTimedOut) r.err += "\n[still running after two minutes, killed]";
    return r;
  }

 private:
  static posix::SubprocessOptions Options(std::string input, OutputStreams streams,
                                          std::string folder) {
    posix::SubprocessOptions options;
    options.timeout = std::chrono::minutes(2);
    options.input = std::move(input);
    options.errorIntoOutput = streams == OutputStreams::kJoined;
    options.workingDirectory = std::move(folder);
    return options;
  }

  posix::Subprocess process_;
};

inline ProgramResult RunProgram(const std::vector<std::string>& argv, std::string input = {},
                                OutputStreams streams = OutputStreams::kApart,
                                std::string folder = {}) {
  return StartedProgram(argv, std::move(input), streams, std::move(folder)).Finish();
}

// Whether `name` is an executable file in one of the folders of PATH (a test skips without it).
inline bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A program that runs beside the test until Stop(): started without waiting, in a session and
// process group of its own (unless options.ownSession is false, for a daemon that makes its own),
// its standard input from `options.input` and both output streams appended to `options.output`
// (each /dev/null when empty). Stop() (and the destructor) ends the whole group, so children of a
// server (one per client connection) end with it.
class BackgroundProgram {
 public:
  BackgroundProgram() = default;
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  BackgroundProgram(BackgroundProgram&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ~BackgroundProgram() { Stop(); }

  // False with the reason in *error when it cannot be started. One program per object.
  bool Start(const std::vector<std::string>& argv, const posix::DetachedOptions& options = {},
             std::string* error = nullptr) {
    Stop();
    std::string reason;
    pid_ = posix::SpawnDetached(argv, &reason, options);
    if (pid_ < 0 && error) *error = "not started: " + reason;
    return pid_ > 0;
  }

  int Pid() const { return pid_; }
  // Whether it is still running; one that has ended by itself is reaped here.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    int r;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {}
    if (r == 0) return true;
    pid_ = -1;
    return false;
  }

  // Sends `signal` to the program alone and reaps it: true when that signal ended it, false when
  // it had ended by itself before or is not running.
  bool KillAndReap(int signal) {
    if (pid_ <= 0) return false;
    const int pid = pid_;
    pid_ = -1;
    ::kill(pid, signal);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
  }

  // SIGTERM to the group (to the program alone while it leads none yet), waits for the program,
  // gives the rest of the group two seconds to follow, then SIGKILL to whatever is left of it.
  void Stop() {
    if (pid_ <= 0) return;
    const int group = pid_;
    pid_ = -1;
    if (::kill(-group, SIGTERM) != 0) ::kill(group, SIGTERM);
    int status = 0;
    while (::waitpid(group, &status, 0) < 0 && errno == EINTR) {}
    for (int i = 0; i < 100 && ::kill(-group, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-group, SIGKILL);
  }

 private:
  int pid_ = -1;
};

}  // namespace platform::testing
