#pragma once
// A private CUPS scheduler for tests: its own configuration, spool and state in a temporary
// folder, listening only on a socket there. Point clients at it with CUPS_SERVER=Socket().
// Works as root (cupsd then runs its filters as "lp") and as an ordinary user.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"

namespace platform::testing {

class PrivateCupsd {
 public:
  // Chooses the folder and the socket; nothing answers there before Start.
  PrivateCupsd() = default;
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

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
    if (!cupsd_.Start({"cupsd", "-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"},
                      {{}, dir_ + "/output"})) {
      return Fail(error, "cupsd kann nicht gestartet werden");
    }
    for (int i = 0; i < 600; ++i) {
      if (Answers()) return true;
      if (!cupsd_.Running()) return Fail(error, "cupsd hat sich beendet: " + Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Fail(error, "cupsd antwortet nicht: " + Log());
  }

  const std::string& Socket() const { return socket_; }

  // Adds an enabled raw queue with the device URI (lpadmin against this server).
  bool AddQueue(const std::string& name, const std::string& deviceUri) {
    return RunProgram({"lpadmin", "-h", socket_, "-p", name, "-v", deviceUri, "-E"}).exit == 0;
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

  TempFolder folder_{"kalivo_cupsd"};
  const std::string dir_ = folder_.String();
  const std::string socket_ = dir_ + "/cups.sock";
  BackgroundProgram cupsd_;  // declared last: stopped before the folder goes
};

}  // namespace platform::testing
