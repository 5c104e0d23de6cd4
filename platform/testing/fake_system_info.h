#pragma once
// A SystemInfo whose answers a test fixes one by one; what is not fixed comes from the target
// (the real system by default). An answer may also be made to throw, to show how a caller
// copes with a failing query.

#include <map>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace platform::testing {

class FakeSystemInfo : public SystemInfoWrapper {
 public:
  explicit FakeSystemInfo(SystemInfo& target = SystemInfo::Default()) : SystemInfoWrapper(target) {}

  std::optional<std::string> computerName, userName, programPath, programFolder, executableName,
      currentDirectory, tempFolder, windowsFolder, screenResolution, systemErrorText;
  std::optional<int> osCode;
  std::optional<double> installedMemoryMB, freeMemoryMB, freeDiskMB;
  // Variables set (a value) or removed (std::nullopt) for this SystemInfo only.
  std::map<std::string, std::optional<std::string>> environment;
  // Names of the answers that throw (e.g. "ComputerName", "OsCode").
  std::map<std::string, bool> throws;

  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    auto it = environment.find(name);
    return it != environment.end() ? it->second : target().EnvironmentVariable(name);
  }
  std::string ComputerName() override {
    return Get("ComputerName", computerName, &SystemInfo::ComputerName);
  }
  std::string UserName() override { return Get("UserName", userName, &SystemInfo::UserName); }
  std::string ProgramPath() override {
    return Get("ProgramPath", programPath, &SystemInfo::ProgramPath);
  }
  std::string ProgramFolder() override {
    return Get("ProgramFolder", programFolder, &SystemInfo::ProgramFolder);
  }
  std::string ExecutableName() override {
    return Get("ExecutableName", executableName, &SystemInfo::ExecutableName);
  }
  std::string CurrentDirectory() override {
    return Get("CurrentDirectory", currentDirectory, &SystemInfo::CurrentDirectory);
  }
  std::string TempFolder() override {
    return Get("TempFolder", tempFolder, &SystemInfo::TempFolder);
  }
  std::string WindowsFolder() override {
    return Get("WindowsFolder", windowsFolder, &SystemInfo::WindowsFolder);
  }
  int OsCode() override { return Get("OsCode", osCode, &SystemInfo::OsCode); }
  std::string ScreenResolutionText() override {
    return Get("ScreenResolutionText", screenResolution, &SystemInfo::ScreenResolutionText);
  }
  double InstalledMemoryMB() override {
    return Get("InstalledMemoryMB", installedMemoryMB, &SystemInfo::InstalledMemoryMB);
  }
  double FreeMemoryMB() override {
    return Get("FreeMemoryMB", freeMemoryMB, &SystemInfo::FreeMemoryMB);
  }
  double FreeDiskMB(const std::string& path) override {
    Throw("FreeDiskMB");
    return freeDiskMB ? *freeDiskMB : target().FreeDiskMB(path);
  }
  std::string SystemErrorText(int code) override {
    Throw("SystemErrorText");
    return systemErrorText ? *systemErrorText : target().SystemErrorText(code);
  }

 private:
  void Throw(const std::string& name) {
    if (throws.count(name) && throws[name]) throw std::runtime_error(name + " fehlgeschlagen");
  }
  template <class T>
  T Get(const std::string& name, const std::optional<T>& fixed, T (SystemInfo::*real)()) {
    Throw(name);
    return fixed ? *fixed : (target().*real)();
  }
};

}  // namespace platform::testing
