#pragma once
// What the programs ask the system about itself: language and date formats of the user's
// locale, names, folders, environment, memory and disk space. Folders are returned without a
// trailing slash (callers add the separator, as they did with the classic program path).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.h"

namespace platform {

// --- locale ---------------------------------------------------------------------------------

class SystemInfo;
// SystemInfo::Default().MessagesLocaleName() and .TimeLocaleName() (below).
std::string MessagesLocaleName();
std::string TimeLocaleName();

// Windows language id of a locale name such as "de_AT.UTF-8" or "sv_SE@euro": de_DE 1031,
// de_AT 3079, de_CH 2055, fr 1036, it 1040, sv 1053, nb/no 1044, da 1030, en_US 1033, and the
// other common ones. A known language with an unknown territory gives that language's main id
// (de_BE -> 1031). "", "C" and "POSIX" count as German (1031), the language of the product;
// an unknown language counts as US English (1033).
int LanguageIdFromLocale(std::string_view localeName);
// LanguageIdFromLocale(MessagesLocaleName()).
int LanguageId();

// A strftime date or time format (as nl_langinfo D_FMT/T_FMT give them) in the classic
// notation understood by runtime::FormatDate: "%d.%m.%Y" -> "dd.mm.yyyy", "%T" -> "hh:mm:ss".
// std::nullopt when the format cannot be expressed there (12-hour clock with AM/PM, literal
// letters that are format tokens, unknown conversions).
std::optional<std::string> ClassicFromStrftime(std::string_view format);

// Short date and long time format of a locale. German, "C", "POSIX", unset and locales that are
// not installed give the German form ("dd.mm.yyyy", "hh:mm:ss"); others are derived from the
// locale's D_FMT and T_FMT, each part falling back to the German one when it cannot be
// expressed (en_US: "mm/dd/yyyy" and, for its 12-hour clock, "hh:mm:ss").
runtime::DateFormats DateFormatsFromLocale(std::string_view localeName);
// DateFormatsFromLocale(TimeLocaleName()).
runtime::DateFormats LocaleDateFormats();
// Hands LocaleDateFormats() to runtime::SetDateFormats; programs call it once at start.
void ApplyLocaleDateFormats();

// --- the facility ---------------------------------------------------------------------------

// What the programs ask the system about the machine, the user and the running program.
// Stateless; every call looks at the system as it is now. Safe from several threads.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // The locale name that decides the user interface language: the first non-empty of LC_ALL,
  // LC_MESSAGES and LANG; "" when none is set.
  virtual std::string MessagesLocaleName() = 0;
  // The locale name that decides date and time formats: LC_ALL, LC_TIME, LANG.
  virtual std::string TimeLocaleName() = 0;
  // A variable of the process environment; std::nullopt when it is not set.
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;

  // The host name (uname).
  virtual std::string ComputerName() = 0;
  // The name of the real user running the program (not the effective one under sudo).
  virtual std::string UserName() = 0;
  // Full path of the running executable (/proc/self/exe).
  virtual std::string ProgramPath() = 0;
  // The folder of the running executable.
  virtual std::string ProgramFolder() = 0;
  // The executable's file name, which on Linux has no extension to strip.
  virtual std::string ExecutableName() = 0;
  virtual std::string CurrentDirectory() = 0;
  // The arguments this process was started with, the program first (/proc/self/cmdline); empty
  // when they cannot be read.
  virtual std::vector<std::string> ProcessArguments() = 0;
  // $TMPDIR when it names a folder, else "/tmp".
  virtual std::string TempFolder() = 0;
  // The counterpart of the Windows folder: "/etc", where the system's own configuration lives.
  virtual std::string WindowsFolder() = 0;
  // The counterpart of the Windows system folder: the folder of the system's shared libraries
  // ("/usr/lib/<multiarch triplet>" where that exists, else "/usr/lib").
  virtual std::string SystemFolder() = 0;

  // The operating-system code number: the running Linux kernel's version as
  // major * 100 + minor (6.1 -> 601), so that it can never be mistaken for a Windows version
  // code.
  virtual int OsCode() = 0;
  // The screen resolution as text, "unbekannt" where this layer cannot see a display.
  virtual std::string ScreenResolutionText() = 0;
  // Installed and available memory in MB (MemTotal, MemAvailable of /proc/meminfo); -1 when
  // unreadable.
  virtual double InstalledMemoryMB() = 0;
  virtual double FreeMemoryMB() = 0;
  // Free space in MB available to the user on the file system holding `path` (the root is the
  // counterpart of drive "C:\"); -1 when the path cannot be examined.
  virtual double FreeDiskMB(const std::string& path) = 0;
  // The system's text for an error code (errno numbers on Linux).
  virtual std::string SystemErrorText(int code) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static SystemInfo& Default();
};

// Forwards every call to a target; a test derives from it and overrides single answers.
class SystemInfoWrapper : public SystemInfo {
 public:
  explicit SystemInfoWrapper(SystemInfo& target) : target_(target) {}
  std::string MessagesLocaleName() override { return target_.MessagesLocaleName(); }
  std::string TimeLocaleName() override { return target_.TimeLocaleName(); }
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    return target_.EnvironmentVariable(name);
  }
  std::string ComputerName() override { return target_.ComputerName(); }
  std::string UserName() override { return target_.UserName(); }
  std::string ProgramPath() override { return target_.ProgramPath(); }
  std::string ProgramFolder() override { return target_.ProgramFolder(); }
  std::string ExecutableName() override { return target_.ExecutableName(); }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  std::vector<std::string> ProcessArguments() override { return target_.ProcessArguments(); }
  std::string TempFolder() override { return target_.TempFolder(); }
  std::string WindowsFolder() override { return target_.WindowsFolder(); }
  std::string SystemFolder() override { return target_.SystemFolder(); }
  int OsCode() override { return target_.OsCode(); }
  std::string ScreenResolutionText() override { return target_.ScreenResolutionText(); }
  double InstalledMemoryMB() override { return target_.InstalledMemoryMB(); }
  double FreeMemoryMB() override { return target_.FreeMemoryMB(); }
  double FreeDiskMB(const std::string& path) override { return target_.FreeDiskMB(path); }
  std::string SystemErrorText(int code) override { return target_.SystemErrorText(code); }

 protected:
  SystemInfo& target() const { return target_; }

 private:
  SystemInfo& target_;
};

// --- the same on SystemInfo::Default(), for the top of a program --------------------------

inline std::string ComputerName() { return SystemInfo::Default().ComputerName(); }
inline std::string UserName() { return SystemInfo::Default().UserName(); }
inline std::string ProgramPath() { return SystemInfo::Default().ProgramPath(); }
inline std::string ProgramFolder() { return SystemInfo::Default().ProgramFolder(); }
inline std::string ExecutableName() { return SystemInfo::Default().ExecutableName(); }
inline std::string CurrentDirectory() { return SystemInfo::Default().CurrentDirectory(); }
inline std::string TempFolder() { return SystemInfo::Default().TempFolder(); }
inline std::string WindowsFolder() { return SystemInfo::Default().WindowsFolder(); }
inline std::string SystemFolder() { return SystemInfo::Default().SystemFolder(); }
inline std::vector<std::string> ProcessArguments() {
  return SystemInfo::Default().ProcessArguments();
}
inline int OsCode() { return SystemInfo::Default().OsCode(); }
inline std::string ScreenResolutionText() { return SystemInfo::Default().ScreenResolutionText(); }
inline double InstalledMemoryMB() { return SystemInfo::Default().InstalledMemoryMB(); }
inline double FreeMemoryMB() { return SystemInfo::Default().FreeMemoryMB(); }
inline double FreeDiskMB(const std::string& path = "/") {
  return SystemInfo::Default().FreeDiskMB(path);
}

}  // namespace platform
