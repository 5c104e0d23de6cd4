#pragma once
// UTF-8 text helpers shared by all layers, the one home of trimming, case mapping, comparing
// without case, prefix tests and UTF-8 decoding. Case mapping knows the German letters, so that
// comparisons that ignore case treat "Ä" and "ä" alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// --- trimming -------------------------------------------------------------------------------

// Character sets for Trim. The classic Trim removes blanks only; reading a line of input also
// drops tabs and line breaks.
inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kLineBlanks = " \t\r\n";
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// `s` without the leading and trailing characters of `chars`.
std::string_view TrimView(std::string_view s, std::string_view chars = kBlanks);
inline std::string Trim(std::string_view s, std::string_view chars = kBlanks) {
  return std::string(TrimView(s, chars));
}
// Only the trailing characters of `chars`.
std::string_view TrimEndView(std::string_view s, std::string_view chars = kBlanks);

// --- case -----------------------------------------------------------------------------------

// Lower case of ASCII letters and of the Latin-1 letters (À-Þ, without ×), byte-exact otherwise.
std::string ToLowerText(std::string_view s);
std::string ToUpperText(std::string_view s);
// Upper case of the ASCII letters only (keywords, type names), byte-exact otherwise.
std::string ToUpperAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Byte order of the two texts with the ASCII and Latin-1 capitals as small letters: <0, 0, >0.
// A byte is taken for a Latin-1 capital when the byte before it is the lead byte C3, so the
// order is total and stable on any bytes, valid UTF-8 or not.
int CompareIgnoreCase(std::string_view a, std::string_view b);
// The small letter of an ASCII or Latin-1 capital (À-Þ, without ×); any other code point as is.
char32_t ToLowerCodePoint(char32_t codePoint);
// Position of `part` in `text` ignoring case, or npos.
std::size_t FindIgnoreCase(std::string_view text, std::string_view part);

// --- prefixes -------------------------------------------------------------------------------

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// --- UTF-8 ----------------------------------------------------------------------------------

// One step of UTF-8 decoding: the code point starting at text[pos] and its length in bytes, or
// a length of 0 when the bytes there are no valid UTF-8 (overlong, surrogate, beyond U+10FFFF,
// cut off). pos must be below text.size().
struct Utf8Step {
  char32_t codePoint = 0;
  std::size_t length = 0;
};
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos);
// The same reading of lead and continuation bytes without the checks for overlong forms,
// surrogates and the upper limit: length 0 only for a byte that cannot lead, a missing
// continuation byte or a sequence cut off at the end.
Utf8Step DecodeUtf8Lenient(std::string_view text, std::size_t pos);
void AppendUtf8(std::string& out, char32_t codePoint);
bool IsValidUtf8(std::string_view text);
// The number of characters: bytes that do not continue a UTF-8 sequence.
std::size_t CodePointCount(std::string_view text);

// --- line breaks ----------------------------------------------------------------------------

// Every line break of `text` (CR LF, a lone LF or a lone CR) as `lineBreak`.
std::string NormalizeLineBreaks(std::string_view text, std::string_view lineBreak);

}  // namespace runtime
