/*
 * Checks the code page and UTF-16 conversions against fixed cases: table conversions in both
 * directions, a round trip of every byte value, the error for an unsupported code page, and how
 * invalid input is replaced.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "runtime/app_error.h"

namespace platform {
namespace {

TEST(CodePageTest, ConversionTable) {
  struct Case {
    int codePage;
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {850, "Müller Ärztehaus Größe",
       "M\x81ller \x8erztehaus Gr\x94\xe1"
       "e"},
      {1252, "Müller Ärztehaus Größe",
       "M\xfcller \xc4rztehaus Gr\xf6\xdf"
       "e"},
      {1252, "5 €", "5 \x80"},
      {850, "5 €", "5 ?"},                // no euro sign in 850
      {850, "Ωmega 中", "?mega ?"},       // one "?" per character, whatever its length
      {1252, "\xF0\x9F\x98\x80!", "?!"},  // four-byte character
      {1252, "a\xC3(b", "a?(b"},          // invalid UTF-8: one "?" per bad byte
      {850, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes) << c.codePage << " " << c.utf8;
    // A "?" in the expected bytes means a character was replaced, which loses information, so only
    // cases without one are converted back and compared.
    if (c.bytes.find('?') == std::string::npos) {
      EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage << " " << c.utf8;
    }
  }
}

TEST(CodePageTest, EveryByteRoundTrips) {
  for (int cp : {850, 1252}) {
    std::string all;
    // Builds all 256 byte values. The round trip can only be exact if each byte maps to a distinct
    // character, including the bytes that 1252 leaves without one.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string utf8 = CodePageToUtf8(all, cp);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToCodePage(utf8, cp), all) << cp;
  }
  // The bytes without a character in 1252 stand for the C1 controls of the same number.
  EXPECT_EQ(CodePageToUtf8("\x81\x8d\x8f\x90\x9d", 1252), "\u0081\u008d\u008f\u0090\u009d");
}

TEST(CodePageTest, UnknownCodePageIsAnInvalidCall) {
  try {
    // 437 is neither of the two supported code pages, so the call must throw before FAIL() is
    // reached.
    Utf8ToCodePage("x", 437);
    FAIL();
  } catch (const runtime::AppError& e) {
    EXPECT_EQ(e.number, 5);
  }
}

TEST(CodePageTest, Utf16) {
  EXPECT_EQ(Utf8ToUtf16("Grüße €\xF0\x9F\x98\x80"), u"Grüße €\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"Grüße €\U0001F600"), "Grüße €\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\uFFFDb");
  // Each sequence breaks a UTF-8 rule, so IsValidUtf8 must reject all four.
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace platform
