/*
 * Checks the locale text parser, the support rule over a table of versions, and the fixed
 * prerequisite codes. The last two tests read the running system through the default probe and
 * environment.
 */
#include "setup/windows_version.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_env.h"
#include "setup/testing/fake_system.h"

namespace setup {
namespace {

using testing::FakeProbe;

TEST(LocaleLanguageIdTest, ReadsTheLocaleTextAsHexadecimal) {
  // Upper- and lower-case hex digits parse alike, while an inner blank, non-hex text, empty text
  // and no text all fall back to 1033.
  const std::pair<std::optional<std::string>, int> cases[] = {
      {"0407", 1031}, {"0c07", 3079},  {"0C07", 3079}, {"040c", 1036},      {"041d", 1053},
      {"xyz", 1033},  {"04 07", 1033}, {"", 1033},     {std::nullopt, 1033}};
  for (const auto& [text, id] : cases)
    EXPECT_EQ(LanguageIdFromLocaleText(text), id) << text.value_or("(none)");
}

TEST(WindowsVersionTest, SupportRuleOverTheVersionTable) {
  struct Case {
    int major, minor;
    int servicePack;
    bool queryWorks;
    int code;
    int os;
  };
  // In the last case the query fails, so the code stays 0 and OS is 0, whatever version fields are
  // set.
  const Case cases[] = {
      {5, 0, 4, true, 50, 0}, {5, 1, 1, true, 51, 0}, {5, 1, 2, true, 51, 1},
      {5, 2, 1, true, 52, 0}, {5, 2, 2, true, 52, 1}, {6, 0, 1, true, 60, 0},
      {6, 0, 2, true, 60, 1}, {6, 1, 0, true, 61, 1}, {6, 2, 0, true, 62, 1},
      {6, 3, 0, true, 63, 0}, {6, 2, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    FakeProbe probe;
    // The probe is fresh for each case, so no record carries over from an earlier one.
    probe.versionWorks = c.queryWorks;
    probe.version = {c.major, c.minor, static_cast<std::uint16_t>(c.servicePack), 1, 0x100};
    CWindowsVersion version;
    version.Fill(probe);
    EXPECT_EQ(version.versionCode, c.code);
    SystemCheckResults checks = RunSystemChecks(probe, version);
    // A failing case names its version as major.minor and service pack.
    EXPECT_EQ(checks.table.at("OS"), c.os) << c.major << "." << c.minor << " SP" << c.servicePack;
  }
}

TEST(WindowsVersionTest, PrerequisitesCarryTheirNotPresentCodes) {
  FakeProbe probe;
  CWindowsVersion version;
  // A default FakeProbe reports a supported version and a 64-bit system, as the expectations
  // require.
  version.Fill(probe);
  SystemCheckResults on64 = RunSystemChecks(probe, version);
  EXPECT_TRUE(on64.is64Bit);
  EXPECT_EQ(on64.table, (CheckTable{{"OS", 1}, {"MSI", 5}, {"NET", 6}, {"VC", 6}, {"VC64", 6}}));
  // Only the 64-bit flag changes, and VC64 falls back to 1.
  probe.is64 = false;
  EXPECT_EQ(RunSystemChecks(probe, version).table.at("VC64"), 1);
}

TEST(WindowsVersionTest, ThisSystemReportsTheLastVersionCodeAndIsSupported) {
  CWindowsVersion version;
  // The real probe must report code 62, service pack 0 and product type 1.
  version.Fill(platform::SystemProbe::Default());
  EXPECT_EQ(version.versionCode, 62);
  EXPECT_EQ(version.servicePack, 0);
  EXPECT_EQ(version.productType, 1);
  EXPECT_TRUE(IsSupportedVersion(version));
}

TEST(WindowsVersionTest, LocaleLanguageComesFromTheRegionalFormat) {
  platform::testing::ScopedEnv env;
  // LC_ALL is removed and LC_MESSAGES and LANG name other languages, so each case shows that the
  // identifier follows LC_TIME.
  env.Set("LC_ALL", std::nullopt).Set("LC_MESSAGES", "fr_FR.UTF-8").Set("LANG", "de_DE.UTF-8");
  const std::pair<const char*, int> cases[] = {
      {"de_AT.UTF-8", 3079}, {"de_DE@euro", 1031}, {"sv_SE.UTF-8", 1053}, {"en_GB.UTF-8", 2057}};
  for (auto [locale, id] : cases) {
    // de_DE@euro shows that the modifier is ignored, and en_GB gives 2057, not the 1033 default.
    env.Set("LC_TIME", locale);
    EXPECT_EQ(LocaleLanguageId(platform::SystemProbe::Default()), id) << locale;
  }
}

}  // namespace
}  // namespace setup
