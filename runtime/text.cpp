/*
 * Byte-level UTF-8 helpers for trimming by a caller-given character set, case mapping of ASCII and
 * the Latin-1 letters, comparing and searching without case, strict and lenient decoding, encoding
 * and line-break normalizing. Case mapping swaps a single byte per letter, either the ASCII byte
 * or the second byte after C3, so every result keeps the byte length and byte positions of its
 * input. EqualsIgnoreCase, FindIgnoreCase and StartsWithIgnoreCase rely on that. DecodeUtf8 reads
 * through DecodeUtf8Lenient and then refuses the forms that this reading lets through.
 */
#include "runtime/text.h"

#include <algorithm>

namespace runtime {
namespace {

// U+00D7 is the multiplication sign, which has no small letter, so it is left out of the range.
constexpr bool IsLatin1Capital(char32_t cp) { return cp >= 0xC0 && cp <= 0xDE && cp != 0xD7; }

// The code point of the two bytes C3 `second`.
constexpr char32_t AfterC3(unsigned char second) { return 0xC0 + (second - 0x80u); }

// Maps the Latin-1 supplement's upper-case letters (U+00C0..U+00DE except U+00D7), encoded in
// UTF-8 as C3 80..C3 9E, to lower case (C3 A0..C3 BE) and back.
std::string MapCase(std::string_view s, bool toLower) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      // ASCII capitals and small letters lie 32 apart, so adding or subtracting 32 maps one to the
      // other.
      if (toLower && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
      if (!toLower && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80) {
        // In this block the small letter sits 0x20 above its capital and stays within C3, so C3 84
        // becomes C3 A4. For upper case the test uses the capital the byte would become, so a byte
        // below A0, or one whose capital would be U+00D7 or U+00DF, stays unchanged.
        if (toLower && IsLatin1Capital(AfterC3(d))) out[i + 1] = static_cast<char>(d + 0x20);
        if (!toLower && d >= 0xA0 && IsLatin1Capital(AfterC3(d) - 0x20))
          out[i + 1] = static_cast<char>(d - 0x20);
      }
      // Steps past the second byte of the pair whichever branch ran, so that byte is never read as
      // a lead byte.
      ++i;
    }
  }
  return out;
}

// Byte `i` of `s` for CompareIgnoreCase: ASCII capitals and the second byte of a Latin-1
// capital as the small letter. A lead byte C3 is never a continuation byte, so looking one byte
// back is enough.
unsigned char FoldedByte(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // Only 80..9E without 97 count as capitals after C3, and adding 0x20 gives the same small-letter
  // byte MapCase writes.
  if (c >= 0x80 && i > 0 && static_cast<unsigned char>(s[i - 1]) == 0xC3 &&
      IsLatin1Capital(AfterC3(c)))
    return static_cast<unsigned char>(c + 0x20);
  return c;
}

}  // namespace

std::string_view TrimView(std::string_view s, std::string_view chars) {
  const std::size_t b = s.find_first_not_of(chars);
  // Empty input, or input made only of `chars`, yields an empty view.
  if (b == std::string_view::npos) return {};
  // Since b was found, find_last_not_of finds a position too. For "  a b  ", b is 2 and the last
  // position is 4, which gives "a b".
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

std::string_view TrimEndView(std::string_view s, std::string_view chars) {
  const std::size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string ToLowerText(std::string_view s) { return MapCase(s, true); }
std::string ToUpperText(std::string_view s) { return MapCase(s, false); }

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Case mapping keeps the byte length, so texts of different sizes are refused before any
  // mapping.
  return a.size() == b.size() && ToLowerText(a) == ToLowerText(b);
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view part) {
  // Lowering keeps every byte in place, so a position in the lowered text is also a position in
  // text.
  return ToLowerText(text).find(ToLowerText(part));
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldedByte(a, i), y = FoldedByte(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first, as "ab" does before "AB ".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

char32_t ToLowerCodePoint(char32_t cp) {
  // Small letters sit 0x20 above their capitals both in ASCII and in the Latin-1 block.
  if ((cp >= 'A' && cp <= 'Z') || IsLatin1Capital(cp)) return cp + 0x20;
  return cp;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // A prefix longer than the text fails at once.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

Utf8Step DecodeUtf8Lenient(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // An ASCII byte is a whole code point.
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  // The lead byte's high bits give the length and its low bits the top bits of the code point. A
  // continuation byte, or any byte F8..FF, falls to the empty step.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07u;
  } else {
    return {};
  }
  // A sequence cut off at the end of the text yields length 0 before any byte past the end is
  // read.
  if (pos + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    // Each continuation byte must have the form 10xxxxxx, and each adds six bits.
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
  }
  return {cp, length};
}

Utf8Step DecodeUtf8(std::string_view text, std::size_t pos) {
  const Utf8Step step = DecodeUtf8Lenient(text, pos);
  // The smallest code point that needs the step's length; shorter forms are overlong.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t cp = step.codePoint;
  // The table indexed by length refuses overlong forms; the other tests refuse values past
  // U+10FFFF and UTF-16 surrogates. A failed lenient step is refused first.
  if (step.length == 0 || cp < kMinimum[step.length] || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return step;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // The code point's range sets the length: one byte below 0x80, two below 0x800, three below
  // 0x10000 and four otherwise.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = DecodeUtf8(text, i);
    if (step.length == 0) return false;
    i += step.length;
  }
  return true;
}

std::size_t CodePointCount(std::string_view text) {
  // Counts every byte that is not a continuation byte, so a stray lead byte in broken text counts
  // as a character too.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string NormalizeLineBreaks(std::string_view text, std::string_view lineBreak) {
  std::string out;
  // Reserving is only a capacity hint; the string still grows when lineBreak is longer than the
  // breaks it replaces.
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += lineBreak;
      // CR followed by LF is one break, so the LF is skipped. LF followed by CR is a break and
      // then a lone CR, which makes two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += lineBreak;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace runtime
