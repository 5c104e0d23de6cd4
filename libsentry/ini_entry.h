#pragma once
// One entry of Libsentry.ini: a type library that the installation needs, with the results of
// its checks made once when the entry is created (registered under both class roots, version
// sufficient, file present at its expected place, registered file present).
//
// The library's callers reach entries through GetIniList() and call the virtual operations in
// the order declared here, so their order must not change. The inline accessors at the end
// read members only and need no export.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Registry;
}

namespace libsentry {

// Where an entry's checks look: the registry, the INI file and the three location folders
// (without trailing separator).
struct SentryEnvironment {
  const platform::Registry& registry;
  std::string iniPath;
  std::string currentDirectory;  // "app"
  std::string windowsFolder;     // "win"
  std::string systemFolder;      // "sys"
};

// A version name "major.minor" in hexadecimal, read as "%x%c%x": major plus minor shifted
// behind the decimal point (minor 5 -> .5, minor 0x10 -> .16, minor 0xA -> .1). Parts that
// cannot be read count as 0.
double VersionValue(const std::string& name);

// The registered file of a type library without a trailing resource index: the text is cut at
// the first separator ("\" or "/") after the last path component that holds a ".", so
// "/x/lib.so/2" and "C:\x\lib.dll\2" name "/x/lib.so" and "C:\x\lib.dll".
std::string RegisteredFileWithoutIndex(const std::string& registeredFile);

class CComIniAccess {
 public:
  CComIniAccess(const CComIniAccess&) = delete;
  CComIniAccess& operator=(const CComIniAccess&) = delete;

  // Texts of the INI entry; nullptr when the key is missing. Owned by the entry.
  virtual const char* GetRequiredVersion() const;
  virtual const char* GetClsid() const;
  virtual const char* GetFile() const;
  // A value of the entry's INI file; std::nullopt when missing or "Nichts vorhanden".
  virtual std::optional<std::string> ReadIniString(const std::string& section,
                                                   const std::string& key) const;
  // The registered file (platform key, see platform/registry.h) of the greatest registered
  // version; nullptr when none.
  virtual const char* GetTypelibFile() const;
  // The four flags, 1 or 0.
  virtual std::int32_t RegisteredFileExists() const;
  virtual std::int32_t VersionOK() const;
  virtual std::int32_t Registered() const;
  virtual std::int32_t FileExists() const;
  virtual ~CComIniAccess();

  const std::string& SectionName() const { return section_; }
  // "Verwendete Version: <name>" once versions were looked at, else "".
  const std::string& UsageText() const { return usageText_; }
  const std::string& HighestVersionName() const { return highestVersionName_; }
  double HighestVersion() const { return highestVersion_; }
  const std::vector<double>& VersionValues() const { return versionValues_; }
  const std::optional<std::string>& ExpectedPath() const { return expectedPath_; }

 protected:
  // Reads entry `index` of `section` and runs its checks.
  CComIniAccess(const SentryEnvironment& env, std::string section, int index);

 private:
  void CheckFile(const SentryEnvironment& env);
  void CheckRegistration(const SentryEnvironment& env);

  std::string section_;
  std::string usageText_;
  double highestVersion_ = 0;
  std::vector<double> versionValues_;
  // Registry names are short; a longer one is kept whole rather than cut.
  std::string highestVersionName_;
  std::optional<std::string> requiredVersion_;
  std::string iniPath_;
  std::optional<std::string> locationWord_;
  std::optional<std::string> expectedPath_;
  std::optional<std::string> registeredFile_;
  std::optional<std::string> clsid_;
  std::optional<std::string> fileName_;
  std::int32_t versionOK_ = 0;
  std::int32_t registered_ = 0;
  std::int32_t fileExists_ = 0;
  std::int32_t registeredFileExists_ = 0;
};

class CComIniAccessDLL final : public CComIniAccess {
 public:
  CComIniAccessDLL(const SentryEnvironment& env, int index) : CComIniAccess(env, "DLL", index) {}
  ~CComIniAccessDLL() override;
};

class CComIniAccessEXE final : public CComIniAccess {
 public:
  CComIniAccessEXE(const SentryEnvironment& env, int index) : CComIniAccess(env, "EXE", index) {}
  ~CComIniAccessEXE() override;
};

class CComIniAccessOCX final : public CComIniAccess {
 public:
  CComIniAccessOCX(const SentryEnvironment& env, int index) : CComIniAccess(env, "OCX", index) {}
  ~CComIniAccessOCX() override;
};

}  // namespace libsentry
