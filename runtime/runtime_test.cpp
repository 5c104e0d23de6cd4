/*
 * Exercises the runtime's value conversions, number and date text, day-number arithmetic, the
 * German error texts, the Dictionary and case mapping, each through its public calls. ErrorOf
 * yields the AppError number a call raises, or 0, so a check can expect either a value or one
 * particular error. The date formats are shared by the whole process, so the test that changes
 * them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/dictionary.h"
#include "runtime/testing/error_of.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace runtime {
namespace {

using testing::ErrorOf;

// One row of the ToLong table: the input, the result expected when error is 0, and otherwise the
// AppError number the call must raise.
struct LongCase {
  Variant in;
  std::int32_t expected;
  int error;
};

TEST(VariantConversion, ToLongTable) {
  // The .5 rows show rounding half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Currency
  // 25000 and 35000 stand for 2.5 and 3.5 and round the same way. An 8-digit hex literal wraps to
  // a 32-bit value, so &HFFFFFFFF gives -1.
  const LongCase cases[] = {
      {Variant(2.5), 2, 0},
      {Variant(3.5), 4, 0},
      {Variant(-2.5), -2, 0},
      {Variant(-3.5), -4, 0},
      {Variant(2.4999), 2, 0},
      {Variant("  42 "), 42, 0},
      {Variant("1.5"), 2, 0},
      {Variant("&HFF"), 255, 0},
      {Variant("&HFFFFFFFF"), -1, 0},
      {Variant(true), -1, 0},
      {Variant(false), 0, 0},
      {Variant(), 0, 0},
      {Variant(std::int16_t{-7}), -7, 0},
      {Variant(2147483647.4), 2147483647, 0},
      {Variant(2147483647.5), 0, kErrOverflow},
      {Variant(-2147483648.5), static_cast<std::int32_t>(-2147483648LL), 0},
      {Variant(std::int64_t{1} << 40), 0, kErrOverflow},
      {Variant("abc"), 0, kErrTypeMismatch},
      {Variant(""), 0, kErrTypeMismatch},
      {Variant("12abc"), 0, kErrTypeMismatch},
      {Variant("inf"), 0, kErrTypeMismatch},
      {Variant::Null(), 0, kErrInvalidUseOfNull},
      {Variant(Currency{25000}), 2, 0},
      {Variant(Currency{35000}), 4, 0},
  };
  for (const auto& c : cases) {
    // The trace names only the input's type, which several rows share, so a failing row is told
    // apart by the values EXPECT_EQ prints.
    SCOPED_TRACE(c.in.TypeName());
    std::int32_t got = 0;
    // got keeps 0 when ToLong raises, and it is then not compared.
    int err = ErrorOf([&] { got = c.in.ToLong(); });
    EXPECT_EQ(err, c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(VariantConversion, IntegerRangeAndOtherKinds) {
  // 32767.0 lies inside the Integer range; one past either end raises overflow.
  EXPECT_EQ(Variant(32767.0).ToInteger(), 32767);
  EXPECT_EQ(ErrorOf([] { (void)Variant(32768).ToInteger(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { (void)Variant(-32769).ToInteger(); }), kErrOverflow);
  EXPECT_TRUE(Variant("Wahr").ToBoolean());
  EXPECT_FALSE(Variant("false").ToBoolean());
  EXPECT_TRUE(Variant(0.1).ToBoolean());
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToBoolean(); }), kErrInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToString(); }), kErrInvalidUseOfNull);
  EXPECT_EQ(Variant(1.5).ToCurrency().scaled, 15000);
  EXPECT_DOUBLE_EQ(Variant("1e3").ToDouble(), 1000.0);
}

// Number text has no grouping. Double prints up to 15 significant digits with an upper-case
// exponent, and Currency prints its four decimals without trailing zeros.
TEST(VariantText, NumbersHaveNoThousandsSeparators) {
  EXPECT_EQ(Variant(1234567).ToString(), "1234567");
  EXPECT_EQ(Variant(1234567.25).ToString(), "1234567.25");
  EXPECT_EQ(Variant(0.1).ToString(), "0.1");
  EXPECT_EQ(Variant(-0.5).ToString(), "-0.5");
  EXPECT_EQ(Variant(1e20).ToString(), "1E+20");
  EXPECT_EQ(Variant(Currency{-12345}).ToString(), "-1.2345");
  EXPECT_EQ(Variant(true).ToString(), "Wahr");
  EXPECT_EQ(Variant().ToString(), "");
}

// A Date without a time part prints the short date alone, a time on day 0 prints the time alone,
// and any other value prints both joined by a blank.
TEST(VariantText, DatesUseTheShortDateAndLongTime) {
  double d = DayNumberFromDate(2026, 12, 3);
  EXPECT_EQ(Variant::Date(d).ToString(), "03.12.2026");
  EXPECT_EQ(Variant::Date(d + 0.5).ToString(), "03.12.2026 12:00:00");
  EXPECT_EQ(Variant::Date(0.75).ToString(), "18:00:00");
  // a negative serial keeps its time counted forward from midnight
  EXPECT_EQ(Variant::Date(-1.25).ToString(), "29.12.1899 06:00:00");
  EXPECT_EQ(FormatDate(d + 0.5, "yyyy-mm-dd hh:mm:ss"), "2026-12-03 12:00:00");
  // The formats are process-wide. EXPECT does not end the test on failure, so the reset that
  // follows still runs.
  SetDateFormats({"m/d/yyyy", "h:nn:ss"});
  EXPECT_EQ(Variant::Date(d).ToString(), "12/3/2026");
  SetDateFormats({});
  // Parsing accepts the dotted and the ISO form whatever the display formats are.
  EXPECT_DOUBLE_EQ(Variant("03.12.2026 12:00").ToDate().serial, d + 0.5);
  EXPECT_DOUBLE_EQ(Variant("2026-12-03").ToDate().serial, d);
}

// Day 0 is 30.12.1899. The loop samples the whole supported range every 997 days and checks that
// each day turns into a date and back into the same number.
TEST(DayNumbers, BothEndsAndKnownDays) {
  EXPECT_EQ(DayNumberFromDate(1899, 12, 30), 0);
  EXPECT_EQ(DayNumberFromDate(1900, 1, 1), 2);
  EXPECT_EQ(DayNumberFromDate(1995, 1, 1), 34700);
  EXPECT_EQ(DayNumberFromDate(1000, 1, 1), kFirstDayNumber);
  EXPECT_EQ(DayNumberFromDate(9999, 12, 31), kLastDayNumber);
  EXPECT_EQ(DateFromDayNumber(kFirstDayNumber), (CivilDate{1000, 1, 1}));
  EXPECT_EQ(DateFromDayNumber(kLastDayNumber), (CivilDate{9999, 12, 31}));
  EXPECT_EQ(DateFromDayNumber(-1), (CivilDate{1899, 12, 29}));
  // With 1900-01-01 at 2, day 60 is 28.02.1900, so the count has no 29.02.1900.
  EXPECT_EQ(DateFromDayNumber(60), (CivilDate{1900, 2, 28}));
  // Day numbers out of range and impossible dates raise the invalid-call error.
  EXPECT_EQ(ErrorOf([] { (void)DateFromDayNumber(kLastDayNumber + 1); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { (void)DayNumberFromDate(2023, 2, 29); }), kErrInvalidCall);
  EXPECT_EQ(ErrorOf([] { (void)DayNumberFromDate(999, 12, 31); }), kErrInvalidCall);
  for (std::int32_t n = kFirstDayNumber; n <= kLastDayNumber; n += 997) {
    auto c = DateFromDayNumber(n);
    ASSERT_EQ(DayNumberFromDate(c.year, c.month, c.day), n);
  }
}

// The classic error numbers carry German descriptions.
TEST(AppErrorTexts, ClassicNumbersAreGerman) {
  EXPECT_EQ(AppError(5).description, "Ungültiger Prozeduraufruf oder ungültiges Argument");
  EXPECT_EQ(AppError(6).description, "Überlauf");
  EXPECT_EQ(AppError(9).description, "Index außerhalb des gültigen Bereichs");
  EXPECT_EQ(AppError(13).description, "Typen unverträglich");
  EXPECT_EQ(AppError(94).description, "Unzulässige Verwendung von Null");
}

// Binary mode keeps b and B apart and lists keys in the order they were added. Changing the mode
// once keys exist fails. Reading the missing key new adds it, which brings the count to 4.
TEST(DictionaryTest, OrderCaseAndErrors) {
  Dictionary d;
  d.Add("b", 2);
  d.Add("a", 1);
  d.Add("B", 3);
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "a", "B"}));
  EXPECT_EQ(ErrorOf([&] { d.Add("a", 9); }), kErrKeyExists);
  EXPECT_EQ(ErrorOf([&] { d.Remove("x"); }), kErrElementNotFound);
  EXPECT_EQ(ErrorOf([&] { d.SetCompareMode(Dictionary::CompareMode::Text); }), kErrInvalidCall);
  EXPECT_TRUE(d.Item("new").IsEmpty());
  EXPECT_EQ(d.Count(), 4u);
  Dictionary t;
  // The mode is set while the dictionary is still empty, before the first Add.
  t.SetCompareMode(Dictionary::CompareMode::Text);
  t.Add("Äpfel", 1);
  EXPECT_TRUE(t.Exists("äPFEL"));
}

// The umlauts map both ways, and ß stays as it is.
TEST(TextCase, GermanLetters) {
  EXPECT_EQ(ToLowerText("ÄÖÜ Straße"), "äöü straße");
  EXPECT_EQ(ToUpperText("müller"), "MÜLLER");
  EXPECT_NE(FindIgnoreCase("Prüfung", "ÜFUNG"), std::string::npos);
}

}  // namespace
}  // namespace runtime
