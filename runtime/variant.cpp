#include "runtime/variant.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/text.h"

namespace runtime {
namespace {

// A function-local static, created on first use. It stays a default-constructed DateFormats until
// SetDateFormats replaces it.
DateFormats& Formats() {
  static DateFormats formats;
  return formats;
}

// Merges the lambdas given to std::visit into one overload set. The deduction guide that follows
// lets Overloaded{...} deduce the lambda types.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Splits a serial into whole days and seconds of the day; the time part of a negative serial
// counts forward from midnight as in the classic date type.
void SplitSerial(double serial, std::int64_t& days, std::int64_t& seconds) {
  // A serial beyond any day number (or NaN) stays far outside the date range, so that the
  // callers' range check refuses it instead of a conversion that C++ leaves undefined.
  if (!(std::fabs(serial) < 1e15)) {
    // Either extreme fails the callers' day-range check, and a seconds value of 0 keeps the time
    // part harmless.
    days = serial < 0 ? std::numeric_limits<std::int64_t>::min()
                      : std::numeric_limits<std::int64_t>::max();
    seconds = 0;
    return;
  }
  double whole = std::trunc(serial);
  double frac = std::fabs(serial - whole);
  // The time part is rounded to whole seconds. For -1.25, whole is -1 and frac is 0.25, so seconds
  // is 21600 (06:00) on day -1.
  seconds = static_cast<std::int64_t>(std::llround(frac * 86400.0));
  days = static_cast<std::int64_t>(whole);
  // Rounding can reach a full day, as 0.9999999 gives 86400 seconds. That carries to the next day
  // away from zero, with 0 seconds.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += serial < 0 ? -1 : 1;
  }
}

// Reads "dd.mm.yyyy", "yyyy-mm-dd" and an optional "hh:mm[:ss]" into a serial.
bool ParseDate(std::string_view text, double& out) {
  std::string s = runtime::Trim(text, kWhitespace);
  int a = 0, b = 0, c = 0, h = 0, mi = 0, se = 0;
  int consumed = 0;
  int y = 0, m = 0, d = 0;
  bool haveDate = false;
  // sscanf returns 3 only when all three numbers were read, and %n then records how many
  // characters they took. On "2026-12-03" this form reads only 2026, so the ISO form is tried
  // next.
  if (std::sscanf(s.c_str(), "%d.%d.%d%n", &a, &b, &c, &consumed) == 3) {
    d = a, m = b, y = c;
    haveDate = true;
  } else if (std::sscanf(s.c_str(), "%d-%d-%d%n", &a, &b, &c, &consumed) == 3) {
    y = a, m = b, d = c;
    haveDate = true;
  }
  // Whatever follows the date must be a time; without a date, the whole text must be a time.
  std::string rest =
      haveDate
          ? runtime::Trim(std::string_view(s).substr(static_cast<size_t>(consumed)), kWhitespace)
          : s;
  bool haveTime = false;
  if (!rest.empty()) {
    int n = 0;
    // Tries hh:mm:ss first and then hh:mm with seconds at 0. "12:00" reads two values and sets n
    // to 5.
    int got = std::sscanf(rest.c_str(), "%d:%d:%d%n", &h, &mi, &se, &n);
    if (got < 3) {
      se = 0;
      got = std::sscanf(rest.c_str(), "%d:%d%n", &h, &mi, &n);
      // A text without a time, such as the plain number "1.5", is refused here and left to
      // ParseNumber in ToDate.
      if (got < 2) return false;
    }
    // Any text left after the time refuses the whole string.
    if (static_cast<size_t>(n) != rest.size()) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    haveTime = true;
  }
  // An empty text after trimming has neither a date nor a time.
  if (!haveDate && !haveTime) return false;
  double serial = 0;
  if (haveDate) {
    // Two-digit years 0..29 become 2000..2029, and 30..99 become 1930..1999.
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (!IsValidDate(y, m, d)) return false;
    serial = DayNumberFromDate(y, m, d);
  }
  double t = (h * 3600 + mi * 60 + se) / 86400.0;
  // For a negative day the time is subtracted, which matches SplitSerial: day -1 at 06:00 gives
  // -1.25.
  out = serial >= 0 ? serial + t : serial - t;
  return true;
}

std::string CurrencyText(Currency c) {
  std::int64_t v = c.scaled;
  bool neg = v < 0;
  // Negating v + 1 and adding 1 back gives the magnitude even of the lowest int64 without signed
  // overflow.
  std::uint64_t u = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
  std::string s = std::to_string(u / 10000);
  std::uint64_t frac = u % 10000;
  if (frac != 0) {
    char buf[8];
    // The fraction is below 10000, so it prints as four digits with leading zeros. -12345 gives
    // "1" and "2345", written "-1.2345"; 25000 gives "2.5" once the trailing zeros are dropped.
    std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(frac));
    std::string f(buf);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return neg ? "-" + s : s;
}

}  // namespace

void SetDateFormats(DateFormats formats) { Formats() = std::move(formats); }
const DateFormats& GetDateFormats() { return Formats(); }

// The current floating-point rounding mode decides the result, so any code that changes the mode
// changes every conversion that rounds here.
double RoundHalfEven(double value) { return std::nearbyint(value); }  // default FE_TONEAREST

bool ParseNumber(std::string_view text, double& out) {
  std::string s = runtime::Trim(text, kWhitespace);
  if (s.empty()) return false;
  // &H reads hex and &O octal. At least three characters are needed, so "&H" alone goes on to the
  // decimal reading and fails there.
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str() + 2, &end, base);
    // Any character strtoull did not consume refuses the text. &HFFFFFFFF fits 32 bits in 8 digits
    // and becomes -1, while the 9-digit &H0FFFFFFFF stays 4294967295.
    if (*end != '\0') return false;
    // Hex literals up to 8 digits are 32-bit two's complement, as in the classic runtime.
    if (v <= 0xFFFFFFFFull && s.size() - 2 <= 8)
      out = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    else
      out = static_cast<double>(v);
    return true;
  }
  // Only plain decimal notation: no "inf", "nan" or C hex floats.
  size_t i = 0;
  // The grammar is an optional sign, digits, an optional point with digits, and an optional
  // exponent. At least one digit must come before the exponent, so "." and "e5" fail while ".5"
  // and "5." pass.
  if (s[i] == '+' || s[i] == '-') ++i;
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t k = j;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    // An exponent without digits, as in "1e", refuses the text.
    if (k == j) return false;
    i = k;
  }
  // Any text left over, as in "12abc", refuses it.
  if (i != s.size()) return false;
  out = std::strtod(s.c_str(), nullptr);
  // strtod can still overflow to infinity on a huge exponent, which isfinite refuses.
  return std::isfinite(out);
}

std::string FormatNumber(double value, int significantDigits) {
  // Zero, including negative zero, prints as "0".
  if (value == 0) return "0";
  char buf[64];
  // ToString passes 15 significant digits for Double and 7 for Single. %g switches to an exponent
  // once the exponent reaches that count.
  std::snprintf(buf, sizeof buf, "%.*g", significantDigits, value);
  std::string s(buf);
  auto e = s.find('e');
  // The zero-dropping loop always keeps one digit after the sign, so E+00 ends as E+0.
  if (e != std::string::npos) {
    // "1e+20" -> "1E+20"
    s[e] = 'E';
    // drop leading zeros of the exponent: E+05 -> E+5
    size_t p = e + 2;
    while (p + 1 < s.size() && s[p] == '0') s.erase(p, 1);
  }
  return s;
}

std::string FormatDate(double serial, std::string_view format) {
  std::int64_t days = 0, secs = 0;
  // A day outside the supported day numbers raises overflow before any format is applied.
  SplitSerial(serial, days, secs);
  CivilDate d{};
  if (days >= kFirstDayNumber && days <= kLastDayNumber)
    d = DateFromDayNumber(static_cast<std::int32_t>(days));
  else
    throw AppError(kErrOverflow);
  int hh = static_cast<int>(secs / 3600), nn = static_cast<int>(secs / 60 % 60),
      ss = static_cast<int>(secs % 60);
  std::string out;
  bool lastWasHour = false;
  for (size_t i = 0; i < format.size();) {
    // Format letters ignore case, and a run of the same letter forms one field. "yyyy" is a
    // four-digit year, while "yy" and "y" give two digits; "dd" is a padded day and "d" a plain
    // one.
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t run = 1;
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == c)
      ++run;
    auto two = [&](int v) {
      char b[8];
      std::snprintf(b, sizeof b, "%02d", v);
      return std::string(b);
    };
    switch (c) {
      case 'd':
        out += run >= 2 ? two(d.day) : std::to_string(d.day);
        lastWasHour = false;
        break;
      case 'y':
        if (run >= 4) {
          out += std::to_string(d.year);
        } else {
          out += two(d.year % 100);
        }
        lastWasHour = false;
        break;
      case 'm':
        // m means minutes right after an h field, with only colons between, and the month
        // otherwise. In "hh:mm" it gives minutes; in "yyyy-mm-dd" it gives the month.
        if (lastWasHour)
          out += run >= 2 ? two(nn) : std::to_string(nn);
        else
          out += run >= 2 ? two(d.month) : std::to_string(d.month);
        lastWasHour = false;
        break;
      case 'h':
        out += run >= 2 ? two(hh) : std::to_string(hh);
        lastWasHour = true;
        break;
      case 'n':
        out += run >= 2 ? two(nn) : std::to_string(nn);
        lastWasHour = false;
        break;
      case 's':
        out += run >= 2 ? two(ss) : std::to_string(ss);
        lastWasHour = false;
        break;
      default:
        // Any other run is copied as it stands. A colon keeps the hour flag, so "h:mm" still reads
        // minutes.
        out.append(format.substr(i, run));
        if (c != ':') lastWasHour = false;
        break;
    }
    i += run;
  }
  return out;
}

VarType Variant::Type() const {
  // std::visit needs a lambda for every alternative, so a new alternative does not compile until
  // its mapping is added.
  return std::visit(
      Overloaded{
          [](const EmptyValue&) { return VarType::Empty; },
          [](const NullValue&) { return VarType::Null; }, [](bool) { return VarType::Boolean; },
          [](std::uint8_t) { return VarType::Byte; }, [](std::int16_t) { return VarType::Integer; },
          [](std::int32_t) { return VarType::Long; },
          [](std::int64_t) { return VarType::LongLong; }, [](float) { return VarType::Single; },
          [](double) { return VarType::Double; }, [](const Currency&) { return VarType::Currency; },
          [](const DateValue&) { return VarType::Date; },
          [](const std::string&) { return VarType::String; },
          [](const std::shared_ptr<Object>&) { return VarType::Object; }},
      v_);
}

std::string Variant::TypeName() const {
  switch (Type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Long: return "Long";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    // An object reports its own type name, and an empty pointer reports Nothing.
    case VarType::Object: {
      const auto& o = std::get<std::shared_ptr<Object>>(v_);
      return o ? o->TypeName() : "Nothing";
    }
    case VarType::Boolean: return "Boolean";
    case VarType::Byte: return "Byte";
    case VarType::LongLong: return "LongLong";
  }
  // Reached only for a value outside the listed enumerators.
  return "Unknown";
}

bool Variant::IsNumeric() const {
  // Empty and Boolean count as numeric; Date, Null and Object do not.
  switch (Type()) {
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::LongLong: return true;
    case VarType::String: {
      double d;
      return ParseNumber(std::get<std::string>(v_), d);
    }
    default: return false;
  }
}

double Variant::ToDouble() const {
  // Boolean True is -1, Currency is divided by its scale of 10000, and a Date gives its serial.
  // Null raises invalid use of Null, and an object raises type mismatch.
  return std::visit(
      Overloaded{
          [](const EmptyValue&) -> double { return 0; },
          [](const NullValue&) -> double { throw AppError(kErrInvalidUseOfNull); },
          [](bool b) -> double { return b ? -1 : 0; }, [](std::uint8_t b) -> double { return b; },
          [](std::int16_t i) -> double { return i; }, [](std::int32_t l) -> double { return l; },
          [](std::int64_t ll) -> double { return static_cast<double>(ll); },
          [](float f) -> double { return f; }, [](double d) -> double { return d; },
          [](const Currency& c) -> double { return static_cast<double>(c.scaled) / 10000.0; },
          [](const DateValue& d) -> double { return d.serial; },
          [](const std::string& s) -> double {
            // A string is read as a number first. Failing that, the trimmed English or German
            // boolean words give -1 or 0 whatever their case, and anything else is a type
            // mismatch.
            double d;
            if (ParseNumber(s, d)) return d;
            if (EqualsIgnoreCase(runtime::Trim(s, kWhitespace), "true") ||
                EqualsIgnoreCase(runtime::Trim(s, kWhitespace), "wahr"))
              return -1;
            if (EqualsIgnoreCase(runtime::Trim(s, kWhitespace), "false") ||
                EqualsIgnoreCase(runtime::Trim(s, kWhitespace), "falsch"))
              return 0;
            throw AppError(kErrTypeMismatch);
          },
          [](const std::shared_ptr<Object>&) -> double { throw AppError(kErrTypeMismatch); }},
      v_);
}

namespace {
template <class T>
T RoundedInRange(double d) {
  // Rounds half to even before the range check. 2147483647.4 passes as 2147483647, while
  // 2147483647.5 rounds to 2147483648 and overflows. -2147483648.5 rounds to the even -2147483648
  // and fits.
  double r = RoundHalfEven(d);
  // NaN fails every comparison, so only isfinite refuses it.
  if (!std::isfinite(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    throw AppError(kErrOverflow);
  return static_cast<T>(r);
}
}  // namespace

std::int16_t Variant::ToInteger() const {
  if (auto* p = std::get_if<std::int16_t>(&v_)) return *p;
  return RoundedInRange<std::int16_t>(ToDouble());
}

std::int32_t Variant::ToLong() const {
  // Whole numbers that always fit take no detour over rounding a double (checks read millions).
  if (auto* p = std::get_if<std::int32_t>(&v_)) return *p;
  if (auto* p = std::get_if<std::int16_t>(&v_)) return *p;
  if (auto* p = std::get_if<std::uint8_t>(&v_)) return *p;
  // A 64-bit value is range-checked exactly, without a detour through double; 1 << 40 overflows.
  if (auto* p = std::get_if<std::int64_t>(&v_)) {
    if (*p < std::numeric_limits<std::int32_t>::min() ||
        *p > std::numeric_limits<std::int32_t>::max())
      throw AppError(kErrOverflow);
    return static_cast<std::int32_t>(*p);
  }
  return RoundedInRange<std::int32_t>(ToDouble());
}

std::int64_t Variant::ToLongLong() const {
  if (auto* p = std::get_if<std::int64_t>(&v_)) return *p;
  if (auto* p = std::get_if<Currency>(&v_)) {
    // exact: round the four decimals half to even
    std::int64_t q = p->scaled / 10000, r = p->scaled % 10000;
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    if (r < -5000 || (r == -5000 && (q & 1))) --q;
    return q;
  }
  double d = RoundHalfEven(ToDouble());
  // 9.2233720368547758e18 is 2 to the 63rd. The lower end can be represented and is allowed; the
  // upper end cannot and is refused.
  if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
    throw AppError(kErrOverflow);
  return static_cast<std::int64_t>(d);
}

bool Variant::ToBoolean() const {
  if (auto* p = std::get_if<bool>(&v_)) return *p;
  return ToDouble() != 0;
}

Currency Variant::ToCurrency() const {
  if (auto* p = std::get_if<Currency>(&v_)) return *p;
  // Scales to ten-thousandths before rounding, so 1.5 becomes 15000.
  double d = ToDouble() * 10000.0;
  double r = RoundHalfEven(d);
  // Magnitudes of 2 to the 63rd and above would not fit the scaled int64 and raise overflow.
  if (!std::isfinite(r) || std::fabs(r) >= 9.2233720368547758e18) throw AppError(kErrOverflow);
  return Currency{static_cast<std::int64_t>(r)};
}

DateValue Variant::ToDate() const {
  if (auto* p = std::get_if<DateValue>(&v_)) return *p;
  if (auto* s = std::get_if<std::string>(&v_)) {
    double serial;
    // A date text takes precedence over a number, so "03.12.2026 12:00" is a date, while "1.5"
    // becomes the serial 1.5.
    if (ParseDate(*s, serial)) return DateValue{serial};
    if (ParseNumber(*s, serial)) return DateValue{serial};
    throw AppError(kErrTypeMismatch);
  }
  double d = ToDouble();
  // A value that is neither a Date nor a string must lie within one day beyond either end of the
  // day-number range.
  if (d < kFirstDayNumber - 1.0 || d > kLastDayNumber + 1.0) throw AppError(kErrOverflow);
  return DateValue{d};
}

std::string Variant::ToString() const {
  return std::visit(
      Overloaded{
          [](const EmptyValue&) -> std::string { return {}; },
          [](const NullValue&) -> std::string { throw AppError(kErrInvalidUseOfNull); },
          [](bool b) -> std::string { return b ? "Wahr" : "Falsch"; },
          [](std::uint8_t b) -> std::string { return std::to_string(b); },
          [](std::int16_t i) -> std::string { return std::to_string(i); },
          [](std::int32_t l) -> std::string { return std::to_string(l); },
          [](std::int64_t ll) -> std::string { return std::to_string(ll); },
          [](float f) -> std::string { return FormatNumber(f, 7); },
          [](double d) -> std::string { return FormatNumber(d, 15); },
          [](const Currency& c) -> std::string { return CurrencyText(c); },
          [](const DateValue& d) -> std::string {
            std::int64_t days = 0, secs = 0;
            SplitSerial(d.serial, days, secs);
            const auto& f = GetDateFormats();
            // Midnight prints the date alone, and day 0 prints the time alone, so 0.75 gives
            // "18:00:00". The seconds are tested first, so serial 0 prints as a date.
            if (secs == 0) return FormatDate(d.serial, f.shortDate);
            if (days == 0) return FormatDate(d.serial, f.longTime);
            return FormatDate(d.serial, f.shortDate) + " " + FormatDate(d.serial, f.longTime);
          },
          [](const std::string& s) -> std::string { return s; },
          [](const std::shared_ptr<Object>&) -> std::string { throw AppError(kErrTypeMismatch); }},
      v_);
}

const std::shared_ptr<Object>& Variant::ToObject() const {
  // The reference points into this Variant and stays valid only while it holds the same value. An
  // empty pointer is returned as it is.
  if (auto* p = std::get_if<std::shared_ptr<Object>>(&v_)) return *p;
  throw AppError(kErrTypeMismatch);
}

}  // namespace runtime
