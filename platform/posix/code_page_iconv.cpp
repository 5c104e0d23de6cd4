#include <iconv.h>

#include <array>
#include <cerrno>
#include <unordered_map>

#include "platform/code_page.h"
#include "runtime/app_error.h"

namespace platform {

namespace {

// A single-byte code page as two tables, built once from iconv so that conversion goes code
// point by code point: plain iconv stops at the first unmappable character, and //TRANSLIT
// depends on the locale and writes several characters for one.
struct SingleByteTable {
  std::array<char32_t, 256> toUnicode{};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

SingleByteTable BuildTable(const char* iconvName) {
  iconv_t cd = iconv_open("UTF-32LE", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw runtime::AppError(runtime::kErrInvalidCall,
                            std::string("Der Zeichensatz ") + iconvName + " ist nicht verfügbar.");
  SingleByteTable table;
  for (int b = 255; b >= 0; --b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t cp = static_cast<char32_t>(b);  // no character: the C1 control of that number
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
        sizeof out - outLeft == 4)
      cp = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    table.toUnicode[static_cast<size_t>(b)] = cp;
    table.fromUnicode[cp] = static_cast<unsigned char>(b);  // lowest byte wins on duplicates
  }
  iconv_close(cd);
  return table;
}

const SingleByteTable& TableFor(int codePage) {
  if (codePage == kOemCodePage) {
    static const SingleByteTable cp850 = BuildTable("CP850");
    return cp850;
  }
  if (codePage == kAnsiCodePage) {
    static const SingleByteTable cp1252 = BuildTable("CP1252");
    return cp1252;
  }
  throw runtime::AppError(runtime::kErrInvalidCall,
                          "Die Codepage " + std::to_string(codePage) + " wird nicht unterstützt.");
}

}  // namespace

Utf8Step DecodeUtf8(std::string_view text, std::size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t cp = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1Fu; minimum = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0Fu; minimum = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07u; minimum = 0x10000; }
  else return {};
  if (pos + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

void AppendUtf8(std::string& out, char32_t cp) {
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
  for (size_t i = 0; i < text.size();) {
    Utf8Step step = DecodeUtf8(text, i);
    if (step.length == 0) return false;
    i += step.length;
  }
  return true;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  const SingleByteTable& table = TableFor(codePage);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) AppendUtf8(out, table.toUnicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  const SingleByteTable& table = TableFor(codePage);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Utf8Step step = DecodeUtf8(utf8, i);
    if (step.length == 0) {
      out += '?';
      ++i;
      continue;
    }
    auto it = table.fromUnicode.find(step.codePoint);
    out += it == table.fromUnicode.end() ? '?' : static_cast<char>(it->second);
    i += step.length;
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    Utf8Step step = DecodeUtf8(utf8, i);
    if (step.length == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += step.length;
    if (step.codePoint >= 0x10000) {
      char32_t v = step.codePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(step.codePoint);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace platform
