#pragma once
// Test doubles of the machine for the launcher: a probe whose answers a test sets and a restart
// that only counts.

#include <optional>
#include <string>

#include "platform/system_power.h"
#include "platform/system_probe.h"

namespace setup::testing {

class FakeProbe : public platform::SystemProbe {
 public:
  std::optional<std::string> LocaleLanguageText() override { return localeText; }
  bool QueryVersion(platform::OsVersionInfo& out) override {
    if (!versionWorks) return false;
    out = version;
    return true;
  }
  bool Is64BitSystem() override { return is64; }

  std::optional<std::string> localeText = "0407";  // German, Germany
  bool versionWorks = true;
  platform::OsVersionInfo version{6, 2, 0, 1, 0};
  bool is64 = true;
};

class FakePower : public platform::SystemPower {
 public:
  long Reboot(std::string* error) override {
    ++calls;
    if (answer != 0 && error != nullptr) *error = "Grund von logind.";
    return answer;
  }
  int calls = 0;
  long answer = 0;
};

}  // namespace setup::testing
