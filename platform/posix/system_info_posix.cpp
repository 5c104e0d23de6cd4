/*
 * Answers the platform's system queries on Linux from the environment, /proc, libc and uname,
 * through the one PosixSystemInfo that SystemInfo::Default() creates on first use. Locale names
 * are the first non-empty of LC_ALL, a category variable and LANG. SplitLocale cuts such a name
 * down to language and territory. LanguageIdFromLocale looks those up in a fixed table, and
 * DateFormatsFromLocale uses them to load a locale whose strftime date and time patterns
 * ClassicFromStrftime turns into runtime's token formats. Program path, folder and name all come
 * from the /proc/self/exe link.
 */
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/system_info.h"
#include "runtime/text.h"

namespace platform {

namespace {

// Returns the first variable in names that is set and non-empty, so an exported but empty LC_ALL
// falls through to the next name; gives "" when none qualifies.
std::string FirstSetEnv(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

struct LocaleParts {
  std::string language;   // lower case, "" for C/POSIX/unset
  std::string territory;  // upper case, may be empty
};

// Cuts the name at the first '.' or '@', then at the first '_' or '-': "de_AT.UTF-8" gives
// {"de","AT"}, "en-us" gives {"en","US"} and "fr" gives {"fr",""}. An empty name, "C" or "POSIX"
// gives an empty language, which callers treat as no locale.
LocaleParts SplitLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  size_t end = name.find_first_of(".@");
  std::string_view base = name.substr(0, end);
  if (base.empty() || base == "C" || base == "POSIX") return {};
  size_t sep = base.find_first_of("_-");
  LocaleParts parts;
  parts.language = runtime::ToLowerText(base.substr(0, sep));
  if (sep != std::string_view::npos) parts.territory = runtime::ToUpperText(base.substr(sep + 1));
  return parts;
}

struct LanguageEntry {
  const char* language;
  const char* territory;  // "" = the language's main id
  int id;
};

// Searched in order by LanguageIdFromLocale, where an empty-territory entry is its language's
// fallback. The count in the type must equal the number of entries, because an unfilled element
// would hold null names that the lookup compares against.
constexpr std::array<LanguageEntry, 49> kLanguageIds{{
    {"de", "", 1031},   {"de", "DE", 1031}, {"de", "AT", 3079}, {"de", "CH", 2055},
    {"de", "LU", 4103}, {"de", "LI", 5127}, {"fr", "", 1036},   {"fr", "FR", 1036},
    {"fr", "BE", 2060}, {"fr", "CA", 3084}, {"fr", "CH", 4108}, {"fr", "LU", 5132},
    {"it", "", 1040},   {"it", "IT", 1040}, {"it", "CH", 2064}, {"sv", "", 1053},
    {"sv", "SE", 1053}, {"sv", "FI", 2077}, {"nb", "", 1044},   {"no", "", 1044},
    {"nn", "", 2068},   {"da", "", 1030},   {"en", "", 1033},   {"en", "US", 1033},
    {"en", "GB", 2057}, {"en", "AU", 3081}, {"en", "CA", 4105}, {"en", "IE", 6153},
    {"nl", "", 1043},   {"nl", "BE", 2067}, {"es", "", 3082},   {"es", "MX", 2058},
    {"pt", "", 2070},   {"pt", "BR", 1046}, {"pl", "", 1045},   {"cs", "", 1029},
    {"hu", "", 1038},   {"fi", "", 1035},   {"tr", "", 1055},   {"ru", "", 1049},
    {"el", "", 1032},   {"ja", "", 1041},   {"zh", "", 2052},   {"zh", "TW", 1028},
    {"ko", "", 1042},   {"sk", "", 1051},   {"sl", "", 1060},   {"hr", "", 1050},
    {"ro", "", 1048},
}};

constexpr int kGermanLanguageId = 1031;
constexpr int kUsEnglishLanguageId = 1033;

std::string ReadLink(const char* path) {
  std::vector<char> buf(512);
  for (;;) {
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // buffer is retried with twice the size (512, 1024, …) until it fits. Any failure gives "".
    ssize_t n = readlink(path, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// A field of /proc/meminfo in MB, or -1.
double MemInfoMB(std::string_view field) {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    // The name must be followed directly by ':', so a longer field sharing the prefix never
    // matches. Values are in kB: "MemTotal: 16318480 kB" gives 15936.015625.
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
        line[field.size()] == ':') {
      std::istringstream values(line.substr(field.size() + 1));
      double kb = 0;
      if (values >> kb) return kb / 1024.0;
      return -1;
    }
  }
  return -1;
}

// A literal letter from this set in a strftime pattern makes ClassicFromStrftime give up, since in
// the converted form it could be read as a token.
bool IsTokenLetter(char c) {
  switch (c) {
    case 'd':
    case 'D':
    case 'm':
    case 'M':
    case 'y':
    case 'Y':
    case 'h':
    case 'H':
    case 'n':
    case 'N':
    case 's':
    case 'S':
    case 'a':
    case 'A':
    case 'p':
    case 'P': return true;
    default: return false;
  }
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

class PosixSystemInfo : public SystemInfo {
 public:
  std::string MessagesLocaleName() override {
    return FirstSetEnv({"LC_ALL", "LC_MESSAGES", "LANG"});
  }
  std::string TimeLocaleName() override { return FirstSetEnv({"LC_ALL", "LC_TIME", "LANG"}); }
  // Unlike FirstSetEnv, this tells an unset variable (nullopt) apart from one set to "".
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::string ComputerName() override;
  std::string UserName() override;
  std::string ProgramPath() override;
  std::string ProgramFolder() override;
  std::string ExecutableName() override;
  std::string CurrentDirectory() override;
  std::vector<std::string> ProcessArguments() override;
  std::string TempFolder() override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  int OsCode() override;
  std::string ScreenResolutionText() override;
  double InstalledMemoryMB() override;
  double FreeMemoryMB() override;
  double FreeDiskMB(const std::string& path) override;
  std::string SystemErrorText(int code) override { return std::system_category().message(code); }
};

SystemInfo& SystemInfo::Default() {
  static PosixSystemInfo info;
  return info;
}

std::string MessagesLocaleName() { return SystemInfo::Default().MessagesLocaleName(); }
std::string TimeLocaleName() { return SystemInfo::Default().TimeLocaleName(); }

// No locale (empty, C, POSIX) gives the German id. An exact language-and-territory entry returns
// at once; otherwise the language's empty-territory entry applies, and an unknown language gives
// the US-English id. Examples: "de_CH" gives 2055, "de_BE" gives 1031 and "xx_YY" gives 1033.
int LanguageIdFromLocale(std::string_view localeName) {
  LocaleParts parts = SplitLocale(localeName);
  if (parts.language.empty()) return kGermanLanguageId;
  int languageDefault = 0;
  for (const LanguageEntry& e : kLanguageIds) {
    if (parts.language != e.language) continue;
    if (e.territory == parts.territory) return e.id;
    if (*e.territory == '\0') languageDefault = e.id;
  }
  return languageDefault != 0 ? languageDefault : kUsEnglishLanguageId;
}

int LanguageId() { return LanguageIdFromLocale(MessagesLocaleName()); }

// Converts the pattern one conversion at a time and copies other characters unchanged, so
// "%d.%m.%Y" gives "dd.mm.yyyy" and "%H:%M:%S" gives "hh:mm:ss". It returns nullopt for an unknown
// conversion, a trailing lone '%', a literal token letter or an empty result.
std::optional<std::string> ClassicFromStrftime(std::string_view format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      if (IsTokenLetter(c)) return std::nullopt;
      out += c;
      continue;
    }
    if (++i >= format.size()) return std::nullopt;
    char conv = format[i];
    // An E or O modifier is dropped and the next letter converted; when the modifier is the last
    // character, it is itself the conversion and ends in default.
    if ((conv == 'E' || conv == 'O') && i + 1 < format.size()) conv = format[++i];
    switch (conv) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'Y': out += "yyyy"; break;
      case 'y': out += "yy"; break;
      case 'H': out += "hh"; break;
      case 'k': out += "h"; break;
      // runtime::FormatDate reads "mm" as minutes only right after an hour and a colon.
      case 'M': out += EndsWith(out, "h:") ? "mm" : "nn"; break;
      case 'S': out += "ss"; break;
      case 'T': out += "hh:mm:ss"; break;
      case 'R': out += "hh:mm"; break;
      case 'D': out += "mm/dd/yy"; break;
      case 'F': out += "yyyy-mm-dd"; break;
      case '%': out += '%'; break;
      default: return std::nullopt;  // %I %l %p %r (12-hour clock) and everything else
    }
  }
  // An empty pattern yields nullopt, so the caller keeps its default format.
  if (out.empty()) return std::nullopt;
  return out;
}

// Loads only the LC_TIME part of the named locale. Each of D_FMT and T_FMT that converts replaces
// shortDate or longTime; the others keep runtime's defaults. A locale that is not installed makes
// newlocale fail, and all defaults stay.
runtime::DateFormats DateFormatsFromLocale(std::string_view localeName) {
  runtime::DateFormats formats;  // the German form
  LocaleParts parts = SplitLocale(localeName);
  if (parts.language.empty() || parts.language == "de") return formats;
  std::string name(localeName);
  // The deleter frees the locale on every return; the nl_langinfo_l texts point into it, so they
  // are converted before that happens.
  std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> loc(
      newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr)), &freelocale);
  if (!loc) return formats;
  if (auto date = ClassicFromStrftime(nl_langinfo_l(D_FMT, loc.get()))) formats.shortDate = *date;
  if (auto time = ClassicFromStrftime(nl_langinfo_l(T_FMT, loc.get()))) formats.longTime = *time;
  return formats;
}

runtime::DateFormats LocaleDateFormats() { return DateFormatsFromLocale(TimeLocaleName()); }

void ApplyLocaleDateFormats() { runtime::SetDateFormats(LocaleDateFormats()); }

std::string PosixSystemInfo::ComputerName() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return u.nodename;
}

// Looks up the real user id's passwd entry with the buffer size sysconf suggests, or 16384 bytes
// when it states no limit. LOGNAME, then USER, are used only when no entry is found.
std::string PosixSystemInfo::UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return FirstSetEnv({"LOGNAME", "USER"});
}

std::string PosixSystemInfo::ProgramPath() {
  std::string path = ReadLink("/proc/self/exe");
  // The invocation name is argv[0] as given, so it may be relative or a bare name without any '/'.
  if (path.empty()) path = program_invocation_name;
  return path;
}

// Cuts at the last '/': "/usr/bin/x" gives "/usr/bin" and "/x" gives "/". A path without a slash
// gives the current folder.
std::string PosixSystemInfo::ProgramFolder() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return CurrentDirectory();
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PosixSystemInfo::ExecutableName() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PosixSystemInfo::CurrentDirectory() {
  std::vector<char> buf(4096);
  // Doubles the buffer from 4096 bytes only on ERANGE; any other failure, such as a removed
  // folder, gives "".
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::vector<std::string> PosixSystemInfo::ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::string PosixSystemInfo::TempFolder() {
  std::string dir = FirstSetEnv({"TMPDIR"});
  struct stat st {};
  // TMPDIR counts only when it names an existing directory. Trailing slashes are cut but a lone
  // "/" is kept, so "/var/tmp//" gives "/var/tmp".
  if (!dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return "/tmp";
}

std::string PosixSystemInfo::WindowsFolder() { return "/etc"; }

std::string PosixSystemInfo::SystemFolder() {
#if defined(__x86_64__)
  const char* multiarch = "/usr/lib/x86_64-linux-gnu";
#elif defined(__aarch64__)
  const char* multiarch = "/usr/lib/aarch64-linux-gnu";
#elif defined(__i386__)
  const char* multiarch = "/usr/lib/i386-linux-gnu";
#else
  const char* multiarch = nullptr;
#endif
  struct stat st {};
  // Other architectures, or a multiarch folder that is missing or not a directory, get "/usr/lib".
  if (multiarch != nullptr && stat(multiarch, &st) == 0 && S_ISDIR(st.st_mode)) return multiarch;
  return "/usr/lib";
}

int PosixSystemInfo::OsCode() {
  utsname u{};
  if (uname(&u) != 0) return 0;
  int major = 0, minor = 0;
  std::istringstream release(u.release);
  char dot = 0;
  // Reads major, one separator character and minor from the release: "5.15.0-91-generic" gives
  // 515. A field that does not parse is 0.
  release >> major >> dot >> minor;
  return major * 100 + minor;
}

std::string PosixSystemInfo::ScreenResolutionText() { return "unbekannt"; }

double PosixSystemInfo::InstalledMemoryMB() { return MemInfoMB("MemTotal"); }
double PosixSystemInfo::FreeMemoryMB() { return MemInfoMB("MemAvailable"); }

double PosixSystemInfo::FreeDiskMB(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return -1;
  // f_bavail counts blocks free to unprivileged users, in f_frsize units: 262144 blocks of 4096
  // bytes give 1024.0. The result is -1 when statvfs fails.
  return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / (1024.0 * 1024.0);
}

}  // namespace platform
