// The .reg text of hive files and imports: reading arbitrary bytes must never fail other than
// by a parse error, and whatever was read must survive writing and reading again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/reg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace platform::regtext;

  std::vector<Step> steps;
  ParseError error;
  ParseSteps(bytes, steps, error);

  Key root;
  if (!Parse(bytes, platform::RegistryRoot::HKEY_CURRENT_USER, root, error)) return 0;
  const std::string written = Serialize(root, platform::RegistryRoot::HKEY_CURRENT_USER);
  Key again;
  if (!Parse(written, platform::RegistryRoot::HKEY_CURRENT_USER, again, error)) std::abort();
  if (Serialize(again, platform::RegistryRoot::HKEY_CURRENT_USER) != written) std::abort();
  return 0;
}
