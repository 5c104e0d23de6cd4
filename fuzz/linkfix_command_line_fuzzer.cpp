// Linkfix's command line: words separated by NUL bytes. Every line is parsed or refused with
// the usage error (number 5).
#include "dbtools/linkfix/command_line.h"
#include "fuzz/fuzz_support.h"
#include "runtime/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::Split(fuzz::Bytes(data, size), '\0', 24);
  try {
    linkfix::ParseCommandLine(args);
  } catch (const runtime::AppError& e) {
    if (e.number != 5) std::abort();
  }
  return 0;
}
