#include "db/engine_text.h"

#include "platform/code_page.h"

namespace db::detail {

std::optional<std::string> Windows1252IfNotUtf8(std::string_view bytes) {
  // Nearly all values are plain ASCII: one pass without decoding decides for them.
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || platform::IsValidUtf8(bytes)) return std::nullopt;
  return platform::CodePageToUtf8(bytes, platform::kAnsiCodePage);
}

}  // namespace db::detail
