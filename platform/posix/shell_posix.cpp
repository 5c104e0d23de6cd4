#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/shell.h"
#include "runtime/text.h"

extern char** environ;

namespace platform {

namespace {

std::mutex& ChildrenMutex() {
  static std::mutex m;
  return m;
}

std::vector<pid_t>& DetachedChildren() {
  static std::vector<pid_t> pids;
  return pids;
}

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

  // A child that starts clean: default signal handling, nothing blocked, optionally its own
  // session.
  void CleanSignals(bool newSession) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr_, flags);
  }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Runs a short helper program and returns its standard output, or nullopt when it cannot be
// started, fails or takes longer than the timeout (then it is killed).
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  setup.CleanSignals(false);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), fds[1], 1);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  std::vector<char*> args = ArgvPointers(argv);
  int rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timedOut = n == 0;
      break;
    }
    char buf[4096];
    ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && dataHome[0] == '/')
    dirs.push_back(dataHome);
  else if (home != nullptr && *home != '\0')
    dirs.push_back(std::string(home) + "/.local/share");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string list =
      dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::istringstream parts(list);
  std::string dir;
  while (std::getline(parts, dir, ':'))
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
  for (std::string& d : dirs) d += "/applications/";
  return dirs;
}

bool IsTextExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = runtime::ToLowerText(path.substr(dot + 1));
  return ext == "txt" || ext == "log" || ext == "err" || ext == "ini" || ext == "csv";
}

}  // namespace

class PosixShell : public Shell {
 public:
  bool StartDetached(const std::vector<std::string>& argv, std::string* error) override;
  int RunInForeground(const std::vector<std::string>& argv, std::string* error) override;
  bool OpenWithDefaultProgram(const std::string& path, std::string* error) override;
  std::string AssociatedProgramForFile(const std::string& path) override;
  void ReapDetachedChildren() override;
  bool IsPrivileged() override;
};

Shell& Shell::Default() {
  static PosixShell shell;
  return shell;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size()) return args;

  std::string program;
  if (line[i] == '"') {
    size_t close = line.find('"', i + 1);
    program =
        std::string(line.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !isBlank(line[i])) program += line[i++];
  args.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
}

void PosixShell::ReapDetachedChildren() {
  std::lock_guard<std::mutex> lock(ChildrenMutex());
  std::vector<pid_t>& pids = DetachedChildren();
  std::erase_if(pids, [](pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

bool PosixShell::StartDetached(const std::vector<std::string>& argv, std::string* error) {
  ReapDetachedChildren();
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "Es wurde kein Programm angegeben.";
    return false;
  }
  SpawnSetup setup;
  setup.CleanSignals(true);
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  std::vector<char*> args = ArgvPointers(argv);
  int rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
  if (rc != 0) {
    if (error)
      *error = "Das Programm \"" + argv[0] + "\" kann nicht gestartet werden: " + std::strerror(rc);
    return false;
  }
  std::lock_guard<std::mutex> lock(ChildrenMutex());
  DetachedChildren().push_back(pid);
  return true;
}

int PosixShell::RunInForeground(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "Es wurde kein Programm angegeben.";
    return -1;
  }
  // As system() does: while the program runs, Ctrl+C and Ctrl+\ on the shared terminal are
  // for it alone (the program gets the default handling back).
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  SpawnSetup setup;
  setup.CleanSignals(false);
  pid_t pid = 0;
  std::vector<char*> args = ArgvPointers(argv);
  const int rc = posix_spawnp(&pid, args[0], setup.actions(), setup.attr(), args.data(), environ);
  int status = 0;
  if (rc == 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (rc != 0) {
    if (error)
      *error = "Das Programm \"" + argv[0] + "\" kann nicht gestartet werden: " + std::strerror(rc);
    return -1;
  }
  if (!WIFEXITED(status)) {
    if (error) {
      *error = "Das Programm \"" + argv[0] + "\" wurde durch das Signal " +
               std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + " beendet.";
    }
    return -1;
  }
  return WEXITSTATUS(status);
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  auto needsQuotes = [](const std::string& a) {
    return a.empty() || a.find_first_of(" \t\"") != std::string::npos;
  };
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (k > 0) line += ' ';
    if (k == 0) {
      std::string program;
      for (char c : arg) {
        if (c != '"') program += c;
      }
      line += needsQuotes(program) ? '"' + program + '"' : program;
      continue;
    }
    if (!needsQuotes(arg)) {
      line += arg;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

bool PosixShell::OpenWithDefaultProgram(const std::string& path, std::string* error) {
  bool isAddress = path.find("://") != std::string::npos || path.rfind("mailto:", 0) == 0;
  struct stat st {};
  if (!isAddress && ::stat(path.c_str(), &st) != 0) {
    if (error) *error = "Die Datei \"" + path + "\" wurde nicht gefunden.";
    return false;
  }
  return StartDetached({"xdg-open", path}, error);
}

std::string DesktopEntryProgram(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    line = std::string(runtime::TrimEndView(line, "\r\n "));
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.rfind("Exec", 0) != 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || line.find_first_not_of(' ', 4) != eq) continue;
    std::string exec = line.substr(eq + 1);
    size_t i = exec.find_first_not_of(' ');
    if (i == std::string::npos) return {};
    std::string program;
    if (exec[i] == '"') {
      // Quoted per the desktop entry rules: \" \` \$ \\ are escapes.
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        program += exec[i];
      }
    } else {
      size_t end = exec.find(' ', i);
      program = exec.substr(i, end == std::string::npos ? end : end - i);
    }
    return program;
  }
  return {};
}

std::string PosixShell::AssociatedProgramForFile(const std::string& path) {
  using namespace std::chrono_literals;
  std::string mime;
  if (auto type = RunAndCapture({"xdg-mime", "query", "filetype", path}, 5s))
    mime = std::string(runtime::TrimEndView(*type, "\r\n "));
  if (mime.empty() || mime == "application/octet-stream") {
    if (!IsTextExtension(path)) return {};
    mime = "text/plain";
  }
  auto desktop = RunAndCapture({"xdg-mime", "query", "default", mime}, 5s);
  if (!desktop) return {};
  std::string id(runtime::TrimEndView(*desktop, "\r\n "));
  if (id.empty() || id.find('/') != std::string::npos) return {};
  for (const std::string& dir : ApplicationFolders()) {
    std::ifstream in(dir + id);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return DesktopEntryProgram(text.str());
  }
  return {};
}

bool PosixShell::IsPrivileged() { return ::geteuid() == 0; }

}  // namespace platform
