/*
 * Checks, on files written to a temporary folder, that ReadProfileString and ReadProfileInt read
 * values as the Windows profile functions do, even for lines longer than the parser's line buffer.
 * VersionValue and RegisteredFileWithoutIndex are pinned down by table cases.
 */
#include "libsentry/ini_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "libsentry/ini_entry.h"
#include "platform/testing/temp_folder.h"

namespace libsentry {
namespace {

class IniProfileTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { folder_.Write("Libsentry.ini", text); }

  platform::testing::TempFolder folder_{"ini_profile_test"};
  const std::string dir_ = folder_.String();
  const std::string path_ = folder_.File("Libsentry.ini");
};

TEST_F(IniProfileTest, ReadsValuesAsTheProfileFunctionsDo) {
  // Mixes CRLF lines in [dll] with LF lines in [EXE]; the reader drops a trailing carriage return,
  // so values such as "3" carry none. The later clsid1 differs only in case from CLSID1 and must
  // lose to it.
  Write(
      "; Kommentar\r\n"
      "[dll]\r\n"
      "count = 3\r\n"
      "  CLSID1={AAA}\r\n"
      "File1=\"mit blanks.so\"\r\n"
      "clsid1={ZWEITER}\r\n"
      "Kaputt ohne Gleichheitszeichen\r\n"
      "Version1=1.a\r\n"
      "[EXE]\n"
      "CLSID1={EXE}\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"DLL", "Count", "3"},
      {"Dll", "CLSID1", "{AAA}"},  // indented line is an ordinary key; first key wins
      {"DLL", "File1", "mit blanks.so"},
      {"DLL", "Version1", "1.a"},  // a broken line before it does not stop the reading
      {"EXE", "CLSID1", "{EXE}"},
      {"EXE", "File1", std::nullopt},
      {"OCX", "Count", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProfileString(path_, c.section, c.key), c.expected) << c.section << c.key;
  }
  EXPECT_EQ(ReadProfileInt(path_, "DLL", "Count", -1), 3);
  EXPECT_EQ(ReadProfileInt(path_, "OCX", "Count", -1), -1);
  // "{AAA}" starts with no digit, so the digit loop never runs and the result is 0, not the
  // fallback.
  EXPECT_EQ(ReadProfileInt(path_, "DLL", "CLSID1", -1), 0);
  EXPECT_EQ(ReadProfileString(dir_ + "/fehlt.ini", "DLL", "Count"), std::nullopt);
}

TEST_F(IniProfileTest, LongValuesSurviveTheParsersLineBufferAndAreCutAt1023) {
  std::string longValue;
  // 1023 characters is exactly kMaxProfileValue, so File1 comes back whole, while File2, six
  // characters longer, is cut back to the same text.
  for (int i = 0; i < 1023; ++i) longValue += static_cast<char>('a' + i % 26);
  // Blanks inside the value, around where the line is handed over in pieces, must stay.
  for (std::size_t i = 150; i < 1000; i += 97) longValue[i] = ' ';
  // The tail of an over-long line that looks like a key must not become one.
  std::string trap = "Pathexp1=" + std::string(400, 'x') + " CLSID2={FALSCH}";
  Write("[DLL]\nFile1=" + longValue + "\nFile2=" + longValue + "zuviel\n" + trap + "\n");
  EXPECT_EQ(ReadProfileString(path_, "DLL", "File1"), longValue);
  EXPECT_EQ(ReadProfileString(path_, "DLL", "File2"), longValue);
  EXPECT_EQ(ReadProfileString(path_, "DLL", "CLSID2"), std::nullopt);
  // 400 x's plus the 16 characters of " CLSID2={FALSCH}": the tail stays inside Pathexp1's value,
  // which is why CLSID2 is not found.
  EXPECT_EQ(ReadProfileString(path_, "DLL", "Pathexp1")->size(), 400u + 16);
}

TEST(VersionValueTest, ReadsMajorAndMinorInHexWithTheMinorBehindThePoint) {
  struct Case {
    const char* name;
    double value;
  };
  const Case cases[] = {
      {"1.0", 1.0}, {"1.5", 1.5}, {"2.a", 2.1}, {"1.10", 1.16}, {"1.9", 1.9},    {"a.0", 10.0},
      {"1", 1.0},   {"", 0.0},    {"x.5", 0.0}, {"1,4", 1.4},   {"1.ff", 1.255}, {"0x10.1", 16.1},
  };
  for (const Case& c : cases) EXPECT_NEAR(VersionValue(c.name), c.value, 1e-9) << c.name;
  // Minors are hex: "1.10" reads as 1.16 and "1.9" as 1.9, so the longer spelling compares lower.
  EXPECT_LT(VersionValue("1.10"), VersionValue("1.9"));
}

TEST(RegisteredFileTest, DropsATrailingResourceIndex) {
  struct Case {
    const char* registered;
    const char* file;
  };
  const Case cases[] = {
      {"C:\\x\\lib.dll\\2", "C:\\x\\lib.dll"},
      {"/opt/x/lib.so/2", "/opt/x/lib.so"},
      {"/opt/x/lib.so", "/opt/x/lib.so"},
      {"/home/u/.local/lib/lib.so/3", "/home/u/.local/lib/lib.so"},
      {"/opt/ohne/punkt", "/opt/ohne/punkt"},
  };
  // Per the cases, a trailing "/2" or "\2" after the file is dropped, while a path without one
  // stays unchanged.
  for (const Case& c : cases) EXPECT_EQ(RegisteredFileWithoutIndex(c.registered), c.file);
}

}  // namespace
}  // namespace libsentry
