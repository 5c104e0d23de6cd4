#pragma once
// Running a helper program and collecting what it writes: the one way the Linux implementations
// run another program and wait for it (detached starts are Shell's). The program gets an
// argument vector and is started with posix_spawnp, so no text of a caller is ever seen by a
// shell. Both output streams are read until they close or the deadline passes; at the deadline
// the program is killed (SIGKILL) and reaped. Its descendants are not followed: one that keeps
// an output stream open keeps the run going until the deadline.
//
// Internal to platform/: product code reaches programs only through the facilities.

#include <chrono>
#include <string>
#include <vector>

namespace platform::posix {

struct SubprocessOptions {
  // From the start to the kill. Must be positive.
  std::chrono::milliseconds timeout{std::chrono::minutes(1)};
  // Written to the program's standard input, which is then closed. Empty: /dev/null.
  std::string input;
  // Standard error goes into `out`, in the order written, instead of into `err`.
  bool errorIntoOutput = false;
  // The folder the program starts in; empty: this process's current folder. A folder that
  // cannot be entered makes the start fail (kNotStarted).
  std::string workingDirectory;
};

struct SubprocessResult {
  enum class End {
    kNotStarted,  // posix_spawnp failed (program not found, no permission, no pipe)
    kExited,      // ended by itself; exitCode holds its exit status
    kSignalled,   // ended by a signal it did not handle
    kTimedOut,    // still running at the deadline, killed
  };
  End end = End::kNotStarted;
  int exitCode = -1;        // only for kExited
  std::string out;          // standard output, everything read up to the end
  std::string err;          // standard error (empty with errorIntoOutput)
  std::string startError;   // strerror text for kNotStarted

  bool Exited() const { return end == End::kExited; }
  bool Succeeded() const { return end == End::kExited && exitCode == 0; }
};

// A started program. Finish() waits for it; a Subprocess destroyed before Finish() kills and
// reaps its program, so no child outlives its owner unawaited. Movable, not copyable; one thread
// at a time.
class Subprocess {
 public:
  // Starts argv[0] (looked up in PATH when it holds no '/') with the arguments. The program
  // starts with default signal handling and nothing blocked. The deadline counts from here.
  Subprocess(const std::vector<std::string>& argv, const SubprocessOptions& options);
  Subprocess(Subprocess&& other) noexcept;
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;
  ~Subprocess();

  bool Started() const { return pid_ > 0; }
  // Reads both streams and writes the input until the program has ended or the deadline has
  // passed, then reaps it. The first call returns the result; later calls return it again.
  const SubprocessResult& Finish();

 private:
  void Pump();

  int pid_ = -1;
  int outFd_ = -1, errFd_ = -1, inFd_ = -1;
  std::string input_;
  size_t written_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool finished_ = false;
  SubprocessResult result_;
};

// Where a detached program's streams go (an empty name stands for /dev/null), and whether it
// starts a session of its own.
struct DetachedOptions {
  // Opened for reading as standard input. Not a FIFO without a writer: the start returns only
  // once the program runs, and the open would wait for the writer.
  std::string input{};
  std::string output{};  // standard output and standard error, appended (created 0600)
  // False for a daemon that makes its own session and fails when it already leads one.
  bool ownSession = true;
  // The folder the program starts in; empty: this process's current folder.
  std::string folder{};
};

// Starts a program that nobody here waits for: by default in its own session with all three
// streams on /dev/null (see DetachedOptions). Returns its pid, which the caller must reap
// (waitpid), or -1 with the strerror text in *error.
int SpawnDetached(const std::vector<std::string>& argv, std::string* error,
                  const DetachedOptions& options = {});

// Runs a program on this process's own terminal (all three streams shared) and waits for it
// without a deadline, as a shell runs a command: while it runs, SIGINT and SIGQUIT are ignored
// here, so Ctrl+C reaches the program and not its caller. Output is not collected (out and err
// stay empty).
SubprocessResult RunOnTerminal(const std::vector<std::string>& argv);

// Starts and finishes in one call.
SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const SubprocessOptions& options = {});

}  // namespace platform::posix
