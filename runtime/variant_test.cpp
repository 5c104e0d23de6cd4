/*
 * Checks the classic conversion rules of Variant (half-to-even rounding, text parsing, range
 * errors, Null errors), then the text forms of numbers, Booleans and dates, and how AssignText
 * reuses a held string. ErrorOf runs a call and gives the error number it raised, 0 when it raised
 * none, so each check compares against 0 or a kErr constant. The date formats are global state:
 * the test that changes them puts the default back with SetDateFormats({}) so later tests still
 * see the German form.
 */
#include "runtime/variant.h"

#include <gtest/gtest.h>

#include <limits>

#include "runtime/day_number.h"
#include "runtime/testing/error_of.h"

namespace runtime {
namespace {

using testing::ErrorOf;

// One row of the table: the input, the expected result and the expected error number; the result
// is checked only when the error is 0.
struct LongCase {
  Variant in;
  std::int32_t expected;
  int error;
};

TEST(VariantConversion, ToLongTable) {
  // Worked rows: 2147483647.4 rounds to 2147483647 and fits, while 2147483647.5 rounds half to
  // even to 2147483648, one past the maximum, so it overflows. -2147483648.5 rounds to the even
  // -2147483648, which still fits. Currency{25000} is 2.5 and rounds to 2, and Currency{35000} is
  // 3.5 and rounds to 4.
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
      {Variant(std::int16_t{-32768}), -32768, 0},
      {Variant(std::uint8_t{255}), 255, 0},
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
    SCOPED_TRACE(c.in.TypeName());
    std::int32_t got = 0;
    int err = ErrorOf([&] { got = c.in.ToLong(); });
    EXPECT_EQ(err, c.error);
    // When a call raises, it leaves got at 0, so got is compared only for rows that expect no
    // error.
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(VariantConversion, IntegerRangeAndOtherKinds) {
  EXPECT_EQ(Variant(32767.0).ToInteger(), 32767);
  // The int literal selects the 32-bit constructor; 32768 is one past the 16-bit maximum and
  // -32769 one below the minimum.
  EXPECT_EQ(ErrorOf([] { (void)Variant(32768).ToInteger(); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { (void)Variant(-32769).ToInteger(); }), kErrOverflow);
  // Text such as "Wahr" or "false" reads as a Boolean, and any non-zero number, even 0.1, is True.
  EXPECT_TRUE(Variant("Wahr").ToBoolean());
  EXPECT_FALSE(Variant("false").ToBoolean());
  EXPECT_TRUE(Variant(0.1).ToBoolean());
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToBoolean(); }), kErrInvalidUseOfNull);
  EXPECT_EQ(ErrorOf([] { (void)Variant::Null().ToString(); }), kErrInvalidUseOfNull);
  // Currency holds the value times 10000, so 1.5 becomes 15000.
  EXPECT_EQ(Variant(1.5).ToCurrency().scaled, 15000);
  EXPECT_DOUBLE_EQ(Variant("1e3").ToDouble(), 1000.0);
}

TEST(VariantText, NumbersHaveNoThousandsSeparators) {
  EXPECT_EQ(Variant(1234567).ToString(), "1234567");
  EXPECT_EQ(Variant(1234567.25).ToString(), "1234567.25");
  EXPECT_EQ(Variant(0.1).ToString(), "0.1");
  EXPECT_EQ(Variant(-0.5).ToString(), "-0.5");
  EXPECT_EQ(Variant(1e20).ToString(), "1E+20");
  // A scaled value of -12345 divided by 10000 is -1.2345.
  EXPECT_EQ(Variant(Currency{-12345}).ToString(), "-1.2345");
  EXPECT_EQ(Variant(true).ToString(), "Wahr");
  EXPECT_EQ(Variant().ToString(), "");
}

TEST(VariantText, DatesUseTheShortDateAndLongTime) {
  double d = DayNumberFromDate(2026, 12, 3);
  EXPECT_EQ(Variant::Date(d).ToString(), "03.12.2026");
  EXPECT_EQ(Variant::Date(d + 0.5).ToString(), "03.12.2026 12:00:00");
  // A serial with no whole days shows only the time; 0.75 of a day is 18:00.
  EXPECT_EQ(Variant::Date(0.75).ToString(), "18:00:00");
  // a negative serial keeps its time counted forward from midnight
  EXPECT_EQ(Variant::Date(-1.25).ToString(), "29.12.1899 06:00:00");
  // The first "mm" follows "yyyy-" and is the month; the second follows "hh:" and is the minutes.
  EXPECT_EQ(FormatDate(d + 0.5, "yyyy-mm-dd hh:mm:ss"), "2026-12-03 12:00:00");
  SetDateFormats({"m/d/yyyy", "h:nn:ss"});
  EXPECT_EQ(Variant::Date(d).ToString(), "12/3/2026");
  SetDateFormats({});
  // Parsing text goes the other way: "12:00" adds half a day to the serial.
  EXPECT_DOUBLE_EQ(Variant("03.12.2026 12:00").ToDate().serial, d + 0.5);
  EXPECT_DOUBLE_EQ(Variant("2026-12-03").ToDate().serial, d);
}

TEST(VariantText, DatesBeyondTheCalendarOverflow) {
  // Serials outside the calendar, including infinity and NaN, raise error 6 both in ToString and
  // in FormatDate.
  for (double serial : {-1.15864e308, 1e300, 1e18, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(ErrorOf([&] { (void)Variant::Date(serial).ToString(); }), kErrOverflow) << serial;
    EXPECT_EQ(ErrorOf([&] { (void)FormatDate(serial, "yyyy-mm-dd"); }), kErrOverflow) << serial;
  }
}

TEST(VariantText, AssignTextMakesAStringWhateverItHeld) {
  Variant v(std::int32_t{7});
  v.AssignText("Müller");
  EXPECT_EQ(v, Variant(std::string("Müller")));
  v.AssignText("Al");  // shorter text into the held string: nothing of the old one remains
  EXPECT_EQ(v.ToString(), "Al");
  EXPECT_EQ(v.Type(), VarType::String);
  // The held string is filled in place: row after row without a new allocation.
  v.AssignText("ein Text, der länger ist als jeder kurze Puffer");
  // The buffer address is taken after a long text, so the shorter text that follows must land in
  // the same buffer.
  const char* storage = std::get<std::string>(v.Raw()).data();
  v.AssignText("kürzer");
  EXPECT_EQ(std::get<std::string>(v.Raw()).data(), storage);
  EXPECT_EQ(v.ToString(), "kürzer");
  // Null holds no string, so AssignText replaces it with a new, empty String.
  v = Variant::Null();
  v.AssignText("");
  EXPECT_EQ(v, Variant(std::string()));
}
}  // namespace
}  // namespace runtime
