#pragma once
// A private PostgreSQL 15 server for tests: its own cluster in a temporary folder, listening only
// on a socket in that folder, reached through the psqlODBC driver. One server serves a whole
// test program (Shared()); each test makes its own database in it (CreateDatabase).
//
// initdb refuses to run as root, so as root the server runs as the account "postgres" that the
// Debian package creates, in a folder owned by it. A watchdog process stops the server and
// removes the folder as soon as the test program ends, however it ends (normal exit, failed
// assertion, crash, kill): it waits on a pipe that only the test program holds open.

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/testing/program_run.h"

namespace platform::testing {

class PrivatePostgres {
 public:
  static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
  static constexpr const char* kUser = "kalivo";
  static constexpr int kPort = 5432;  // names the socket file only; the folder is private

  // The server of this test program, started on first use; nullptr (reason in *error) when no
  // server can run here (PostgreSQL 15 or its ODBC driver missing, initdb failing).
  static PrivatePostgres* Shared(std::string* error) {
    static std::string failure;
    static std::unique_ptr<PrivatePostgres> server = [] {
      auto s = std::unique_ptr<PrivatePostgres>(new PrivatePostgres());
      if (!s->Start(&failure)) s.reset();
      return s;
    }();
    if (!server && error) *error = failure;
    return server.get();
  }

  ~PrivatePostgres() {
    if (watchdogPipe_ >= 0) close(watchdogPipe_);  // the watchdog stops and cleans up
    if (watchdog_ > 0) {
      int status = 0;
      waitpid(watchdog_, &status, 0);
    }
  }
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // The psqlODBC driver library, "" when it is not installed.
  static std::string OdbcDriver() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
                          "/usr/lib/odbc/psqlodbcw.so", "/usr/lib64/psqlodbcw.so"})
      if (std::filesystem::exists(p)) return p;
    return {};
  }

  const std::string& SocketDir() const { return dir_; }

  // ODBC connection string for a database of this server.
  std::string OdbcString(const std::string& database) const {
    return "Driver=" + OdbcDriver() + ";Servername=" + dir_ + ";Port=" + std::to_string(kPort) +
           ";Database=" + database + ";Username=" + kUser;
  }

  // Creates an empty database (UTF-8, the cluster's C.UTF-8 order); false with the output of
  // createdb in *error.
  bool CreateDatabase(const std::string& name, std::string* error = nullptr) {
    return Client({"createdb", "-T", "template0", name}, error);
  }

  // Runs `sql` with psql in `database`; stdout in *output (unaligned, tuples only).
  bool Psql(const std::string& database, const std::string& sql, std::string* output = nullptr) {
    return Client({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", database, "-c",
                   sql},
                  output);
  }

 private:
  PrivatePostgres() = default;

  bool Start(std::string* error) {
    if (!std::filesystem::exists(std::string(kBinDir) + "/initdb"))
      return Fail(error, "PostgreSQL 15 ist nicht installiert (" + std::string(kBinDir) + ")");
    if (OdbcDriver().empty()) return Fail(error, "der psqlODBC-Treiber ist nicht installiert");
    std::string pattern = (std::filesystem::temp_directory_path() / "kalivo-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Fail(error, "kein temporärer Ordner");
    dir_ = pattern;
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return Fail(error, "der Ordner kann dem Konto postgres nicht übergeben werden");
      asServer_ = {"runuser", "-u", "postgres", "--"};
    }
    chmod(dir_.c_str(), 0755);
    StartWatchdog();
    std::string out;
    if (!Run(Server({"initdb", "-D", dir_ + "/data", "-U", kUser, "--auth=trust", "-N",
                     "--encoding=UTF8", "--locale=C.UTF-8"}),
             &out))
      return Fail(error, "initdb: " + out);
    const std::string options = "-k " + dir_ + " -c listen_addresses='' -p " +
                                std::to_string(kPort) +
                                " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    if (!Run(Server({"pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t",
                     "120", "-o", options, "start"}),
             &out))
      return Fail(error, "pg_ctl start: " + out + Log());
    return true;
  }

  std::string Log() const {
    std::ifstream in(dir_ + "/server.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
  }

  // A program of the server's bin folder, run as the server's account.
  std::vector<std::string> Server(std::vector<std::string> args) const {
    args[0] = std::string(kBinDir) + "/" + args[0];
    args.insert(args.begin(), asServer_.begin(), asServer_.end());
    return args;
  }

  // A client program against this server, run as the test's own account.
  bool Client(std::vector<std::string> args, std::string* output) const {
    args[0] = std::string(kBinDir) + "/" + args[0];
    args.insert(args.begin() + 1, {"-h", dir_, "-p", std::to_string(kPort), "-U", kUser});
    return Run(args, output);
  }

  // Runs a program to its end with stdout and stderr captured; true on exit code 0. The server
  // that pg_ctl leaves running writes to its log file, so it holds none of the captured streams.
  static bool Run(const std::vector<std::string>& args, std::string* output) {
    ProgramResult run = RunProgram(args, {}, OutputStreams::kJoined);
    if (output) *output = run.out + run.err;
    return run.exit == 0;
  }

  // The watchdog inherits the read end of a pipe whose write end only this process keeps (and
  // no child it spawns: close-on-exec). End of file there means this process has gone.
  void StartWatchdog() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[1]);
      setsid();  // a Ctrl-C or kill of the test's process group leaves the cleanup running
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      if (std::filesystem::exists(dir_ + "/data/postmaster.pid"))
        Run(Server({"pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}), nullptr);
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      _exit(0);
    }
    close(fds[0]);
    if (pid < 0) {
      close(fds[1]);
      return;
    }
    watchdog_ = pid;
    watchdogPipe_ = fds[1];
  }

  std::string dir_;
  std::vector<std::string> asServer_;
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;
};

}  // namespace platform::testing
