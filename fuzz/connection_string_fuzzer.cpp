// Connection strings as a caller or a settings file gives them (with the separate user name and
// password of Open): any text resolves to a target or fails with the error of the data layer.
#include <string>

#include "db/connection_string.h"
#include "fuzz/fuzz_support.h"
#include "runtime/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::Split(fuzz::Bytes(data, size), '\0', 3);
  const std::string text = parts.empty() ? std::string() : parts[0];
  const std::string user = parts.size() > 1 ? parts[1] : std::string();
  const std::string password = parts.size() > 2 ? parts[2] : std::string();

  const db::KeyValues pairs = db::ParseConnectionString(text);
  for (const auto& [key, value] : pairs) {
    if (!db::HasKey(pairs, key)) std::abort();
    db::OdbcValue(value);
  }
  try {
    db::ResolveConnection(text, user, password);
  } catch (const runtime::AppError&) {}
  // A file target's reported string names the same file again, whatever its name holds.
  if (!text.empty() &&
      db::ResolveConnection(db::FileDatabaseTarget(text).shownString).filePath != text)
    std::abort();
  return 0;
}
