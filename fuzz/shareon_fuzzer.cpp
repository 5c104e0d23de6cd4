// Shareon's arguments (words separated by NUL bytes): every command line ends with one of its
// two exit codes; the ACLs and shares are test doubles.
#include <sstream>

#include "fuzz/fake_shares.h"
#include "fuzz/fuzz_support.h"
#include "sharetools/shareon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::Split(fuzz::Bytes(data, size), '\0', 8);
  fuzz::NoFileAcl acl;
  fuzz::NoShares shares;
  std::ostringstream out, err;
  sharetools::ShareonEnv env{acl, shares, out, err};
  const int code = sharetools::RunShareon(args, env);
  if (code != sharetools::kShareonOk && code != sharetools::kShareonFailed) std::abort();
  return 0;
}
