#include "libsentry/ini_entry.h"

#include <strings.h>

#include <cctype>
#include <string_view>

#include "libsentry/ini_profile.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace libsentry {
namespace {

// The default the classic lookup used; a value equal to it counts as missing.
constexpr std::string_view kAbsent = "Nichts vorhanden";
// The registry roots of type libraries: the merged class view and the machine's own classes.
constexpr std::string_view kClassesTypelib = "Typelib";
constexpr std::string_view kMachineTypelib = "Software\\Classes\\Typelib";
// Version key names are enumerated up to this length; longer names are no versions.
constexpr std::size_t kMaxVersionName = 300;

// One "%x" conversion: blanks, an optional "0x", hexadecimal digits. Advances `pos`; false when
// no digit was read.
bool ReadHex(const std::string& text, std::size_t& pos, std::uint32_t& out) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  std::size_t p = pos;
  if (p + 2 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[p + 2]))) {
    p += 2;
  }
  std::uint64_t value = 0;
  std::size_t start = p;
  for (; p < text.size() && std::isxdigit(static_cast<unsigned char>(text[p])); ++p) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[p])));
    value = std::min<std::uint64_t>(value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10), 0xFFFFFFFFu);
  }
  if (p == start) return false;
  out = static_cast<std::uint32_t>(value);
  pos = p;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A regular file (or a link to one); folders do not count as the file.
bool FileExistsAt(const std::string& path) {
  return !path.empty() && platform::FileSystem::Default().IsFile(path);
}

std::string Join(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '\\';
  out += b;
  return out;
}

}  // namespace

double VersionValue(const std::string& name) {
  std::uint32_t major = 0, minor = 0;
  std::size_t pos = 0;
  if (ReadHex(name, pos, major) && pos < name.size()) {
    ++pos;  // the separator, whatever it is
    ReadHex(name, pos, minor);
  }
  double fraction = minor;
  while (fraction >= 1) fraction *= 0.1;
  return major + fraction;
}

std::string RegisteredFileWithoutIndex(const std::string& registeredFile) {
  std::size_t dot = registeredFile.rfind('.');
  if (dot == std::string::npos) return registeredFile;
  // The component holding the last "." ends at the next separator; a dot in a later
  // component is impossible by choice of rfind, so this is the file name's end.
  for (std::size_t i = dot; i < registeredFile.size(); ++i) {
    if (IsSeparator(registeredFile[i])) return registeredFile.substr(0, i);
  }
  return registeredFile;
}

CComIniAccess::CComIniAccess(const SentryEnvironment& env, std::string section, int index)
    : section_(std::move(section)), iniPath_(env.iniPath) {
  const std::string number = std::to_string(index);
  clsid_ = ReadIniString(section_, "CLSID" + number);
  fileName_ = ReadIniString(section_, "File" + number);
  requiredVersion_ = ReadIniString(section_, "Version" + number);
  locationWord_ = ReadIniString(section_, "Pathexp" + number);
  CheckFile(env);
  CheckRegistration(env);
}

CComIniAccess::~CComIniAccess() = default;
CComIniAccessDLL::~CComIniAccessDLL() = default;
CComIniAccessEXE::~CComIniAccessEXE() = default;
CComIniAccessOCX::~CComIniAccessOCX() = default;

void CComIniAccess::CheckFile(const SentryEnvironment& env) {
  if (!locationWord_) return;
  const std::string* folder = nullptr;
  if (strcasecmp(locationWord_->c_str(), "app") == 0)
    folder = &env.currentDirectory;
  else if (strcasecmp(locationWord_->c_str(), "win") == 0)
    folder = &env.windowsFolder;
  else if (strcasecmp(locationWord_->c_str(), "sys") == 0)
    folder = &env.systemFolder;
  // An unknown location word names no place, so the file cannot be found there.
  if (folder == nullptr || !fileName_) return;
  std::string dir = *folder;
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  expectedPath_ = dir + "/" + *fileName_;
  fileExists_ = FileExistsAt(*expectedPath_) ? 1 : 0;
}

void CComIniAccess::CheckRegistration(const SentryEnvironment& env) {
  if (!clsid_) return;
  const platform::Registry& reg = env.registry;
  const std::string classesKey = Join(kClassesTypelib, *clsid_);
  const std::string machineKey = Join(kMachineTypelib, *clsid_);
  platform::RegistryKey classes, machine;
  const bool classesOpen = reg.OpenKey(platform::HKEY_CLASSES_ROOT, classesKey, platform::KEY_READ,
                                       classes) == platform::ERROR_SUCCESS;
  const bool machineOpen = reg.OpenKey(platform::HKEY_LOCAL_MACHINE, machineKey, platform::KEY_READ,
                                       machine) == platform::ERROR_SUCCESS;
  registered_ = classesOpen && machineOpen ? 1 : 0;
  if (!registered_) return;

  // Exact: the required version's key under both roots.
  bool exact = false;
  if (requiredVersion_) {
    platform::RegistryKey probe;
    exact =
        classes.OpenKey(*requiredVersion_, platform::KEY_READ, probe) == platform::ERROR_SUCCESS &&
        machine.OpenKey(*requiredVersion_, platform::KEY_READ, probe) == platform::ERROR_SUCCESS;
  }
  const double required = requiredVersion_ ? VersionValue(*requiredVersion_) : 0;

  // Greatest registered version per root; the second root's greatest is the one recorded.
  // A root counts as sufficient only when it holds a version at all: without one, a required
  // version that reads as 0 would otherwise pass on an empty key.
  bool sufficient[2] = {false, false};
  const platform::RegistryKey* roots[2] = {&classes, &machine};
  for (int r = 0; r < 2; ++r) {
    std::vector<std::string> names;
    if (roots[r]->SubKeyNames(names) != platform::ERROR_SUCCESS) continue;
    double best = 0;
    std::string bestName;
    for (const std::string& name : names) {
      if (name.size() > kMaxVersionName) continue;
      const double value = VersionValue(name);
      versionValues_.push_back(value);
      if (value > best) {
        best = value;
        bestName = name;
      }
    }
    if (bestName.empty()) continue;
    highestVersion_ = best;
    highestVersionName_ = bestName;
    sufficient[r] = requiredVersion_ && bestName != *requiredVersion_ && !(required > best);
  }
  usageText_ = "Verwendete Version: " + highestVersionName_;
  // Without a required version there is nothing to be sufficient for.
  versionOK_ = requiredVersion_ && (exact || (sufficient[0] && sufficient[1])) ? 1 : 0;
  if (!versionOK_ || highestVersionName_.empty()) return;

  registeredFile_ = reg.ReadString(
      platform::HKEY_CLASSES_ROOT,
      Join(classesKey, highestVersionName_) + "\\0\\" + std::string(platform::kTypeLibPlatformKey),
      "");
  if (registeredFile_ && !registeredFile_->empty()) {
    registeredFileExists_ = FileExistsAt(RegisteredFileWithoutIndex(*registeredFile_)) ? 1 : 0;
  }
}

std::optional<std::string> CComIniAccess::ReadIniString(const std::string& section,
                                                        const std::string& key) const {
  std::optional<std::string> value = ReadProfileString(iniPath_, section, key);
  if (value && *value == kAbsent) return std::nullopt;
  return value;
}

const char* CComIniAccess::GetRequiredVersion() const {
  return requiredVersion_ ? requiredVersion_->c_str() : nullptr;
}
const char* CComIniAccess::GetClsid() const { return clsid_ ? clsid_->c_str() : nullptr; }
const char* CComIniAccess::GetFile() const { return fileName_ ? fileName_->c_str() : nullptr; }
const char* CComIniAccess::GetTypelibFile() const {
  return registeredFile_ ? registeredFile_->c_str() : nullptr;
}
std::int32_t CComIniAccess::RegisteredFileExists() const { return registeredFileExists_; }
std::int32_t CComIniAccess::VersionOK() const { return versionOK_; }
std::int32_t CComIniAccess::Registered() const { return registered_; }
std::int32_t CComIniAccess::FileExists() const { return fileExists_; }

}  // namespace libsentry
