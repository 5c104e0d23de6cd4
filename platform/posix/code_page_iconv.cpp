#include <iconv.h>

#include <array>
#include <cerrno>
#include <type_traits>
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

class IconvCodePage : public CodePage {
 public:
  std::string ToUtf8(std::string_view bytes, int codePage) override;
  std::string FromUtf8(std::string_view utf8, int codePage) override;
};

CodePage& CodePage::Default() {
  static IconvCodePage codePage;
  return codePage;
}

std::string IconvCodePage::ToUtf8(std::string_view bytes, int codePage) {
  const SingleByteTable& table = TableFor(codePage);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80)  // both code pages keep ASCII as it is
      out += c;
    else
      AppendUtf8(out, table.toUnicode[static_cast<unsigned char>(c)]);
  }
  return out;
}

std::string IconvCodePage::FromUtf8(std::string_view utf8, int codePage) {
  const SingleByteTable& table = TableFor(codePage);
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {  // both code pages keep ASCII as it is
      out += utf8[i++];
      continue;
    }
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

namespace {

// The length of the ASCII run at the start of `text`, copied to `out` unit by unit: text is
// mostly ASCII, which takes one unit in UTF-8 and UTF-16 alike.
template <typename In, typename Out>
std::size_t CopyAsciiPrefix(std::basic_string_view<In> text, std::basic_string<Out>& out) {
  out.resize(text.size());
  std::size_t n = 0;
  for (; n < text.size() && static_cast<std::make_unsigned_t<In>>(text[n]) < 0x80; ++n)
    out[n] = static_cast<Out>(text[n]);
  out.resize(n);
  return n;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (size_t i = CopyAsciiPrefix(utf8, out); i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {  // ASCII: one byte, one unit
      out += static_cast<char16_t>(utf8[i++]);
      continue;
    }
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
  for (size_t i = CopyAsciiPrefix(utf16, out); i < utf16.size(); ++i) {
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
