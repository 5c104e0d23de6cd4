// The launcher's language file with any content: it loads or stays not loaded, and every text
// of the launcher can be asked for in every language afterwards.
#include "fuzz/fuzz_support.h"
#include "setup/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = fuzz::WriteTempFile("language", fuzz::Bytes(data, size));
  setup::CLanguageFile file;
  const bool loaded = file.Load(path);
  if (loaded != file.IsLoaded()) std::abort();
  if (!loaded) return 0;
  for (int language : {1031, 1033, 1036, 1030}) {
    file.SetLanguage(language);
    for (int id : {1, 1000, 1001, 1002, 1200, 1300, 9999}) file.GetString(id);
  }
  return 0;
}
