/*
 * Checks RegistryTools::GetValue against values written into a temporary folder. The cases cover
 * short and long root names, names in another case, a number read as text, and the inputs that
 * give empty text: a missing value, a missing key, another value type and an unknown root.
 */
#include "dbtools/common/registry_tools.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace {

TEST(RegistryTools, ReadsValuesByFullPathAndGivesEmptyTextOtherwise) {
  platform::testing::TempFolder dir{"registry-tools"};
  platform::testing::ScopedEnv env;
  env.Set("KALIVO_REGISTRY_DIR", dir.String());
  const char* key = "Software\\Pelisto";
  // The same key and value name are written under HKLM and HKCU with different text, so the HKCU
  // case shows that the root in the path chooses the hive.
  ASSERT_EQ(platform::WriteString(platform::HKEY_LOCAL_MACHINE, key, "ServerName", "qm-server"), 0);
  ASSERT_EQ(platform::WriteDword(platform::HKEY_LOCAL_MACHINE, key, "ApachePort", 8080), 0);
  ASSERT_EQ(platform::WriteString(platform::HKEY_CURRENT_USER, key, "ServerName", "user-server"),
            0);
  // A binary value is neither text nor a number, so GetValue gives empty text for it.
  ASSERT_EQ(platform::WriteValue(platform::HKEY_LOCAL_MACHINE, key, "Blob",
                                 platform::RegistryValue::Binary({1, 2})),
            0);

  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"HKLM\\Software\\Pelisto\\ServerName", "qm-server"},
      {"hkey_local_machine\\SOFTWARE\\pelisto\\servername", "qm-server"},  // names ignore case
      {"HKLM\\Software\\Pelisto\\ApachePort", "8080"},                     // a number as text
      {"HKCU\\Software\\Pelisto\\ServerName", "user-server"},
      {"HKLM\\Software\\Pelisto\\Missing", ""},
      {"HKLM\\Software\\Nowhere\\ServerName", ""},
      {"HKLM\\Software\\Pelisto\\Blob", ""},  // another type
      {"HKXX\\Software\\Pelisto\\ServerName", ""},
  };
  RegistryTools tools;
  // The path is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(tools.GetValue(c.path), c.expected) << c.path;
}

}  // namespace
