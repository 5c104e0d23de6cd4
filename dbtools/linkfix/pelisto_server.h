#pragma once
// clsPlsOld: where an installed Pelisto keeps its server, and the base address made from it.

#include <functional>
#include <string>

namespace linkfix {

inline constexpr const char* kPelistoPortValue = "HKLM\\Software\\Pelisto\\ApachePort";
inline constexpr const char* kPelistoServerValue = "HKLM\\Software\\Pelisto\\ServerName";

class clsPlsOld {
 public:
  // `readRegistry` is RegistryTools.GetValue: a value by its full path, "" when missing.
  explicit clsPlsOld(std::function<std::string(const std::string&)> readRegistry)
      : readRegistry_(std::move(readRegistry)) {}

  // "http://<server>:<port>/" when both values are non-empty, else "".
  std::string GetBaseUrl();

 private:
  std::function<std::string(const std::string&)> readRegistry_;
};

}  // namespace linkfix
