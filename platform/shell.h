#pragma once
// Starting programs and documents the way the Windows shell did: detached, never awaited.
// A started program runs in its own session with standard input and output on /dev/null; it
// is reaped without waiting (waitpid WNOHANG) on the next start or ReapDetachedChildren(), so
// that no zombie stays behind for long. The pids of started programs are the only state this
// keeps. The interface Shell below is the facility; the free functions reach Shell::Default().

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line as Windows does for a program's arguments: blanks separate arguments
// outside double quotes; 2n backslashes before a quote give n backslashes and the quote opens or
// closes quoting; 2n+1 backslashes before a quote give n backslashes and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote. The first argument (the
// program) ends at the next quote when quoted, at the next blank otherwise, without backslash
// rules.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// The inverse: one command line that SplitCommandLine splits into `args` again. Arguments are
// joined by blanks; one that is empty or holds blanks, tabs or quotes is enclosed in quotes, with
// an inner quote written as \" and the backslashes before a quote (or the closing quote)
// doubled. The program (args[0]) is quoted when empty or holding blanks; a quote inside it
// cannot be expressed and is left out.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The program of a desktop entry's Exec line ("" when the text has none), without arguments.
std::string DesktopEntryProgram(std::string_view desktopFileText);

// Starting programs and asking about the user's rights. Started programs are remembered (their
// pids) until reaped; a Shell may be used from several threads.
class Shell {
 public:
  virtual ~Shell() = default;

  // Starts argv[0] (looked up in PATH) with the arguments, detached. False with a German reason
  // in *error when it cannot be started (program not found, no permission).
  virtual bool StartDetached(const std::vector<std::string>& argv,
                             std::string* error = nullptr) = 0;
  // Runs argv[0] (looked up in PATH) in the foreground on this process's terminal (standard
  // input, output and error shared) and waits until it ends, as a shell runs a command; Ctrl+C
  // reaches the program, not the caller. The program's exit code, or -1 with a German reason
  // in *error when it cannot be started or did not end normally (a signal).
  virtual int RunInForeground(const std::vector<std::string>& argv,
                              std::string* error = nullptr) = 0;
  // SplitCommandLine, then StartDetached.
  bool StartCommandLine(std::string_view commandLine, std::string* error = nullptr) {
    return StartDetached(SplitCommandLine(commandLine), error);
  }
  // Opens a file or address with the program the desktop associates with it ("xdg-open"), as
  // the verb "open" did. A local file that does not exist is refused at once.
  virtual bool OpenWithDefaultProgram(const std::string& path, std::string* error = nullptr) = 0;
  // The program the desktop associates with a file (xdg-mime), as the name or path to start it
  // with, or "" when none is known. Text files without a type the desktop recognises count as
  // text/plain.
  virtual std::string AssociatedProgramForFile(const std::string& path) = 0;
  // Reaps the programs started by StartDetached that have ended.
  virtual void ReapDetachedChildren() = 0;
  // True when the process runs with an effective user id of 0, as an elevated Windows token:
  // membership of sudo, wheel or admin alone is no elevation (sudo itself gives it).
  virtual bool IsPrivileged() = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static Shell& Default();
};

// Forwards every call to a target; a test derives from it and overrides one call.
class ShellWrapper : public Shell {
 public:
  explicit ShellWrapper(Shell& target) : target_(target) {}
  bool StartDetached(const std::vector<std::string>& argv, std::string* error = nullptr) override {
    return target_.StartDetached(argv, error);
  }
  int RunInForeground(const std::vector<std::string>& argv,
                      std::string* error = nullptr) override {
    return target_.RunInForeground(argv, error);
  }
  bool OpenWithDefaultProgram(const std::string& path, std::string* error = nullptr) override {
    return target_.OpenWithDefaultProgram(path, error);
  }
  std::string AssociatedProgramForFile(const std::string& path) override {
    return target_.AssociatedProgramForFile(path);
  }
  void ReapDetachedChildren() override { target_.ReapDetachedChildren(); }
  bool IsPrivileged() override { return target_.IsPrivileged(); }

 protected:
  Shell& target() const { return target_; }

 private:
  Shell& target_;
};

// --- the same on Shell::Default(), for the top of a program --------------------------------
inline bool StartDetached(const std::vector<std::string>& argv, std::string* error = nullptr) {
  return Shell::Default().StartDetached(argv, error);
}
inline bool StartCommandLine(std::string_view commandLine, std::string* error = nullptr) {
  return Shell::Default().StartCommandLine(commandLine, error);
}
inline bool OpenWithDefaultProgram(const std::string& path, std::string* error = nullptr) {
  return Shell::Default().OpenWithDefaultProgram(path, error);
}
inline std::string AssociatedProgramForFile(const std::string& path) {
  return Shell::Default().AssociatedProgramForFile(path);
}
inline void ReapDetachedChildren() { Shell::Default().ReapDetachedChildren(); }
inline bool IsPrivileged() { return Shell::Default().IsPrivileged(); }

}  // namespace platform
