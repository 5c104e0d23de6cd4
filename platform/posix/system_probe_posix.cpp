/*
 * Answers the system probes on Linux with fixed, locale-based or uname-based values, through one
 * PosixSystemProbe from SystemProbe::Default().
 */
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

#include "platform/system_info.h"
#include "platform/system_probe.h"

namespace platform {

namespace {

class PosixSystemProbe : public SystemProbe {
 public:
  std::optional<std::string> LocaleLanguageText() override {
    char text[8];
    // Uses the time locale's id as four lowercase hex digits: 1031 gives "0407".
    std::snprintf(text, sizeof text, "%04x", LanguageIdFromLocale(TimeLocaleName()) & 0xFFFF);
    return std::string(text);
  }

  bool QueryVersion(OsVersionInfo& out) override {
    out = OsVersionInfo{};
    // Always reports 6.2, whatever kernel is running.
    out.major = 6;
    out.minor = 2;
    return true;
  }

  bool Is64BitSystem() override {
    utsname name{};
    if (::uname(&name) != 0) return false;
    // Only the machine names x86_64 and ia64 count; a failed uname gives false.
    return std::strcmp(name.machine, "x86_64") == 0 || std::strcmp(name.machine, "ia64") == 0;
  }
};

}  // namespace

SystemProbe& SystemProbe::Default() {
  static PosixSystemProbe probe;
  return probe;
}

}  // namespace platform
