#pragma once
// A private D-Bus daemon for a test, with python3-dbusmock templates on it, reached through
// DBUS_SYSTEM_BUS_ADDRESS so that code opening "the system bus" talks to it. The daemon and the
// mocks are ended (by their process ids) when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1"};
    pid_t pid = Spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid > 0) pids_.push_back(pid);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
    if (!address_.empty()) {
      const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
      if (old != nullptr) savedAddress_ = old;
      hadAddress_ = old != nullptr;
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
  }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;
  ~PrivateSystemBus() {
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
      ::kill(*it, SIGTERM);
      ::waitpid(*it, nullptr, 0);
    }
    if (hadAddress_)
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
    else
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // "" when the daemon could not be started.
  const std::string& address() const { return address_; }

  // Starts `python3 -m dbusmock --system --template NAME -l LOGFILE` on this bus (Debian's own
  // python3, which has the module). The caller waits until its name is on the bus.
  bool StartMock(const std::string& templateName, const std::string& logFile) {
    if (address_.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", templateName,
                       "-l", logFile},
                      &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return false;
    pids_.push_back(pid);
    return true;
  }

 private:
  static pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

  std::string address_;
  std::vector<pid_t> pids_;
  std::string savedAddress_;
  bool hadAddress_ = false;
};

}  // namespace platform::testing
