#pragma once
// A private Samba server for tests that check shares from the outside: smbd on a free loopback
// port, serving the usershares of a PrivateSamba, configured in the points that decide who may
// connect as Debian ships Samba (`map to guest = bad user`, `usershare allow guests = yes`), with
// one Samba account for the system user "daemon". Samba's own smbclient is the outside client.
//
// smbd detaches into a session and process group of its own (it signals its whole group when it
// stops, so it must not share the test's group); the destructor ends that group and waits for
// it. Needs root (smbd and smbpasswd) and the Debian packages samba and smbclient.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/private_samba.h"
#include "platform/testing/program_run.h"

namespace platform::testing {

class PrivateSmbd {
 public:
  static constexpr const char* kUser = "daemon";
  static constexpr const char* kPassword = "Praxis-2024";

  struct ClientResult {
    int exit = -1;
    std::string output;  // standard output and standard error, in the order written
  };

  // Why no server can be started here ("" when one can): a test skips with this text.
  static std::string Unavailable() {
    if (::geteuid() != 0) return "smbd braucht root";
    for (const char* tool : {"/usr/sbin/smbd", "/usr/bin/smbclient", "/usr/bin/smbpasswd"})
      if (::access(tool, X_OK) != 0) return std::string(tool) + " fehlt (Pakete samba, smbclient)";
    return {};
  }

  explicit PrivateSmbd(const PrivateSamba& samba) : samba_(samba) {
    port_ = FreePort();
    const std::filesystem::path root = samba_.Root();
    for (const char* dir : {"ncalrpc", "log"}) std::filesystem::create_directories(root / dir);
    // The account reaches the shared folders through the temporary root.
    ::chmod(root.c_str(), 0755);
    std::ofstream(samba_.Conf(), std::ios::app)
        << "  server role = standalone server\n"
        << "  map to guest = bad user\n"
        << "  ncalrpc dir = " << (root / "ncalrpc").string() << "\n"
        << "  log file = " << (root / "log" / "log.%m").string() << "\n"
        << "  interfaces = 127.0.0.1\n"
        << "  bind interfaces only = yes\n"
        << "  smb ports = " << port_ << "\n"
        << "  disable netbios = yes\n"
        << "  load printers = no\n"
        << "  printcap name = /dev/null\n"
        << "  disable spoolss = yes\n";
    const std::string input = std::string(kPassword) + "\n" + kPassword + "\n";
    if (Run({"smbpasswd", "-c", samba_.Conf().string(), "-a", "-s", kUser}, input).exit != 0)
      return;
    smbd_.Start({"smbd", "-F", "-s", samba_.Conf().string(), "--debug-stdout"},
                {{}, (root / "log" / "smbd.out").string(), /*ownSession=*/false});
    // smbd answers once its port accepts connections.
    for (int i = 0; i < 200 && smbd_.Pid() > 0 && !Accepts(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  PrivateSmbd(const PrivateSmbd&) = delete;
  PrivateSmbd& operator=(const PrivateSmbd&) = delete;

  bool Running() const { return smbd_.Pid() > 0 && Accepts(); }
  int Port() const { return port_; }
  std::string Log() const {
    std::ifstream in(samba_.Root() / "log" / "smbd.out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // smbclient on the share NAME with the commands `commands` (as for -c), with the account or
  // without one (-N, anonymous).
  ClientResult Client(const std::string& share, bool withAccount, const std::string& commands) {
    std::vector<std::string> args{"smbclient", "//127.0.0.1/" + share,
                                  "-p", std::to_string(port_), "-s", samba_.Conf().string()};
    if (withAccount) {
      args.push_back("-U");
      args.push_back(std::string(kUser) + "%" + kPassword);
    } else {
      args.push_back("-N");
    }
    args.push_back("-c");
    args.push_back(commands);
    return Run(args, "");
  }

 private:
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
  }

  bool Accepts() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  static ClientResult Run(const std::vector<std::string>& args, const std::string& input) {
    ProgramResult run = RunProgram(args, input, OutputStreams::kJoined);
    return {run.exit, std::move(run.out)};
  }

  const PrivateSamba& samba_;
  int port_ = 0;
  BackgroundProgram smbd_;  // its group ends with the object
};

}  // namespace platform::testing
