// Solvik3's command line: words separated by NUL bytes. Every line is parsed or refused with
// the usage error (number 5), and what is parsed is consistent.
#include <algorithm>

#include "dbtools/solvik3/command_line.h"
#include "fuzz/fuzz_support.h"
#include "runtime/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::Split(fuzz::Bytes(data, size), '\0', 24);
  try {
    const solvik3::CommandLine line = solvik3::ParseCommandLine(args);
    std::vector<std::int32_t> only = line.only;
    std::sort(only.begin(), only.end());
    if (std::adjacent_find(only.begin(), only.end()) != only.end()) std::abort();
  } catch (const runtime::AppError& e) {
    if (e.number != 5) std::abort();
  }
  return 0;
}
