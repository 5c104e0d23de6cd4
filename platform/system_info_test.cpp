/*
 * Tests the mapping from locale names to Windows language ids, the order in which locale variables
 * are consulted, the conversion of strftime formats to classic notation, the German fallbacks, and
 * the facts reported about the running program and machine. Environment variables are set through
 * ScopedEnv only for the case or test that needs them.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/scoped_env.h"

namespace platform {
namespace {

TEST(SystemInfoTest, LanguageIdsOfLocales) {
  struct Case {
    const char* locale;
    int id;
  };
  // de_BE has no id of its own and falls back to German's main id 1031, while fr_CH has its own id
  // (4108). no gives the same id as nb, and C.UTF-8 counts as C.
  const Case cases[] = {
      {"de_DE.UTF-8", 1031},
      {"de_AT.UTF-8", 3079},
      {"de_CH.utf8", 2055},
      {"de_DE@euro", 1031},
      {"de_BE.UTF-8", 1031},
      {"de", 1031},
      {"fr_FR.UTF-8", 1036},
      {"fr_CH", 4108},
      {"it_IT.UTF-8", 1040},
      {"sv_SE.UTF-8", 1053},
      {"nb_NO.UTF-8", 1044},
      {"no_NO", 1044},
      {"da_DK.UTF-8", 1030},
      {"en_US.UTF-8", 1033},
      {"en_GB.UTF-8", 2057},
      {"C", 1031},
      {"C.UTF-8", 1031},
      {"POSIX", 1031},
      {"", 1031},
      {"xx_YY", 1033},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(SystemInfoTest, LanguageIdFollowsLcAllThenLcMessagesThenLang) {
  struct Case {
    std::optional<std::string> lcAll, lcMessages, lang;
    int id;
  };
  // std::nullopt stands for an unset variable. An empty value is skipped like an unset one, and
  // with all three unset the empty name counts as German.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "fr_FR.UTF-8", 1036},
      {std::nullopt, "de_AT.UTF-8", "fr_FR.UTF-8", 3079},
      {"sv_SE.UTF-8", "de_AT.UTF-8", "fr_FR.UTF-8", 1053},
      {"", "", "da_DK.UTF-8", 1030},  // empty variables do not count
      {std::nullopt, std::nullopt, std::nullopt, 1031},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    env.Set("LC_ALL", c.lcAll).Set("LC_MESSAGES", c.lcMessages).Set("LANG", c.lang);
    EXPECT_EQ(LanguageId(), c.id) << c.lang.value_or("-");
  }
}

TEST(SystemInfoTest, StrftimeFormatsInClassicNotation) {
  struct Case {
    const char* strftime;
    std::optional<std::string> classic;
  };
  // With colons the minutes come out as mm, with dots as nn. %e and %k become unpadded d and h,
  // and the O modifier is dropped. A 12-hour clock, a literal letter that is also a token (h in
  // %Hh%M), an unknown conversion and an empty format give std::nullopt.
  const Case cases[] = {
      {"%d.%m.%Y", "dd.mm.yyyy"}, {"%m/%d/%Y", "mm/dd/yyyy"},
      {"%Y-%m-%d", "yyyy-mm-dd"}, {"%d/%m/%y", "dd/mm/yy"},
      {"%e.%m.%Y", "d.mm.yyyy"},  {"%F", "yyyy-mm-dd"},
      {"%D", "mm/dd/yy"},         {"%T", "hh:mm:ss"},
      {"%H:%M:%S", "hh:mm:ss"},   {"%H.%M.%S", "hh.nn.ss"},
      {"%k:%M", "h:mm"},          {"%Oy", "yy"},
      {"%r", std::nullopt},       {"%I:%M:%S %p", std::nullopt},
      {"%Hh%M", std::nullopt},    {"%Q", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassicFromStrftime(c.strftime), c.classic) << c.strftime;
}

TEST(SystemInfoTest, GermanAndUnsetLocalesGiveTheGermanFormats) {
  for (const char* locale : {"", "C", "POSIX", "C.UTF-8", "de_DE.UTF-8", "de_AT.UTF-8",
                             "zz_ZZ.UTF-8" /* not installed */}) {
    runtime::DateFormats f = DateFormatsFromLocale(locale);
    EXPECT_EQ(f.shortDate, "dd.mm.yyyy") << locale;
    EXPECT_EQ(f.longTime, "hh:mm:ss") << locale;
  }
}

TEST(SystemInfoTest, ProgramAndMachineFacts) {
  // This holds only when the test binary is built as platform_test.
  EXPECT_EQ(ExecutableName(), "platform_test");
  EXPECT_EQ(ProgramFolder() + "/" + ExecutableName(), ProgramPath());
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_FALSE(UserName().empty());
  EXPECT_EQ(CurrentDirectory().front(), '/');
  EXPECT_EQ(WindowsFolder(), "/etc");
  // With major*100+minor, more than 300 means a kernel of at least 3.1.
  EXPECT_GT(OsCode(), 300);
  EXPECT_GT(InstalledMemoryMB(), 0);
  EXPECT_GT(FreeMemoryMB(), 0);
  EXPECT_LE(FreeMemoryMB(), InstalledMemoryMB());
  EXPECT_GE(FreeDiskMB("/"), 0);
  EXPECT_EQ(FreeDiskMB("/gibt/es/nicht"), -1);
}

TEST(SystemInfoTest, TempFolderFromTmpdir) {
  testing::ScopedEnv env;
  env.Set("TMPDIR", "/gibt/es/nicht");
  EXPECT_EQ(TempFolder(), "/tmp");
  env.Set("TMPDIR", "/usr/");
  // TMPDIR is taken because /usr is a folder, and its trailing slash is removed.
  EXPECT_EQ(TempFolder(), "/usr");
}

}  // namespace
}  // namespace platform
