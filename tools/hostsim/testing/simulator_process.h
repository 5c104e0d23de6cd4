#pragma once
// kalivo-velmora-sim in a process of its own for tests: started with a task number, a patient
// file and extra options, and awaited until it reports "bereit" on its standard output.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace hostsim::testing {

class SimulatorProcess {
 public:
  SimulatorProcess(const std::string& program, int task, const std::string& patients,
                   std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {program, "--task", std::to_string(task), "--patients",
                                     patients};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* output = fdopen(out[0], "r");
    char line[64] = {};
    if (output && pid_ > 0 && fgets(line, sizeof line, output)) {
      ready_ = std::string(line) == "bereit\n";
    }
    if (output) fclose(output);
  }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;
  ~SimulatorProcess() {
    if (pid_ > 0) Stop();
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then the exit code (-signal when killed).
  int Stop() {
    kill(pid_, SIGTERM);
    return Wait();
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  // Waits until the process has ended without reaping it: it stays a zombie, as a crashed host
  // whose parent has not looked yet.
  void AwaitEnd() {
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = 0;
  bool ready_ = false;
};

}  // namespace hostsim::testing
