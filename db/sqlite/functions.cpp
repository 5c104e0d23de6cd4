/*
 * Implements the collation and SQL functions that RegisterFunctions puts on a SQLite connection: a
 * case-folding comparison over runtime::CompareIgnoreCase, a LIKE backed by LikeMatch, and LEN,
 * NZ, UCASE and LCASE. The callbacks read their arguments as UTF-8 through TextOf. LIKE, LEN,
 * UCASE and LCASE return SQL NULL for a NULL argument by setting no result. LikeMatch is public,
 * so code outside SQLite can match the same way.
 */
#include "db/sqlite/functions.h"

#include <sqlite3.h>

#include <string>

#include "db/sql_dialect.h"
#include "runtime/text.h"

namespace db::sqlite {
namespace {

int CollateNoCase(void*, int na, const void* a, int nb, const void* b) {
  return runtime::CompareIgnoreCase(
      std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
      std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
}

// One code point of a UTF-8 text; a byte that starts no well-formed sequence counts as a
// character of its own.
inline char32_t Decode(std::string_view s, size_t i, size_t& len) {
  const runtime::Utf8Step step = runtime::DecodeUtf8Lenient(s, i);
  if (step.length != 0) {
    len = step.length;
    return step.codePoint;
  }
  len = 1;
  return 0xDC00 + static_cast<unsigned char>(s[i]);  // kept distinct from every real character
}

// The byte count is taken after sqlite3_value_text, so it measures the UTF-8 form that call
// produced; NULL gives an empty view.
std::string_view TextOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))
           : std::string_view();
}

// SQLite calls like(pattern, text[, escape]), so argv[0] is the pattern. The escape must be
// exactly one character: 'ab' and '' raise an error.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;  // NULL result
  char32_t escape = 0;
  if (argc == 3) {
    std::string_view e = TextOf(argv[2]);
    size_t len = 0;
    if (e.empty() || (escape = Decode(e, 0, len), len != e.size())) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
  }
  std::string_view pattern = TextOf(argv[0]);
  std::string_view text = TextOf(argv[1]);
  sqlite3_result_int(ctx, LikeMatch(text, pattern, escape) ? 1 : 0);
}

// A BLOB counts bytes; anything else counts the code points of its text, so 'Müller' gives 6
// though it has 7 UTF-8 bytes, and 123 gives 3.
void LenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) return;
  if (type == SQLITE_BLOB) {
    sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    return;
  }
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(runtime::CodePointCount(TextOf(argv[0]))));
}

// NZ(x) gives x unless it is NULL, then the second argument if there is one, else the empty text.
void NzFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    sqlite3_result_value(ctx, argv[0]);
  } else if (argc == 2) {
    sqlite3_result_value(ctx, argv[1]);
  } else {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  }
}

template <bool Upper>
void CaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  std::string s =
      Upper ? runtime::ToUpperText(TextOf(argv[0])) : runtime::ToLowerText(TextOf(argv[0]));
  sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
  return runtime::CompareIgnoreCase(a, b);
}

// Greedy matching with one backtrack point: on a mismatch, the last % is retried one text
// character further on. For 'a%c' on 'abxc', 'a' matches and the % is remembered. 'c' then fails
// against 'b' and against 'x' and backtracks each time, and finally matches the fourth character.
// The remaining pattern is then empty, so the result is true.
bool LikeMatch(std::string_view t, std::string_view p, char32_t escape) {
  size_t ti = 0, pi = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      size_t pl = 0, tl = 0;
      char32_t pc = Decode(p, pi, pl);
      // An escape followed by a character matches that character literally, ignoring case. An
      // escape at the very end of the pattern falls to the cases below and is taken as an ordinary
      // character.
      if (escape != 0 && pc == escape && pi + pl < p.size()) {
        size_t ll = 0;
        char32_t lc = Decode(p, pi + pl, ll);
        char32_t tc = Decode(t, ti, tl);
        if (runtime::ToLowerCodePoint(lc) == runtime::ToLowerCodePoint(tc)) {
          pi += pl + ll;
          ti += tl;
          continue;
        }
      } else if (pc == '%') {
        starP = pi + pl;
        starT = ti;
        pi += pl;
        continue;
      } else if (pc == '_') {
        Decode(t, ti, tl);
        ti += tl;
        pi += pl;
        continue;
      } else {
        char32_t tc = Decode(t, ti, tl);
        if (runtime::ToLowerCodePoint(pc) == runtime::ToLowerCodePoint(tc)) {
          ti += tl;
          pi += pl;
          continue;
        }
      }
    }
    // Reached on a mismatch or when the pattern ran out while text remains. Without a % seen the
    // match fails; otherwise the % absorbs one more text character and matching resumes after it.
    if (starP == std::string_view::npos) return false;
    size_t tl = 0;
    Decode(t, starT, tl);
    starT += tl;
    ti = starT;
    pi = starP;
  }
  // The text is used up, so the rest of the pattern matches only if it is all %; a trailing _
  // fails.
  while (pi < p.size()) {
    size_t pl = 0;
    if (Decode(p, pi, pl) != '%') return false;
    pi += pl;
  }
  return true;
}

// Registers the collation first and stops at the first failing registration, returning its code.
// Each function is registered for an exact argument count, so like has separate entries for 2 and
// 3 arguments. Registering like replaces the engine's own LIKE operator, so LIKE in statements
// uses LikeMatch.
int RegisterFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int rc = sqlite3_create_collation(db, sql::kNoCaseCollation, SQLITE_UTF8, nullptr, CollateNoCase);
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const Fn kFunctions[] = {
      {"like", 2, LikeFunction},
      {"like", 3, LikeFunction},
      {"len", 1, LenFunction},
      {"nz", 1, NzFunction},
      {"nz", 2, NzFunction},
      {"ucase", 1, CaseFunction<true>},
      {"lcase", 1, CaseFunction<false>},
  };
  for (const Fn& f : kFunctions) {
    if (rc != SQLITE_OK) break;
    rc = sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr,
                                    nullptr);
  }
  return rc;
}

}  // namespace db::sqlite
