#pragma once
// Variant: the value model of the programs. Kinds and conversion rules follow the classic
// runtime the programs were written for: Null propagates and cannot be converted (error 94),
// conversions to whole numbers round half to even and overflow with error 6, text that is not a
// number gives error 13.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace runtime {

// Kind numbers as the classic VarType function returns them.
enum class VarType : int {
  Empty = 0,
  Null = 1,
  Integer = 2,  // 16-bit
  Long = 3,     // 32-bit
  Single = 4,
  Double = 5,
  Currency = 6,  // 64-bit fixed point, four decimals
  Date = 7,      // days since 30.12.1899, time as fraction
  String = 8,
  Object = 9,
  Boolean = 11,
  Byte = 17,
  LongLong = 20,
};

// Anything a Variant can refer to as an object (connections, recordsets, dictionaries...).
class Object {
 public:
  virtual ~Object() = default;
  // The type name the classic TypeName function gives, such as "Connection".
  virtual std::string TypeName() const = 0;
};

struct Currency {
  std::int64_t scaled = 0;  // value times 10000
  friend bool operator==(const Currency&, const Currency&) = default;
};

struct DateValue {
  double serial = 0.0;  // whole days since 30.12.1899 plus the time as a fraction
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

struct EmptyValue {
  friend bool operator==(const EmptyValue&, const EmptyValue&) = default;
};
struct NullValue {
  friend bool operator==(const NullValue&, const NullValue&) = default;
};

// Short date and long time format of the user's locale, in the classic notation
// ("dd.mm.yyyy", "hh:mm:ss"). Programs set them once at start from the system information;
// the default is the German form.
struct DateFormats {
  std::string shortDate = "dd.mm.yyyy";
  std::string longTime = "hh:mm:ss";
};
void SetDateFormats(DateFormats formats);
const DateFormats& GetDateFormats();

class Variant {
 public:
  Variant() = default;
  Variant(NullValue) : v_(NullValue{}) {}
  Variant(bool b) : v_(b) {}
  Variant(std::uint8_t b) : v_(b) {}
  Variant(std::int16_t i) : v_(i) {}
  Variant(std::int32_t l) : v_(l) {}
  Variant(std::int64_t ll) : v_(ll) {}
  Variant(float f) : v_(f) {}
  Variant(double d) : v_(d) {}
  Variant(Currency c) : v_(c) {}
  Variant(DateValue d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(std::shared_ptr<Object> o) : v_(std::move(o)) {}

  static Variant Null() { return Variant(NullValue{}); }
  static Variant Date(double serial) { return Variant(DateValue{serial}); }

  VarType Type() const;
  bool IsEmpty() const { return std::holds_alternative<EmptyValue>(v_); }
  bool IsNull() const { return std::holds_alternative<NullValue>(v_); }
  bool IsNumeric() const;  // a number kind, Boolean, or text that reads as a number
  bool IsString() const { return std::holds_alternative<std::string>(v_); }
  bool IsObject() const { return std::holds_alternative<std::shared_ptr<Object>>(v_); }

  // Conversions with the classic semantics. Null raises error 94; Empty converts to 0 / "" /
  // False; text is parsed (error 13 when it is not a number); out of range raises error 6.
  std::int16_t ToInteger() const;
  std::int32_t ToLong() const;
  std::int64_t ToLongLong() const;
  double ToDouble() const;
  bool ToBoolean() const;
  Currency ToCurrency() const;
  DateValue ToDate() const;
  // Text form: numbers without thousands separators, Booleans "Wahr"/"Falsch", dates in the
  // short date format (with the long time when there is a time part). Null raises error 94.
  std::string ToString() const;
  const std::shared_ptr<Object>& ToObject() const;  // error 13 when not an object

  // Type name as the classic TypeName function gives it ("Long", "String", "Null", ...).
  std::string TypeName() const;

  // Raw access for code that switches on Type().
  const auto& Raw() const { return v_; }

  // Makes the value the text `text`, reusing the string already held when the value is a
  // String (no allocation per row while its capacity suffices), as the data layer fills the
  // same field row after row.
  void AssignText(std::string_view text) {
    if (auto* s = std::get_if<std::string>(&v_)) {
      s->assign(text);
    } else {
      v_ = std::string(text);
    }
  }

  // Strict equality of kind and value (for tests and dictionary lookups), not the
  // classic "=" operator.
  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

 private:
  std::variant<EmptyValue, NullValue, bool, std::uint8_t, std::int16_t, std::int32_t, std::int64_t,
               float, double, Currency, DateValue, std::string, std::shared_ptr<Object>>
      v_;
};

// Rounds half to even as the classic conversions do (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);

// Parses a number as the classic conversions accept it: blanks around, sign, digits, one
// decimal point, exponent, and "&H"/"&O" prefixes. Returns false when the text is no number.
bool ParseNumber(std::string_view text, double& out);

// Formats a date serial with a classic format string. Tokens: d dd m mm yy yyyy h hh n nn s ss;
// "mm" right after an hour token means minutes. Other characters are copied.
std::string FormatDate(double serial, std::string_view format);

// A number as text without thousands separators and with the fewest digits that give the value
// back (at most 15 significant digits for Double, 7 for Single).
std::string FormatNumber(double value, int significantDigits = 15);

}  // namespace runtime
