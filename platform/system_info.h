#pragma once
// What the programs ask the system about itself: language and date formats of the user's
// locale, names, folders, memory and disk space. Folders are returned without a trailing
// slash (callers add the separator, as they did with the classic program path).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.h"

namespace platform {

// --- locale ---------------------------------------------------------------------------------

// The locale name that decides the user interface language: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; "" when none is set.
std::string MessagesLocaleName();
// The locale name that decides date and time formats: LC_ALL, LC_TIME, LANG.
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

// --- names and folders ----------------------------------------------------------------------

// The host name (uname).
std::string ComputerName();
// The name of the real user running the program (not the effective one under sudo).
std::string UserName();
// Full path of the running executable (/proc/self/exe).
std::string ProgramPath();
// The folder of the running executable.
std::string ProgramFolder();
// The executable's file name, which on Linux has no extension to strip.
std::string ExecutableName();
std::string CurrentDirectory();
// The arguments this process was started with, the program first (/proc/self/cmdline); empty
// when they cannot be read.
std::vector<std::string> ProcessArguments();
// $TMPDIR when it names a folder, else "/tmp".
std::string TempFolder();
// The counterpart of the Windows folder: "/etc", where the system's own configuration lives.
std::string WindowsFolder();
// The counterpart of the Windows system folder: the folder of the system's shared libraries
// ("/usr/lib/<multiarch triplet>" where that exists, else "/usr/lib").
std::string SystemFolder();

// --- machine --------------------------------------------------------------------------------

// The operating-system code number: the running Linux kernel's version as
// major * 100 + minor (6.1 -> 601), so that it can never be mistaken for a Windows version code.
int OsCode();
// The screen resolution as text, "unbekannt" where this layer cannot see a display.
std::string ScreenResolutionText();
// Installed and available memory in MB (MemTotal, MemAvailable of /proc/meminfo); -1 when
// unreadable.
double InstalledMemoryMB();
double FreeMemoryMB();
// Free space in MB available to the user on the file system holding `path` (the root by
// default, the counterpart of drive "C:\"); -1 when the path cannot be examined.
double FreeDiskMB(const std::string& path = "/");

}  // namespace platform
