/*
 * Carries out the shell services on POSIX systems: starting programs detached or in the
 * foreground, opening files and addresses with xdg-open, and finding the program associated with a
 * file through xdg-mime and desktop entries. Detached children are recorded in a mutex-guarded
 * list, and finished ones are reaped without blocking before each new start, so they do not linger
 * as zombies. Command lines are split and joined with backslash and quote rules: 2n backslashes
 * before a quote give n backslashes, and an odd count also gives a literal quote.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/posix/subprocess.h"
#include "platform/shell.h"
#include "runtime/text.h"

namespace platform {

namespace {

// Function-local statics, so the mutex and the list exist on first use whatever the order of
// static initialisation; every access to DetachedChildren happens under this mutex.
std::mutex& ChildrenMutex() {
  static std::mutex m;
  return m;
}

// Pids of children started by StartDetached that have not been waited for yet.
std::vector<pid_t>& DetachedChildren() {
  static std::vector<pid_t> pids;
  return pids;
}

// Runs a short helper program and returns its standard output, or nullopt when it cannot be
// started, fails or takes longer than the timeout (then it is killed).
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout) {
  // Whatever Succeeded() rejects gives nullopt, and any output the program wrote is then dropped.
  posix::SubprocessOptions options;
  options.timeout = timeout;
  posix::SubprocessResult run = posix::RunSubprocess(argv, options);
  if (!run.Succeeded()) return std::nullopt;
  return std::move(run.out);
}

// Lists the folders searched for desktop entries: the user's data folder first, then the system
// folders, each with "/applications/" appended, skipping relative entries. Example: with
// XDG_DATA_HOME and XDG_DATA_DIRS unset and HOME=/home/u, the result is
// /home/u/.local/share/applications/, /usr/local/share/applications/ and /usr/share/applications/.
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

// True only when the last dot lies in the final path part, so "dir.d/file" has no extension; the
// comparison ignores case, so "A.TXT" counts.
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

// Splits a command line into arguments. The program name takes no escapes: a leading quoted part
// is copied up to the next quote, then anything up to a blank is appended, so `"my prog" x` gives
// ["my prog", "x"]. A blank or empty line gives no arguments.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size()) return args;

  std::string program;
  // An unclosed quote makes the rest of the line the program name.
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
    // Outside quotes a blank ends the argument; inside quotes it is kept.
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
      // Backslashes are literal except before a quote. With 2n backslashes you get n backslashes
      // and the quote toggles quoting; with 2n+1 you get n backslashes and a literal quote.
      // Example: a\\\"b with three backslashes yields a\"b.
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
        // Inside quotes a doubled quote stands for one literal quote, and quoting goes on.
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

// Never blocks: WNOHANG collects each child that has ended. A pid that is no longer a child of
// this process (ECHILD) is dropped too, so the list keeps only children that may still be running.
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
  // Reaps earlier children first, so the list does not grow with ones that have already ended.
  ReapDetachedChildren();
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "Es wurde kein Programm angegeben.";
    return false;
  }
  std::string reason;
  int pid = posix::SpawnDetached(argv, &reason);
  if (pid < 0) {
    if (error) *error = "Das Programm \"" + argv[0] + "\" kann nicht gestartet werden: " + reason;
    return false;
  }
  // The lock is taken only after spawning, so it is not held while the program starts.
  std::lock_guard<std::mutex> lock(ChildrenMutex());
  DetachedChildren().push_back(pid);
  return true;
}

// Runs the program on the current terminal and waits for it. Returns its exit code, or -1 with
// *error set when it could not start or was ended by a signal; RunOnTerminal stores the signal
// number in exitCode.
int PosixShell::RunInForeground(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "Es wurde kein Programm angegeben.";
    return -1;
  }
  const posix::SubprocessResult run = posix::RunOnTerminal(argv);
  if (run.Exited()) return run.exitCode;
  if (error) {
    *error = run.end == posix::SubprocessResult::End::kNotStarted
                 ? "Das Programm \"" + argv[0] + "\" kann nicht gestartet werden: " + run.startError
                 : "Das Programm \"" + argv[0] + "\" wurde durch das Signal " +
                       std::to_string(run.exitCode) + " beendet.";
  }
  return -1;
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

// Anything containing "://" or starting with "mailto:" is passed on unchecked, while a path must
// exist. xdg-open is started detached, so true only means that it was started.
bool PosixShell::OpenWithDefaultProgram(const std::string& path, std::string* error) {
  bool isAddress = path.find("://") != std::string::npos || path.rfind("mailto:", 0) == 0;
  struct stat st {};
  if (!isAddress && ::stat(path.c_str(), &st) != 0) {
    if (error) *error = "Die Datei \"" + path + "\" wurde nicht gefunden.";
    return false;
  }
  return StartDetached({"xdg-open", path}, error);
}

// Returns the program named by the Exec key in the [Desktop Entry] group, or an empty string. Keys
// such as "Exec[de]" or "ExecStart" are skipped, because only spaces may stand between "Exec" and
// "=". A quoted value loses the backslash of each escape; an unquoted one ends at the first space,
// which drops field codes. Example: Exec="/opt/my app/run" %U gives /opt/my app/run.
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
    // An Exec value of only spaces ends the search with no program.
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

// Looks up the file's MIME type, then the default desktop entry for that type, then the Exec
// program of that entry, giving each xdg-mime call five seconds. An unknown or generic type is
// treated as text/plain only for the text extensions. The entry id must be a bare file name. The
// first application folder holding the entry decides, even when its Exec line gives no program.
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

// Privileged means an effective user id of 0, whatever the real user is.
bool PosixShell::IsPrivileged() { return ::geteuid() == 0; }

}  // namespace platform
