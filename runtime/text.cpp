#include "runtime/text.h"

namespace runtime {
namespace {

// Maps the Latin-1 supplement's upper-case letters (U+00C0..U+00DE except U+00D7), encoded in
// UTF-8 as C3 80..C3 9E, to lower case (C3 A0..C3 BE) and back.
std::string MapCase(std::string_view s, bool toLower) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (toLower && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
      if (!toLower && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (toLower && d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      if (!toLower && d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string ToLowerText(std::string_view s) { return MapCase(s, true); }
std::string ToUpperText(std::string_view s) { return MapCase(s, false); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToLowerText(a) == ToLowerText(b);
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view part) {
  return ToLowerText(text).find(ToLowerText(part));
}

}  // namespace runtime
