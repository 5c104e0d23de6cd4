#pragma once
// The launcher's facts about the machine: the locale language identifier, the Windows version
// record and the start-up checks whose "OS" entry decides whether the launcher goes on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_probe.h"

namespace setup {

struct CWindowsVersion {
  std::int32_t versionCode = 0;  // major * 10 + minor; 0 when the version query failed
  std::uint16_t servicePack = 0;
  std::uint8_t productType = 0;  // 1 workstation
  std::uint16_t suiteMask = 0;

  // Fills the record from the probe; a failed query leaves the version code 0.
  void Fill(platform::SystemProbe& probe);
};

// Reads the locale's language text as a hexadecimal number ("0407" -> 1031, "0c07" -> 3079).
// 1033 when there is no text or it is not a hexadecimal number.
int LanguageIdFromLocaleText(const std::optional<std::string>& text);
// LanguageIdFromLocaleText(probe.LocaleLanguageText()).
int LocaleLanguageId(platform::SystemProbe& probe);

// Version codes 51, 52 and 60 need service pack 2; 61 and 62 are supported with any; every
// other code, a failed query (0) included, is not supported.
bool IsSupportedVersion(const CWindowsVersion& version);

// Key -> result of the start-up checks: "OS" (1 supported, 0 not), "MSI", "NET", "VC", "VC64".
using CheckTable = std::map<std::string, std::int32_t>;

struct SystemCheckResults {
  CheckTable table;
  bool is64Bit = false;
};

// Runs the checks in their fixed order: 64-bit test, "OS", "MSI", "NET", "VC", "VC64". None of
// the prerequisites exists on this system, so they carry their "not present" codes: MSI 5,
// NET 6, VC 6, and VC64 6 on a 64-bit system (1 on a 32-bit one, which needs no x64 runtime).
SystemCheckResults RunSystemChecks(platform::SystemProbe& probe, const CWindowsVersion& version);

}  // namespace setup
