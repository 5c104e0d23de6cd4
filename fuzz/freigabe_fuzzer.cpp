// Freigabe's arguments (words separated by NUL bytes): every command line ends with one of the
// documented exit codes; the shares are test doubles.
#include <sstream>

#include "fuzz/fake_shares.h"
#include "fuzz/fuzz_support.h"
#include "platform/testing/fake_dialogs.h"
#include "sharetools/freigabe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::Split(fuzz::Bytes(data, size), '\0', 8);
  platform::FakeDialogs dialogs;
  fuzz::NoShares shares;
  std::ostringstream out, err;
  sharetools::FreigabeEnv env{dialogs, shares, out, err, true};
  switch (sharetools::RunFreigabe(args, env)) {
    case sharetools::kFreigabeOk:
    case sharetools::kFreigabeMissingArgument:
    case sharetools::kFreigabePathMissing:
    case sharetools::kFreigabeShareFailed:
    case sharetools::kFreigabeUmlaut: break;
    default: std::abort();
  }
  for (const std::string& arg : args) sharetools::ContainsUmlaut(arg);
  return 0;
}
