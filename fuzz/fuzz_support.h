#pragma once
// Helpers shared by the fuzz targets: turning the fuzzer's bytes into argument lists and into
// files for the parsers that read a path.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes split at every NUL (or, when `separator` is given, at that character), at most
// `maxParts` parts; the last part keeps the rest. A command line in the seed files is its words
// with a NUL after each.
inline std::vector<std::string> Split(std::string_view bytes, char separator = '\0',
                                      std::size_t maxParts = 16) {
  std::vector<std::string> parts;
  while (!bytes.empty()) {
    const std::size_t end =
        parts.size() + 1 == maxParts ? std::string_view::npos : bytes.find(separator);
    if (end == std::string_view::npos) {
      parts.emplace_back(bytes);
      break;
    }
    parts.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return parts;
}

// A file of this process under the temporary folder, rewritten with `bytes` on each call.
inline const std::string& WriteTempFile(std::string_view tag, std::string_view bytes) {
  static std::string path;
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kalivo_fuzz_" +
           std::string(tag) + "_" + std::to_string(getpid());
    std::atexit([] { unlink(path.c_str()); });
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzz
