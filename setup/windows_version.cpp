/*
 * Turns the probe's version query into a version record, reads the locale language text as a
 * hexadecimal number, and builds the start-up check table. Fill must run first: IsSupportedVersion
 * and RunSystemChecks read only the record it filled, and RunSystemChecks asks the probe for
 * nothing but the 64-bit test.
 */
#include "setup/windows_version.h"

#include <charconv>

namespace setup {

void CWindowsVersion::Fill(platform::SystemProbe& probe) {
  platform::OsVersionInfo info;
  // On failure every field keeps its previous value, which is 0 only for a freshly built record.
  if (!probe.QueryVersion(info)) return;
  // 5.1 gives 51 and 6.2 gives 62, the codes IsSupportedVersion switches on.
  versionCode = info.major * 10 + info.minor;
  servicePack = info.servicePackMajor;
  productType = info.productType;
  suiteMask = info.suiteMask;
}

int LanguageIdFromLocaleText(const std::optional<std::string>& text) {
  constexpr int kDefault = 1033;
  // An empty text and a text over 64 characters are refused before parsing.
  if (!text || text->empty() || text->size() > 64) return kDefault;
  unsigned value = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value, 16);
  // The check ptr != end refuses trailing characters, so "04 07" gives 1033; an out-of-range value
  // also ends here with 1033.
  if (ec != std::errc() || ptr != end) return kDefault;
  return static_cast<int>(value);
}

int LocaleLanguageId(platform::SystemProbe& probe) {
  return LanguageIdFromLocaleText(probe.LocaleLanguageText());
}

bool IsSupportedVersion(const CWindowsVersion& version) {
  switch (version.versionCode) {
    case 51:
    case 52:
    // 5.1 with service pack 1 is refused and with service pack 2 accepted.
    case 60: return version.servicePack >= 2;
    case 61:
    case 62: return true;
    default: return false;
  }
}

SystemCheckResults RunSystemChecks(platform::SystemProbe& probe, const CWindowsVersion& version) {
  SystemCheckResults results;
  results.is64Bit = probe.Is64BitSystem();
  results.table["OS"] = IsSupportedVersion(version) ? 1 : 0;
  results.table["MSI"] = 5;
  results.table["NET"] = 6;
  results.table["VC"] = 6;
  // VC64 copies VC's entry, so VC must be stored first.
  results.table["VC64"] = results.is64Bit ? results.table["VC"] : 1;
  return results;
}

}  // namespace setup
