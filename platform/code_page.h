#pragma once
// 8-bit Windows code pages where a peer or a file format needs them (the transfer area speaks
// the OEM code page 850; ANSI 1252 for 8-bit exports), and UTF-16 for the formats that are
// UTF-16. Text inside the programs is UTF-8.
//
// Conversions never fail on content: as Windows does, every character that the target cannot
// hold becomes one "?", and every byte of an invalid UTF-8 sequence becomes one "?" (towards a
// code page) or U+FFFD (towards UTF-16).

#include <string>
#include <string_view>

namespace platform {

inline constexpr int kOemCodePage = 850;
inline constexpr int kAnsiCodePage = 1252;

// Throws runtime::AppError 5 for a code page other than 850 and 1252, or when the system's
// iconv lacks it. In 1252 the five bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 control characters of the same number (U+0081 ...), as on Windows, so that
// they survive a round trip.
std::string CodePageToUtf8(std::string_view bytes, int codePage);
std::string Utf8ToCodePage(std::string_view utf8, int codePage);

std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
bool IsValidUtf8(std::string_view text);

// One step of UTF-8 decoding: the code point starting at text[pos] and its length in bytes, or
// a length of 0 when the bytes there are no valid UTF-8 (overlong, surrogate, beyond U+10FFFF,
// cut off). pos must be below text.size().
struct Utf8Step {
  char32_t codePoint = 0;
  std::size_t length = 0;
};
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
