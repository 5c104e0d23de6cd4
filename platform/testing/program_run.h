#pragma once
// Running a built program from a test with exactly the given arguments (no shell) and a given
// standard input, and reading what it wrote. Several may run at once: Start() them all, then
// Finish() each. A program still running after two minutes is killed and reported as such.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/subprocess.h"

namespace platform::testing {

struct ProgramResult {
  int exit = -1;  // the exit status; -1 when it did not start or did not end by itself
  std::string out;
  std::string err;  // standard error, or why the program did not start or end
};

class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& argv, std::string input)
      : process_(argv, Options(std::move(input))) {}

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
  static posix::SubprocessOptions Options(std::string input) {
    posix::SubprocessOptions options;
    options.timeout = std::chrono::minutes(2);
    options.input = std::move(input);
    return options;
  }

  posix::Subprocess process_;
};

inline ProgramResult RunProgram(const std::vector<std::string>& argv, std::string input = {}) {
  return StartedProgram(argv, std::move(input)).Finish();
}

}  // namespace platform::testing
