#pragma once
// What every SQLite connection of the layer gets so that statements behave as on the file
// database they were written for: the collation "NOCASE_DE" (case folded, umlauts included), a
// LIKE that ignores case the same way ("%" any text, "_" one character), and the functions
// LEN, NZ, UCASE and LCASE. Tools that write such files with plain SQLite can register the
// same on their handle.

#include <string_view>

struct sqlite3;

namespace db::sqlite {

// Returns an SQLite result code (SQLITE_OK on success).
int RegisterFunctions(sqlite3* db);

// Three-way comparison of UTF-8 texts ignoring the case of ASCII and Latin-1 letters.
int CompareNoCase(std::string_view a, std::string_view b);
// LIKE matching ignoring case; `escape` is 0 for none.
bool LikeMatch(std::string_view text, std::string_view pattern, char32_t escape = 0);

}  // namespace db::sqlite
