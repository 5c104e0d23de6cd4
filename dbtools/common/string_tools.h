#pragma once
// StringTools: the text operations the database tools rely on. One shared set of free functions.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/variant.h"

namespace StringTools {

enum Compare : int { BinaryCompare = 0, TextCompare = 1 };

// Fills "[*]", "[n:*]", "[00]"-style, "[yyyy-mm-dd]" placeholders and turns the two characters
// backslash + n into a line break. See string_tools.cpp for unmatched placeholders and missing
// values.
std::string FillPlaceholders(const std::string& templ, const std::vector<runtime::Variant>& values);
bool Contains(const std::string& text, const std::string& part, int compare = BinaryCompare);
// The folder path ending in exactly one path separator.
std::string AddBackslash(const std::string& folder);
std::string AddTrailing(const std::string& text, const std::string& tail);
std::string GetKeyText(const std::string& pairs, const std::string& key,
                       const std::string& defaultText = {}, int option = 1);
std::int32_t GetKeyNumber(const std::string& pairs, const std::string& key,
                          std::int32_t defaultNumber = -1);
runtime::Variant NzValue(const runtime::Variant& value, const runtime::Variant& defaultValue);
std::string NzText(const runtime::Variant& value, const std::string& defaultText = {});
std::string TextBefore(const std::string& text, const std::string& separator, int option = 0);
std::string TextAfter(const std::string& text, const std::string& separator, int option = 0);
bool InList(const std::string& text, const std::string& list, const std::string& separator,
            int compare = TextCompare);
std::string PadRight(const std::string& text, std::size_t width);
std::string SqlText(const std::string& text);
std::string ShellPath(const std::string& path, int option = 0);

}  // namespace StringTools
