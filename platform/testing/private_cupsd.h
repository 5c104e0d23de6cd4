#pragma once
// A private CUPS scheduler for tests: its own configuration, spool and state in a temporary
// folder, listening only on a socket there. Point clients at it with CUPS_SERVER=Socket().
// Works as root (cupsd then runs its filters as "lp") and as an ordinary user.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_folder.h"

extern char** environ;

namespace platform::testing {

class PrivateCupsd {
 public:
  // Chooses the folder and the socket; nothing answers there before Start.
  PrivateCupsd() = default;
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;
  ~PrivateCupsd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  // Starts cupsd and waits (generously, for loaded machines) until it answers on its socket.
  // False with the reason in *error.
  bool Start(std::string* error) {
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    for (const char* sub : {"spool", "cache", "state"}) {
      std::filesystem::create_directory(dir_ + "/" + sub);
      std::filesystem::permissions(dir_ + "/" + sub, std::filesystem::perms(0777));
    }
    std::ofstream(dir_ + "/cupsd.conf")
        << "Listen " << socket_ << "\n"
        << "LogLevel warn\nBrowsing No\nDefaultAuthType None\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/cups-files.conf")
        << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
        << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/spool\n"
        << "ErrorLog " << dir_ << "/error_log\nAccessLog " << dir_ << "/access_log\n"
        << "PageLog " << dir_ << "/page_log\nFileDevice Yes\n";
    if (!Spawn({"cupsd", "-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"},
               &pid_)) {
      return Fail(error, "cupsd kann nicht gestartet werden");
    }
    for (int i = 0; i < 600; ++i) {
      if (Answers()) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return Fail(error, "cupsd hat sich beendet: " + Log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Fail(error, "cupsd antwortet nicht: " + Log());
  }

  const std::string& Socket() const { return socket_; }

  // Adds an enabled raw queue with the device URI (lpadmin against this server).
  bool AddQueue(const std::string& name, const std::string& deviceUri) {
    pid_t pid = -1;
    if (!Spawn({"lpadmin", "-h", socket_, "-p", name, "-v", deviceUri, "-E"}, &pid)) {
      return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string Log() const {
    std::ifstream in(dir_ + "/error_log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
  }

  // The program's output goes to the log folder, not into the test's.
  bool Spawn(const std::vector<std::string>& args, pid_t* pid) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir_ + "/output";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }

  bool Answers() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }

  // Goes after the destructor's body has stopped cupsd.
  TempFolder folder_{"kalivo_cupsd"};
  const std::string dir_ = folder_.String();
  const std::string socket_ = dir_ + "/cups.sock";
  pid_t pid_ = -1;
};

}  // namespace platform::testing
