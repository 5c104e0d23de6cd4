/*
 * Converts GUID text in the 8-4-4-4-12 hex form, optionally wrapped in braces, into a Guid's four
 * fields, and formats a Guid back into the braced upper-case form. Parse checks the length and
 * dash positions first, then reads each group through a private hex reader. GuidLiteral wraps
 * Parse for text written in the code and aborts the process on bad input.
 */
#include "automation/guid.h"

#include <cstdio>
#include <cstdlib>

namespace automation {
namespace {

// Reads the whole view as one unsigned hex number; an empty view or any non-hex character gives
// nullopt. Parse passes at most eight digits, so the value always fits.
std::optional<std::uint64_t> ParseHex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
  // Only a 38-character text with braces at both ends is unwrapped; any other text is checked as
  // it is, so stray braces fail below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  // 8-4-4-4-12
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return std::nullopt;
  }
  auto d1 = ParseHex(text.substr(0, 8));
  auto d2 = ParseHex(text.substr(9, 4));
  auto d3 = ParseHex(text.substr(14, 4));
  if (!d1 || !d2 || !d3) return std::nullopt;
  Guid guid;
  guid.data1 = static_cast<std::uint32_t>(*d1);
  guid.data2 = static_cast<std::uint16_t>(*d2);
  guid.data3 = static_cast<std::uint16_t>(*d3);
  // The fourth and last groups fill data4 two digits per byte: "AB0C-00104B651A7D" gives AB, 0C,
  // then 00 10 4B 65 1A 7D, leaving byte at 8.
  const std::string_view tail[] = {text.substr(19, 4), text.substr(24, 12)};
  std::size_t byte = 0;
  for (std::string_view part : tail) {
    for (std::size_t i = 0; i < part.size(); i += 2) {
      auto b = ParseHex(part.substr(i, 2));
      if (!b) return std::nullopt;
      guid.data4[byte++] = static_cast<std::uint8_t>(*b);
    }
  }
  return guid;
}

std::string Guid::ToString() const {
  // The 38 characters of the braced form plus the terminating NUL.
  char buffer[39];
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                data4[4], data4[5], data4[6], data4[7]);
  return buffer;
}

Guid GuidLiteral(std::string_view text) {
  auto guid = Guid::Parse(text);
  if (!guid) {
    std::fprintf(stderr, "automation: invalid GUID literal %.*s\n", static_cast<int>(text.size()),
                 text.data());
    std::abort();
  }
  return *guid;
}

}  // namespace automation
