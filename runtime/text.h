#pragma once
// UTF-8 text helpers shared by all layers: case folding that knows the German letters, so that
// comparisons that ignore case treat "Ä" and "ä" alike.

#include <string>
#include <string_view>

namespace runtime {

// Lower case of ASCII letters and of the Latin-1 letters (À-Þ, without ×), byte-exact otherwise.
std::string ToLowerText(std::string_view s);
std::string ToUpperText(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Position of `part` in `text` ignoring case, or npos.
std::size_t FindIgnoreCase(std::string_view text, std::string_view part);

}  // namespace runtime
