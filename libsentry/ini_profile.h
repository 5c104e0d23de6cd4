#pragma once
// Reading one value of an INI file the way the Windows profile functions read it: section and
// key names ignore case (ASCII), the first matching key wins, blanks around names and values
// are dropped, a value enclosed in one pair of matching quotes loses them, and lines that begin
// with blanks are ordinary lines (not continuations). Parsing is done by libinih; lines longer
// than its fixed line buffer are handed over in pieces and joined again, so values keep up to
// kMaxProfileValue characters.

#include <optional>
#include <string>
#include <string_view>

namespace libsentry {

// Longest value returned; longer values are cut (the classic 1,024-byte buffer with its NUL).
inline constexpr std::size_t kMaxProfileValue = 1023;

// The value, or std::nullopt when the file cannot be read or has no such key.
std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// The number at the start of the value (optional sign, decimal digits; "12abc" is 12), or
// `fallback` when the key is missing; a value that does not start with a number gives 0.
long ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                    long fallback);

}  // namespace libsentry
