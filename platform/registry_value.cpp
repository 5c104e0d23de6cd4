/*
 * Builds and reads registry values held as a type tag plus raw little-endian bytes. The String and
 * MultiString factories turn UTF-8 into UTF-16LE code units with terminating NULs, Dword and Qword
 * write the low byte first, and Binary keeps the given bytes unchanged. Each accessor first checks
 * the type tag, and for numbers the exact byte count, and returns nullopt on a mismatch. It then
 * decodes through the reverse helper, so a value only reads back through the accessor that matches
 * its factory.
 */
#include "platform/code_page.h"
#include "platform/registry.h"

namespace platform {

namespace {

// Each code unit is written low byte first, so u'é' (0x00E9) becomes E9 00.
void AppendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
  for (char16_t c : text) {
    data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

std::u16string Utf16FromLe(const std::vector<std::uint8_t>& data) {
  std::u16string out;
  out.reserve(data.size() / 2);
  // The loop needs a full pair of bytes, so a trailing odd byte is dropped: 5 bytes give 2 code
  // units.
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    out += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  return out;
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t v = 0;
  // Walks from the last byte down so that the first byte lands lowest: {0x34, 0x12} gives 0x1234.
  // The callers check the size, which keeps more than 8 bytes from shifting the high ones out.
  for (size_t i = data.size(); i-- > 0;) v = v << 8 | data[i];
  return v;
}

}  // namespace

RegistryValue RegistryValue::String(std::string_view utf8, std::uint32_t type) {
  RegistryValue v;
  v.type = type;
  AppendUtf16Le(v.data, Utf8ToUtf16(utf8));
  // Stores the terminator in the data, so "ab" takes 6 bytes.
  AppendUtf16Le(v.data, std::u16string(1, u'\0'));
  return v;
}

RegistryValue RegistryValue::MultiString(const std::vector<std::string>& strings) {
  RegistryValue v;
  v.type = REG_MULTI_SZ;
  for (const std::string& s : strings) {
    AppendUtf16Le(v.data, Utf8ToUtf16(s));
    AppendUtf16Le(v.data, std::u16string(1, u'\0'));
  }
  // A second NUL ends the list; an empty vector yields just two zero bytes, which AsMultiString
  // reads back as an empty list.
  AppendUtf16Le(v.data, std::u16string(1, u'\0'));
  return v;
}

RegistryValue RegistryValue::Dword(std::uint32_t value) {
  RegistryValue v;
  v.type = REG_DWORD;
  // Low byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

RegistryValue RegistryValue::Qword(std::uint64_t value) {
  RegistryValue v;
  v.type = REG_QWORD;
  for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return v;
}

RegistryValue RegistryValue::Binary(std::vector<std::uint8_t> bytes, std::uint32_t type) {
  RegistryValue v;
  v.type = type;
  v.data = std::move(bytes);
  return v;
}

std::optional<std::string> RegistryValue::AsString() const {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::u16string text = Utf16FromLe(data);
  // The text ends at the first NUL; data without any NUL is returned whole.
  size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return Utf16ToUtf8(text);
}

std::optional<std::vector<std::string>> RegistryValue::AsMultiString() const {
  if (type != REG_MULTI_SZ) return std::nullopt;
  std::u16string text = Utf16FromLe(data);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nul = text.find(u'\0', start);
    if (nul == std::u16string::npos) nul = text.size();
    // Two NULs in a row mark the end of the list; data missing the final NUL still yields its last
    // string through the npos branch.
    if (nul == start) break;
    out.push_back(Utf16ToUtf8(std::u16string_view(text).substr(start, nul - start)));
    start = nul + 1;
  }
  return out;
}

std::optional<std::uint32_t> RegistryValue::AsDword() const {
  // Any other length gives nullopt rather than a partial or widened number.
  if (type != REG_DWORD || data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(LittleEndian(data));
}

std::optional<std::uint64_t> RegistryValue::AsQword() const {
  if (type != REG_QWORD || data.size() != 8) return std::nullopt;
  return LittleEndian(data);
}

}  // namespace platform
