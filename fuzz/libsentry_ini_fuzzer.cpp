// Libsentry's INI reading on any file: a value is found or not, never longer than the classic
// buffer, and the number reading agrees with the text reading about whether the key is there.
#include "fuzz/fuzz_support.h"
#include "libsentry/ini_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzz::WriteTempFile("ini", fuzz::Bytes(data, size));
  const struct {
    const char* section;
    const char* key;
  } lookups[] = {{"COM", "Anzahl"}, {"COM", "CLSID1"}, {"COM", "File1"},  {"COM", "Version1"},
                 {"a", "b"},        {"", ""},          {"Section", "Key"}};
  for (const auto& l : lookups) {
    const std::optional<std::string> text = libsentry::ReadProfileString(path, l.section, l.key);
    if (text && text->size() > libsentry::kMaxProfileValue) std::abort();
    const long number = libsentry::ReadProfileInt(path, l.section, l.key, -12345);
    if (!text && number != -12345) std::abort();
  }
  return 0;
}
