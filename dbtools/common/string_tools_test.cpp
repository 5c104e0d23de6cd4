/*
 * Tests StringTools with templates, connection strings, paths and lists of the kinds the database
 * tools use. Each case is an input next to the exact text it must give.
 */
#include "dbtools/common/string_tools.h"

#include <gtest/gtest.h>

#include "runtime/day_number.h"

namespace {

using runtime::Variant;
using namespace StringTools;

// Dates, whether passed as numbers or as date variants, are built from the day number of a
// calendar date.
double Day(int y, int m, int d) { return runtime::DayNumberFromDate(y, m, d); }

// The name is streamed into the failure output, so a failing case names itself.
struct FillCase {
  const char* name;
  std::string templ;
  std::vector<Variant> values;
  std::string expected;
};

// "[n:*]" takes value n and leaves the running position of "[*]", "[00]" and "[yyyy-mm-dd]" where
// it is. In the case "missing value keeps placeholder", "a" fills the first "[*]" and moves the
// position to 1. With one value there is nothing left, so the second "[*]", "[2:*]" and "[00]" all
// stay as written.
TEST(FillPlaceholders, TemplatesOfTheTools) {
  // Worked numbers: in "[000]", -7 gives "-007", because the size is padded to three digits before
  // the sign is added. 123 in "[00]" stays "123", because padding never cuts a number. 0.4375 of a
  // day is 10.5 hours, so that date prints with 10:30:00. In the ISO date case, "[yyyy-mm-dd]"
  // takes the second value and moves the position on, so "W" goes to status.
  const FillCase cases[] = {
      {"sequential", "tname LIKE '[*]'", {"termine"}, "tname LIKE 'termine'"},
      {"numbered, repeated",
       "DELETE FROM termine WHERE (leistungsnr<90000 OR leistungsnr=500000) AND (von<[1:*] OR "
       "bis<[1:*] OR von>[2:*] OR bis>[2:*])",
       {std::int32_t{480}, std::int32_t{1200}},
       "DELETE FROM termine WHERE (leistungsnr<90000 OR leistungsnr=500000) AND (von<480 OR "
       "bis<480 OR von>1200 OR bis>1200)"},
      {"row number",
       "[00]. [*]",
       {std::int32_t{7}, "Allgemeiner Kurzreport"},
       "07. Allgemeiner Kurzreport"},
      {"row number wider than pattern", "[00]. [*]", {std::int32_t{123}, "x"}, "123. x"},
      {"zero patterns of different widths",
       "Chain broken:  Nr [0000000] <== Nr [000000] ==> Nr. [0000000] (Missing predecessor)",
       {std::int32_t{12}, std::int32_t{345}, std::int32_t{6789}},
       "Chain broken:  Nr 0000012 <== Nr 000345 ==> Nr. 0006789 (Missing predecessor)"},
      {"negative in zero pattern", "[000]", {std::int32_t{-7}}, "-007"},
      {"iso date between sequential values",
       "nr=[*] datum=[yyyy-mm-dd] status='[*]' komm='[*]' zimmer=[*] beh=[*] patient='[*] [*]'",
       {std::int32_t{5}, std::int32_t{static_cast<std::int32_t>(Day(2024, 3, 5))}, "W", "",
        std::int16_t{2}, std::int32_t{3}, "Max", "Müller"},
       "nr=5 datum=2024-03-05 status='W' komm='' zimmer=2 beh=3 patient='Max Müller'"},
      {"iso date of a date value",
       "[yyyy-mm-dd]",
       {Variant::Date(Day(1999, 12, 31) + 0.5)},
       "1999-12-31"},
      {"date in short date", "at [*]", {Variant::Date(Day(2024, 3, 15))}, "at 15.03.2024"},
      {"date and time",
       "at [*]",
       {Variant::Date(Day(2024, 3, 15) + 0.4375)},
       "at 15.03.2024 10:30:00"},
      {"numbers without separators",
       "[*]|[*]|[*]|[*]",
       {1234567.5, std::int64_t{-9876543210}, std::uint8_t{255}, true},
       "1234567.5|-9876543210|255|Wahr"},
      {"percent and apostrophe are text",
       "SELECT COUNT(*) AS cnt FROM termine WHERE LEN(patientname)=[*] AND patientname LIKE '% '",
       {std::int32_t{5}},
       "SELECT COUNT(*) AS cnt FROM termine WHERE LEN(patientname)=5 AND patientname LIKE '% '"},
      {"placeholder inside brackets of SQL",
       "SELECT MAX([*]) AS idealseed FROM [*]",
       {"nr", "termine"},
       "SELECT MAX(nr) AS idealseed FROM termine"},
      {"line breaks", "\\n\\nDie unten", {}, "\r\n\r\nDie unten"},
      {"index message",
       "clsTESTBINDER.GetTest([*]) => Index außerhalb des gültigen Bereichs, "
       "Testindexe liegen zwischen 1 und [*]",
       {std::int16_t{31}, std::int32_t{30}},
       "clsTESTBINDER.GetTest(31) => Index außerhalb des gültigen Bereichs, Testindexe liegen "
       "zwischen 1 und 30"},
      {"caption",
       "Solvik3 [*].[*].[*] - Logische Konsistenzprüfung ORV KALIVO",
       {std::int32_t{3}, std::int32_t{0}, std::int32_t{0}},
       "Solvik3 3.0.0 - Logische Konsistenzprüfung ORV KALIVO"},
      {"show report command",
       "[*] [*]",
       {"xdg-open", "'/opt/k v/REPORT.TXT'"},
       "xdg-open '/opt/k v/REPORT.TXT'"},
      {"missing value keeps placeholder",
       "[*] und [*] und [2:*] und [00]",
       {"a"},
       "a und [*] und [2:*] und [00]"},
      {"brackets that are no placeholder",
       "[A][I][Unbekannt][][0a][p1][!DB(35)]",
       {"x"},
       "[A][I][Unbekannt][][0a][p1][!DB(35)]"},
      {"values are not rescanned", "[*]-[*]", {"[*]\\n", "x"}, "[*]\\n-x"},
      {"null and empty give empty text", "<[*]><[*]>", {Variant::Null(), Variant()}, "<><>"},
      {"unclosed bracket", "a [* b", {"x"}, "a [* b"},
  };
  // FillPlaceholders is run on each case, and its name is added to the failure message.
  for (const auto& c : cases) EXPECT_EQ(FillPlaceholders(c.templ, c.values), c.expected) << c.name;
}

// TextCompare ignores case, and this includes "Ä" matched against "ä". BinaryCompare compares
// exactly.
TEST(StringTools, ContainsAndLists) {
  EXPECT_TRUE(Contains("Provider=Microsoft.Jet.OLEDB.4.0", "microsoft.jet", TextCompare));
  EXPECT_FALSE(Contains("Provider=Microsoft.Jet.OLEDB.4.0", "microsoft.jet", BinaryCompare));
  EXPECT_TRUE(Contains("Ärzte", "ärz", TextCompare));
  EXPECT_TRUE(InList("200", "129,130,200,201,202,203", ",", TextCompare));
  // InList compares whole items after trimming, so "20" is not found in a list that holds "200".
  EXPECT_FALSE(InList("20", "129,130,200,201,202,203", ",", TextCompare));
  EXPECT_TRUE(InList("ABC", "x;abc", ";", TextCompare));
  EXPECT_FALSE(InList("ABC", "x;abc", ";", BinaryCompare));
  // Without a compare argument, InList uses TextCompare.
  EXPECT_TRUE(InList("203", "129,130,200,201,202,203", ","));
}

// AddBackslash folds several trailing slashes into one and keeps an empty path empty. AddTrailing
// adds its tail only when the text does not already end with it.
TEST(StringTools, PathsAndQuoting) {
  EXPECT_EQ(AddBackslash("/opt/kalivo"), "/opt/kalivo/");
  EXPECT_EQ(AddBackslash("/opt/kalivo/"), "/opt/kalivo/");
  EXPECT_EQ(AddBackslash("/opt/kalivo///"), "/opt/kalivo/");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddTrailing("http://srv:8080", "/"), "http://srv:8080/");
  EXPECT_EQ(AddTrailing("http://srv:8080/", "/"), "http://srv:8080/");
  EXPECT_EQ(SqlText("O'Brien's"), "O''Brien''s");
  EXPECT_EQ(ShellPath("/opt/kalivo/REPORT.TXT"), "/opt/kalivo/REPORT.TXT");
  EXPECT_EQ(ShellPath("/home/a b/REPORT.TXT"), "'/home/a b/REPORT.TXT'");
  // The semicolon makes the path need quotes. Each apostrophe closes the quote, adds an escaped
  // apostrophe and opens the quote again.
  EXPECT_EQ(ShellPath("/tmp/it's;rm"), "'/tmp/it'\\''s;rm'");
}

// The quoted Data Source value holds a semicolon that does not end its entry. Blanks around keys
// and values are trimmed.
TEST(StringTools, KeyValuePairs) {
  const std::string cs =
      "Provider=Microsoft.Jet.OLEDB.4.0; Data Source = \"/var/a;b.mdb\";Timeout=30;Bad=x1";
  EXPECT_EQ(GetKeyText(cs, "provider"), "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(GetKeyText(cs, "Data Source"), "/var/a;b.mdb");
  EXPECT_EQ(GetKeyText(cs, "User ID", "none"), "none");
  EXPECT_EQ(GetKeyText(cs, "provider", "", 0), "");  // option 0 compares case
  EXPECT_EQ(GetKeyNumber(cs, "timeout"), 30);
  // "x1" does not parse as a number, so the default -1 is returned.
  EXPECT_EQ(GetKeyNumber(cs, "bad"), -1);
  EXPECT_EQ(GetKeyNumber(cs, "missing", 7), 7);
  // The number parses but lies above the int32 range, so the default -1 is returned.
  EXPECT_EQ(GetKeyNumber("n=99999999999", "n"), -1);
}

// Only Null and Empty take the default. An empty string counts as a value, so NzText keeps it.
TEST(StringTools, NullDefaultsAndParts) {
  EXPECT_EQ(NzValue(Variant::Null(), std::int32_t{0}), Variant(std::int32_t{0}));
  EXPECT_EQ(NzValue(Variant(), "x"), Variant("x"));
  EXPECT_EQ(NzValue(std::int32_t{5}, std::int32_t{0}), Variant(std::int32_t{5}));
  EXPECT_EQ(NzText(Variant::Null(), "-"), "-");
  EXPECT_EQ(NzText(std::int32_t{42}, "-"), "42");
  EXPECT_EQ(NzText("", "-"), "");
  // Both functions split at the first separator, so "a=b=c" gives "a" and "b=c".
  EXPECT_EQ(TextBefore("a=b=c", "="), "a");
  EXPECT_EQ(TextAfter("a=b=c", "="), "b=c");
  EXPECT_EQ(TextBefore("abc", "="), "abc");
  EXPECT_EQ(TextAfter("abc", "="), "");
}

// "Größe" is five characters but seven bytes, so three blanks bring it to width 8. A longer text
// is returned whole.
TEST(StringTools, PadRightCountsCharacters) {
  EXPECT_EQ(PadRight("Größe", 8), "Größe   ");
  EXPECT_EQ(PadRight("Termine", 3), "Termine");
  EXPECT_EQ(PadRight("", 2), "  ");
}

}  // namespace
