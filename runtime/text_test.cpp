/*
 * Tests the text helpers: German case mapping, trimming with each character set, prefix tests,
 * strict and lenient UTF-8 decoding, case-ignoring order and line-break normalizing.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(TextCase, GermanLetters) {
  EXPECT_EQ(ToLowerText("ÄÖÜ Straße"), "äöü straße");
  EXPECT_EQ(ToUpperText("müller"), "MÜLLER");
  EXPECT_NE(FindIgnoreCase("Prüfung", "ÜFUNG"), std::string::npos);
}

TEST(TextTrim, EachCallerChoosesItsCharacters) {
  struct Case {
    std::string_view in, chars, expected;
  };
  // Each row trims with a different set. kBlank keeps tabs, kBlanks keeps line breaks, and
  // all-blank or empty input gives an empty string.
  const Case cases[] = {
      {"  a b  ", kBlank, "a b"},    {"\t a \t", kBlank, "\t a \t"},  // the classic Trim keeps tabs
      {"\t a \t", kBlanks, "a"},     {"a\r\n", kBlanks, "a\r\n"},    {" a\r\n", kLineBlanks, "a"},
      {"\v\fa\n", kWhitespace, "a"}, {"   ", kBlanks, ""},           {"", kBlanks, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in, c.chars), c.expected) << '"' << c.in << '"';
  EXPECT_EQ(TrimEndView("Ende \r\n", kLineBlanks), "Ende");
  EXPECT_EQ(TrimEndView(" \n", kLineBlanks), "");
}

TEST(TextCase, AsciiUpperLeavesUmlautsAlone) {
  // ToUpperAscii leaves the two-byte umlaut untouched, unlike ToUpperText.
  EXPECT_EQ(ToUpperAscii("varchar(ä)"), "VARCHAR(ä)");
  EXPECT_TRUE(EqualsIgnoreCase("Ärzte", "äRZTE"));
  EXPECT_FALSE(EqualsIgnoreCase("×", "÷"));  // the multiplication sign is no letter
  EXPECT_TRUE(StartsWithIgnoreCase("Provider=Ölfeld", "provider=öl"));
  // A prefix longer than the text never matches.
  EXPECT_FALSE(StartsWithIgnoreCase("Pro", "Provider"));
  EXPECT_TRUE(StartsWith("xml_daten", "xml"));
  // StartsWith compares bytes, so case counts.
  EXPECT_FALSE(StartsWith("Xml", "xml"));
}

TEST(TextUtf8, DecodesValidAndRefusesBrokenSequences) {
  EXPECT_EQ(DecodeUtf8("ä", 0).codePoint, U'ä');
  EXPECT_EQ(DecodeUtf8("ä", 0).length, 2u);
  EXPECT_EQ(DecodeUtf8("€", 0).codePoint, U'€');
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80", 0).codePoint, 0x1F600u);
  // DecodeUtf8 refuses each of these at position 0, and each makes IsValidUtf8 false. The lenient
  // test shows which of them fail only the strict checks.
  for (std::string_view bad :
       {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"}) {
    EXPECT_EQ(DecodeUtf8(bad, 0).length, 0u) << bad.size();
    EXPECT_FALSE(IsValidUtf8(bad));
  }
  std::string round;
  for (char32_t cp : {U'A', U'ß', U'€', char32_t{0x1F600}}) AppendUtf8(round, cp);
  // The four code points take 1, 2, 3 and 4 bytes, so the 10-byte result counts 4 characters.
  EXPECT_EQ(round, "Aß€\xF0\x9F\x98\x80");
  EXPECT_EQ(CodePointCount(round), 4u);
}

TEST(TextCase, CompareIgnoreCaseOrdersBytesWithCapitalsFolded) {
  EXPECT_EQ(CompareIgnoreCase("MÜLLER", "müller"), 0);
  // Ä folds to ä, the texts agree through "rzt", and e sorts before i.
  EXPECT_EQ(CompareIgnoreCase("Ärzte", "ärztin"), -1);
  EXPECT_EQ(CompareIgnoreCase("b", "A"), 1);
  // The texts are equal as far as the shorter one goes, so the shorter one comes first.
  EXPECT_EQ(CompareIgnoreCase("ab", "AB "), -1);
  EXPECT_NE(CompareIgnoreCase("×", "÷"), 0);  // no letters
  // A byte 80..9E counts as a capital only right after the lead byte C3, also in broken text.
  EXPECT_EQ(CompareIgnoreCase("\xC3\xC3\x80", "\xC3\xC3\xA0"), 0);
  // Without a C3 before it, 80 is no capital and stays unequal to A0.
  EXPECT_NE(CompareIgnoreCase("\x80", "\xA0"), 0);
  EXPECT_EQ(ToLowerCodePoint(U'Ä'), U'ä');
  EXPECT_EQ(ToLowerCodePoint(U'Q'), U'q');
  for (char32_t same : {U'×', U'ß', U'ä', U'€', U'1'}) EXPECT_EQ(ToLowerCodePoint(same), same);
}

TEST(TextUtf8, LenientDecodingKeepsFormsTheStrictOneRefuses) {
  struct Case {
    std::string_view bytes;
    char32_t codePoint;
    std::size_t length;
  };
  // Lenient reading keeps the overlong, surrogate and too-large values that DecodeUtf8 refuses. A
  // cut-off sequence, a byte that cannot lead, or a lead byte before a non-continuation byte still
  // gives length 0.
  const Case cases[] = {
      {"\xC0\xAF", 0x2F, 2}, {"\xED\xA0\x80", 0xD800, 3}, {"\xF4\x90\x80\x80", 0x110000, 4},
      {"ä", U'ä', 2},        {"\xE2\x82", 0, 0},          {"\x80", 0, 0},
      {"\xFF", 0, 0},        {"\xC3\x41", 0, 0},  // a lead byte before a plain "A"
  };
  for (const auto& c : cases) {
    const Utf8Step step = DecodeUtf8Lenient(c.bytes, 0);
    EXPECT_EQ(step.length, c.length) << c.bytes.size();
    // Only successful steps have their code point checked.
    if (c.length != 0) {
      EXPECT_EQ(step.codePoint, c.codePoint);
    }
  }
}

TEST(TextLineBreaks, EveryFormBecomesTheOneAsked) {
  // CR LF, LF and a lone CR each become the break asked for, and a trailing LF CR counts as two
  // breaks.
  EXPECT_EQ(NormalizeLineBreaks("a\r\nb\nc\rd\n\r", "\r\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_EQ(NormalizeLineBreaks("a\r\nb\r", "\n"), "a\nb\n");
}
}  // namespace
}  // namespace runtime
