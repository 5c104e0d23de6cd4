// Libsentry's version names ("major.minor" in hexadecimal), as a registry key name or the INI
// file gives them: any text reads as a finite, non-negative number.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "libsentry/ini_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const double value = libsentry::VersionValue(std::string(fuzz::Bytes(data, size)));
  if (!std::isfinite(value) || value < 0) std::abort();
  return 0;
}
