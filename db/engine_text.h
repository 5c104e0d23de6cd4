#pragma once
// Text from the database engines. Text inside the programs is UTF-8, and so is what the engines
// hand over, except rows that Windows programs wrote in their ANSI code page: those hold
// Windows-1252 bytes, which are no valid UTF-8. Such text is read as Windows-1252, so that
// everything made from database text (reports, screens) is valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace db::detail {

// std::nullopt when `bytes` is valid UTF-8 (to be used as it is); else its reading as
// Windows-1252 in UTF-8.
std::optional<std::string> Windows1252IfNotUtf8(std::string_view bytes);

}  // namespace db::detail
