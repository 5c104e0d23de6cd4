#include "dbtools/common/string_tools.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/app_error.h"
#include "runtime/text.h"

// Choices where the callers leave the behaviour open:
// - FillPlaceholders: a placeholder for which no value is left (more placeholders than values)
//   stays in the text as it was written ("[*]", "[2:*]", "[00]", "[yyyy-mm-dd]"); a bracket that
//   is none of the placeholder forms ("[A]", "[Unbekannt]", "[p1]") is plain text. "[n:*]" does
//   not move the running position of "[*]", "[00]" and "[yyyy-mm-dd]"; those three share it.
//   Value texts: Null and Empty give an empty text, Booleans "Wahr"/"Falsch", dates the short
//   date (and the long time when there is a time of day), objects their type name; a value for
//   a zero pattern or the date pattern that is no number or date gives its plain text. The line
//   break for backslash + n is CR LF. Inserted values are never scanned for placeholders.
// - Widths and lengths count characters (UTF-8 code points), so umlauts line up in report
//   columns. PadRight never cuts a longer text.
// - TextBefore gives the whole text and TextAfter an empty text when the separator is missing.
// - GetKeyText / GetKeyNumber: keys are compared without regard to case and blanks around keys
//   and values are dropped; a value in double or single quotes may contain ";". Option 1 (what
//   all callers pass) returns the first match; option 0 compares keys with exact case.
// - AddBackslash: the path separator on this platform is "/"; the result ends in exactly one
//   "/" (several trailing ones are folded to one); an empty path stays empty, so that a file
//   name appended to it stays relative instead of landing in the root folder.
// - ShellPath: the path quoted for a POSIX command line (single quotes, an apostrophe inside as
//   '\'') unless it consists only of characters that need no quoting.

namespace StringTools {
namespace {

using runtime::Variant;
using runtime::VarType;

std::string PlainText(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::Object: return v.TypeName();
    default: return v.ToString();
  }
}

std::string ZeroPadded(const Variant& v, std::size_t digits) {
  std::int64_t n = 0;
  try {
    if (v.IsNull() || v.IsEmpty() || !v.IsNumeric()) return PlainText(v);
    n = v.ToLongLong();
  } catch (const runtime::AppError&) {
    return PlainText(v);
  }
  std::string body = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  if (body.size() < digits) body.insert(0, digits - body.size(), '0');
  return n < 0 ? "-" + body : body;
}

std::string IsoDate(const Variant& v) {
  try {
    if (v.IsNull() || v.IsEmpty()) return {};
    return runtime::FormatDate(v.ToDate().serial, "yyyy-mm-dd");
  } catch (const runtime::AppError&) {
    return PlainText(v);
  }
}

bool AllZeros(const std::string& inner) {
  if (inner.empty()) return false;
  for (char c : inner)
    if (c != '0') return false;
  return true;
}

// "[n:*]" with n a decimal number of 1 or more; returns n or 0.
std::size_t NumberedIndex(const std::string& inner) {
  if (inner.size() < 3 || inner.compare(inner.size() - 2, 2, ":*") != 0) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < inner.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(inner[i]))) return 0;
    n = n * 10 + static_cast<std::size_t>(inner[i] - '0');
    if (n > 100000) return 0;
  }
  return n;
}

bool Equal(const std::string& a, const std::string& b, int compare) {
  return compare == TextCompare ? runtime::EqualsIgnoreCase(a, b) : a == b;
}

std::size_t Find(const std::string& text, const std::string& part, int compare) {
  return compare == TextCompare ? runtime::FindIgnoreCase(text, part) : text.find(part);
}

// Looks `key` up in "k1=v1;k2=v2"; true when found.
bool LookupKey(const std::string& pairs, const std::string& key, int option, std::string& value) {
  const std::string wanted = runtime::Trim(key, runtime::kBlanks);
  std::size_t i = 0;
  while (i <= pairs.size()) {
    // One entry up to the next ";" outside quotes.
    std::string entry;
    char quote = 0;
    for (; i < pairs.size(); ++i) {
      char c = pairs[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ';') {
        break;
      }
      entry += c;
    }
    ++i;  // past ";"
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string k = runtime::Trim(entry.substr(0, eq), runtime::kBlanks);
    if (!(option == 0 ? k == wanted : runtime::EqualsIgnoreCase(k, wanted))) continue;
    std::string v = runtime::Trim(entry.substr(eq + 1), runtime::kBlanks);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    value = v;
    return true;
  }
  return false;
}

}  // namespace

std::string FillPlaceholders(const std::string& templ, const std::vector<Variant>& values) {
  std::string out;
  out.reserve(templ.size() + 16 * values.size());
  std::size_t next = 0;  // running position of "[*]", "[00]" and "[yyyy-mm-dd]"
  std::size_t i = 0;
  while (i < templ.size()) {
    char c = templ[i];
    if (c == '\\' && i + 1 < templ.size() && templ[i + 1] == 'n') {
      out += "\r\n";
      i += 2;
      continue;
    }
    if (c == '[') {
      auto close = templ.find(']', i + 1);
      if (close != std::string::npos) {
        const std::string inner = templ.substr(i + 1, close - i - 1);
        const std::string whole = templ.substr(i, close - i + 1);
        bool handled = true;
        if (inner == "*") {
          out += next < values.size() ? PlainText(values[next]) : whole;
          ++next;
        } else if (AllZeros(inner)) {
          out += next < values.size() ? ZeroPadded(values[next], inner.size()) : whole;
          ++next;
        } else if (inner == "yyyy-mm-dd") {
          out += next < values.size() ? IsoDate(values[next]) : whole;
          ++next;
        } else if (std::size_t n = NumberedIndex(inner); n > 0) {
          out += n <= values.size() ? PlainText(values[n - 1]) : whole;
        } else {
          handled = false;
        }
        if (handled) {
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

bool Contains(const std::string& text, const std::string& part, int compare) {
  return Find(text, part, compare) != std::string::npos;
}

std::string AddBackslash(const std::string& folder) {
  if (folder.empty()) return folder;
  std::size_t end = folder.size();
  while (end > 0 && folder[end - 1] == '/') --end;
  return folder.substr(0, end) + "/";
}

std::string AddTrailing(const std::string& text, const std::string& tail) {
  if (tail.empty()) return text;
  if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    return text;
  return text + tail;
}

std::string GetKeyText(const std::string& pairs, const std::string& key,
                       const std::string& defaultText, int option) {
  std::string value;
  return LookupKey(pairs, key, option, value) ? value : defaultText;
}

std::int32_t GetKeyNumber(const std::string& pairs, const std::string& key,
                          std::int32_t defaultNumber) {
  std::string value;
  if (!LookupKey(pairs, key, 1, value)) return defaultNumber;
  double d = 0;
  if (!runtime::ParseNumber(value, d) || !std::isfinite(d)) return defaultNumber;
  d = runtime::RoundHalfEven(d);
  if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
    return defaultNumber;
  return static_cast<std::int32_t>(d);
}

Variant NzValue(const Variant& value, const Variant& defaultValue) {
  return value.IsNull() || value.IsEmpty() ? defaultValue : value;
}

std::string NzText(const Variant& value, const std::string& defaultText) {
  return value.IsNull() || value.IsEmpty() ? defaultText : PlainText(value);
}

std::string TextBefore(const std::string& text, const std::string& separator, int option) {
  auto pos = separator.empty() ? std::string::npos : Find(text, separator, option);
  return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string TextAfter(const std::string& text, const std::string& separator, int option) {
  auto pos = separator.empty() ? std::string::npos : Find(text, separator, option);
  return pos == std::string::npos ? std::string() : text.substr(pos + separator.size());
}

bool InList(const std::string& text, const std::string& list, const std::string& separator,
            int compare) {
  if (separator.empty())
    return Equal(runtime::Trim(text, runtime::kBlanks), runtime::Trim(list, runtime::kBlanks),
                 compare);
  const std::string wanted = runtime::Trim(text, runtime::kBlanks);
  std::size_t start = 0;
  while (true) {
    auto pos = list.find(separator, start);
    if (Equal(runtime::Trim(
                  list.substr(start, pos == std::string::npos ? std::string::npos : pos - start),
                  runtime::kBlanks),
              wanted, compare))
      return true;
    if (pos == std::string::npos) return false;
    start = pos + separator.size();
  }
}

std::string PadRight(const std::string& text, std::size_t width) {
  std::size_t n = runtime::CodePointCount(text);
  return n >= width ? text : text + std::string(width - n, ' ');
}

std::string SqlText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string ShellPath(const std::string& path, int option) {
  (void)option;
  auto plain = [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' ||
           c == ':' || c == ',' || c == '@' || c == '%' || c == '=' || c >= 0x80;
  };
  bool needsQuotes = path.empty();
  for (unsigned char c : path)
    if (!plain(c)) needsQuotes = true;
  if (!needsQuotes) return path;
  std::string out = "'";
  for (char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace StringTools
