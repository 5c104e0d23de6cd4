#include "db/sql_dialect.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <initializer_list>

#include "db/errors.h"
#include "runtime/app_error.h"
#include "runtime/day_number.h"
#include "runtime/text.h"
#include "runtime/variant.h"

namespace db::sql {
namespace {

bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSignificant(const Token& t) {
  return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

bool IsComparison(const Token& t) {
  if (t.kind != TokenKind::Operator) return false;
  std::string_view s = t.text;
  return s == "=" || s == "==" || s == "<>" || s == "!=" || s == "<" || s == "<=" || s == ">" ||
         s == ">=";
}

// A bare or quoted name that can stand for a column (not a keyword such as NULL).
bool IsColumnName(const Token& t) {
  if (t.kind == TokenKind::QuotedName) return true;
  if (t.kind != TokenKind::Word) return false;
  static const char* const kNotColumns[] = {"NULL",   "TRUE", "FALSE", "ALL", "ANY",  "SOME",
                                            "SELECT", "NOT",  "AND",   "OR",  "CASE", "EXISTS"};
  std::string up = runtime::ToUpperAscii(t.text);
  for (const char* k : kNotColumns)
    if (up == k) return false;
  return true;
}

bool IsWord(const Token& t, std::string_view upper) {
  return t.kind == TokenKind::Word && t.text.size() == upper.size() &&
         runtime::ToUpperAscii(t.text) == upper;
}

// Significant tokens with their nesting depth: the content of a bracket pair lies one level
// deeper than the brackets themselves.
struct Sig {
  size_t index;
  int depth;
};

std::vector<Sig> Significant(const std::vector<Token>& toks) {
  std::vector<Sig> sig;
  int depth = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!IsSignificant(toks[i])) continue;
    if (toks[i].kind == TokenKind::Close) --depth;
    sig.push_back({i, depth});
    if (toks[i].kind == TokenKind::Open) ++depth;
  }
  return sig;
}

std::string FormatSerial(double serial) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, serial);
  return std::string(buf, res.ptr);
}

std::string Unquote(std::string_view name) {
  if (name.size() >= 2) {
    char open = name.front();
    char close = open == '[' ? ']' : open;
    if ((open == '"' || open == '`' || open == '[') && name.back() == close) {
      std::string out;
      std::string_view inner = name.substr(1, name.size() - 2);
      for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (open != '[' && inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close) ++i;
      }
      return out;
    }
  }
  return std::string(name);
}

bool ReadInt(std::string_view s, size_t& i, int& out, int maxDigits = 9) {
  size_t start = i;
  out = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < static_cast<size_t>(maxDigits))
    out = out * 10 + (s[i++] - '0');
  return i > start;
}

double Combine(int y, int m, int d, bool haveDate, int h, int mi, double se) {
  double day = haveDate ? runtime::DayNumberFromDate(y, m, d) : 0.0;
  double t = (h * 3600 + mi * 60 + se) / 86400.0;
  return day >= 0 ? day + t : day - t;
}

// Reads "hh:mm[:ss[.fff]]" at i up to the end of s (blanks allowed around), with an optional
// AM/PM when `ampm` is set.
bool ReadTime(std::string_view s, size_t i, bool ampm, int& h, int& mi, double& se) {
  while (i < s.size() && s[i] == ' ') ++i;
  if (!ReadInt(s, i, h, 2) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!ReadInt(s, i, mi, 2)) return false;
  se = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    int whole = 0;
    if (!ReadInt(s, i, whole, 2)) return false;
    se = whole;
    if (i < s.size() && s[i] == '.') {
      ++i;
      double scale = 0.1;
      while (i < s.size() && IsDigit(s[i])) {
        se += (s[i++] - '0') * scale;
        scale /= 10;
      }
    }
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (ampm && i + 2 <= s.size()) {
    std::string suffix = runtime::ToUpperAscii(s.substr(i, 2));
    if (suffix == "AM" || suffix == "PM") {
      if (h < 1 || h > 12) return false;
      if (suffix == "AM" && h == 12) h = 0;
      if (suffix == "PM" && h != 12) h += 12;
      i += 2;
    }
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size()) return false;
  return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && se >= 0 && se < 60;
}

}  // namespace

namespace {

// The scanners of Tokenize. Each looks at the text from `i`: when a token of its kind starts
// there it moves `i` behind that token, sets `kind` and returns true; otherwise it leaves `i`
// alone and returns false. They are tried in the order of kScanners; the last one always
// matches one character.
using Scanner = bool (*)(std::string_view s, size_t& i, TokenKind& kind);

bool ScanSpace(std::string_view s, size_t& i, TokenKind& kind) {
  if (!std::isspace(static_cast<unsigned char>(s[i]))) return false;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  kind = TokenKind::Space;
  return true;
}

// "-- to the end of the line" and "/* ... */" (an open comment runs to the end).
bool ScanComment(std::string_view s, size_t& i, TokenKind& kind) {
  if (s.substr(i, 2) == "--") {
    size_t e = s.find('\n', i);
    i = e == std::string_view::npos ? s.size() : e;
  } else if (s.substr(i, 2) == "/*") {
    size_t e = s.find("*/", i + 2);
    i = e == std::string_view::npos ? s.size() : e + 2;
  } else {
    return false;
  }
  kind = TokenKind::Comment;
  return true;
}

// 'text', "name" and `name`, a doubled quote standing for itself; an open one runs to the end.
bool ScanQuoted(std::string_view s, size_t& i, TokenKind& kind) {
  const char q = s[i];
  if (q != '\'' && q != '"' && q != '`') return false;
  size_t k = i + 1;
  while (k < s.size()) {
    if (s[k] != q) {
      ++k;
    } else if (k + 1 < s.size() && s[k + 1] == q) {
      k += 2;
    } else {
      ++k;
      break;
    }
  }
  i = k;
  kind = q == '\'' ? TokenKind::String : TokenKind::QuotedName;
  return true;
}

// [name]: no escapes inside; an open one runs to the end.
bool ScanBracketName(std::string_view s, size_t& i, TokenKind& kind) {
  if (s[i] != '[') return false;
  size_t e = s.find(']', i + 1);
  i = e == std::string_view::npos ? s.size() : e + 1;
  kind = TokenKind::QuotedName;
  return true;
}

// 12, 1.5, .5, 1e-3 and hexadecimal 0x1F.
bool ScanNumber(std::string_view s, size_t& i, TokenKind& kind) {
  const size_t n = s.size();
  if (!IsDigit(s[i]) && !(s[i] == '.' && i + 1 < n && IsDigit(s[i + 1]))) return false;
  if (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
  } else {
    while (i < n && IsDigit(s[i])) ++i;
    if (i < n && s[i] == '.') {
      ++i;
      while (i < n && IsDigit(s[i])) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
      if (j < n && IsDigit(s[j])) {
        i = j;
        while (i < n && IsDigit(s[i])) ++i;
      }
    }
  }
  kind = TokenKind::Number;
  return true;
}

bool ScanWord(std::string_view s, size_t& i, TokenKind& kind) {
  if (!IsWordStart(static_cast<unsigned char>(s[i]))) return false;
  while (i < s.size() && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
  kind = TokenKind::Word;
  return true;
}

// "?", "?3", and the named forms ":name", "@name", "$name".
bool ScanParam(std::string_view s, size_t& i, TokenKind& kind) {
  const size_t n = s.size();
  const char c = s[i];
  if (c == '?') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i;
  } else if ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
             IsWordStart(static_cast<unsigned char>(s[i + 1]))) {
    ++i;
    while (i < n && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
  } else {
    return false;
  }
  kind = TokenKind::Param;
  return true;
}

// "#...#" holding digits and only the characters of a date or time is a date literal; any
// other "#" is a character of its own.
bool ScanDate(std::string_view s, size_t& i, TokenKind& kind) {
  if (s[i] != '#') return false;
  size_t e = s.find('#', i + 1);
  bool date = e != std::string_view::npos && e > i + 1;
  bool digit = false;
  for (size_t k = i + 1; date && k < e; ++k) {
    const char d = s[k];
    if (IsDigit(d))
      digit = true;
    else if (std::string_view("/-: .AaPpMmT").find(d) == std::string_view::npos)
      date = false;
  }
  if (date && digit) {
    i = e + 1;
    kind = TokenKind::Date;
  } else {
    ++i;
    kind = TokenKind::Other;
  }
  return true;
}

// Brackets, separators and operators (two-character ones first); anything else is one
// character of kind Other.
bool ScanPunctuation(std::string_view s, size_t& i, TokenKind& kind) {
  static constexpr std::string_view kTwo[] = {"<>", "<=", ">=", "!=", "==", "||", "<<", ">>"};
  for (std::string_view op : kTwo)
    if (s.substr(i, 2) == op) {
      i += 2;
      kind = TokenKind::Operator;
      return true;
    }
  switch (s[i]) {
    case '(': kind = TokenKind::Open; break;
    case ')': kind = TokenKind::Close; break;
    case ',': kind = TokenKind::Comma; break;
    case ';': kind = TokenKind::Semicolon; break;
    case '.': kind = TokenKind::Dot; break;
    default:
      kind = std::string_view("=<>+-*/%&|~!").find(s[i]) != std::string_view::npos
                 ? TokenKind::Operator
                 : TokenKind::Other;
  }
  ++i;
  return true;
}

// Comments before operators ("--", "/*"), numbers before the dot, parameters before "$" words.
constexpr Scanner kScanners[] = {ScanSpace,  ScanComment, ScanQuoted, ScanBracketName,
                                 ScanNumber, ScanWord,    ScanParam,  ScanDate,
                                 ScanPunctuation};

}  // namespace

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t begin = i;
    TokenKind kind = TokenKind::Other;
    for (Scanner scan : kScanners)
      if (scan(s, i, kind)) break;
    out.push_back({kind, s.substr(begin, i - begin)});
  }
  return out;
}

std::string StatementVerb(std::string_view sql) {
  for (const Token& t : Tokenize(sql)) {
    if (!IsSignificant(t)) continue;
    return t.kind == TokenKind::Word ? runtime::ToUpperAscii(t.text) : std::string();
  }
  return {};
}

std::string ChangedTable(std::string_view sql) {
  std::vector<Token> toks;
  for (const Token& t : Tokenize(sql))
    if (IsSignificant(t)) toks.push_back(t);
  if (toks.empty()) return {};
  auto nameAt = [&](size_t i) -> std::string {
    if (i >= toks.size()) return {};
    const Token& t = toks[i];
    if (t.kind != TokenKind::Word && t.kind != TokenKind::QuotedName) return {};
    return Unquote(t.text);
  };
  if (IsWord(toks[0], "UPDATE")) return nameAt(1);
  if (IsWord(toks[0], "INSERT") || IsWord(toks[0], "REPLACE")) {
    for (size_t i = 1; i < toks.size(); ++i)
      if (IsWord(toks[i], "INTO")) return nameAt(i + 1);
    return {};
  }
  if (IsWord(toks[0], "DELETE")) {
    for (size_t i = 1; i < toks.size(); ++i)
      if (IsWord(toks[i], "FROM")) return nameAt(i + 1);
  }
  return {};
}

std::optional<ChangeStatement> AnalyzeChange(std::string_view sql) {
  const std::vector<Token> toks = Tokenize(sql);
  std::vector<Sig> sig = Significant(toks);
  while (!sig.empty() && toks[sig.back().index].kind == TokenKind::Semicolon) sig.pop_back();
  if (sig.empty()) return std::nullopt;
  auto tok = [&](size_t k) -> const Token& { return toks[sig[k].index]; };
  auto offset = [&](size_t k) { return static_cast<size_t>(tok(k).text.data() - sql.data()); };
  auto end = [&](size_t k) { return offset(k) + tok(k).text.size(); };
  // The text of the significant tokens first..last (inclusive).
  auto text = [&](size_t first, size_t last) {
    return std::string(sql.substr(offset(first), end(last) - offset(first)));
  };
  auto isName = [&](size_t k) {
    return k < sig.size() &&
           (tok(k).kind == TokenKind::Word || tok(k).kind == TokenKind::QuotedName);
  };
  auto findTop = [&](size_t from, std::string_view word) {
    for (size_t k = from; k < sig.size(); ++k)
      if (sig[k].depth == 0 && IsWord(tok(k), word)) return k;
    return sig.size();
  };

  ChangeStatement out;
  size_t k = 0;
  const bool update = IsWord(tok(0), "UPDATE");
  if (update) {
    k = 1;
  } else if (IsWord(tok(0), "DELETE")) {
    k = findTop(1, "FROM");
    if (k > 4) return std::nullopt;  // "DELETE", optional "*" or "t.*", "FROM"
    ++k;
  } else {
    return std::nullopt;
  }
  if (!isName(k)) return std::nullopt;
  out.table = Unquote(tok(k).text);
  const size_t sourceStart = k++;
  if (k < sig.size() && IsWord(tok(k), "AS")) ++k;
  if (isName(k) && !IsWord(tok(k), "SET") && !IsWord(tok(k), "WHERE")) ++k;
  if (k == sourceStart + 2 && IsWord(tok(sourceStart + 1), "AS")) return std::nullopt;
  out.source = text(sourceStart, k - 1);

  if (update) {
    if (k >= sig.size() || !IsWord(tok(k), "SET")) return std::nullopt;
    ++k;
    const size_t whereAt = findTop(k, "WHERE");
    size_t itemStart = k;
    for (size_t m = k; m <= whereAt; ++m) {
      const bool itemEnd = m == whereAt || (sig[m].depth == 0 && tok(m).kind == TokenKind::Comma);
      if (m < whereAt && sig[m].depth == 0 && tok(m).kind == TokenKind::Word) {
        const std::string up = runtime::ToUpperAscii(tok(m).text);
        if (up == "FROM" || up == "JOIN" || up == "RETURNING") return std::nullopt;
      }
      if (!itemEnd) continue;
      // "column = expression", the column possibly qualified.
      size_t eq = itemStart;
      while (eq < m && !(sig[eq].depth == 0 && tok(eq).text == "=")) ++eq;
      // The item is the tokens itemStart..m-1: a name, "=", at least one token of expression.
      if (eq == itemStart || eq + 1 >= m || !isName(eq - 1)) return std::nullopt;
      out.assignments.push_back({Unquote(tok(eq - 1).text), text(eq + 1, m - 1)});
      itemStart = m + 1;
    }
    if (out.assignments.empty()) return std::nullopt;
    k = whereAt;
  }
  if (k < sig.size()) {
    if (!IsWord(tok(k), "WHERE") || k + 1 >= sig.size()) return std::nullopt;
    for (size_t m = k + 1; m < sig.size(); ++m) {
      if (sig[m].depth != 0 || tok(m).kind != TokenKind::Word) continue;
      const std::string up = runtime::ToUpperAscii(tok(m).text);
      if (up == "ORDER" || up == "LIMIT" || up == "RETURNING") return std::nullopt;
    }
    out.where = text(k + 1, sig.size() - 1);
  }
  return out;
}

std::string TargetRowsSelect(const ChangeStatement& change) {
  std::string sql = "SELECT *";
  for (const ChangeStatement::Assignment& a : change.assignments) sql += ", (" + a.expression + ")";
  sql += " FROM " + change.source;
  if (!change.where.empty()) sql += " WHERE " + change.where;
  return sql;
}

bool HasTrailingStatement(std::string_view tail) {
  for (const Token& t : Tokenize(tail))
    if (IsSignificant(t) && t.kind != TokenKind::Semicolon) return true;
  return false;
}

bool ParseIsoDate(std::string_view s, double& serial) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  int y = 0, m = 0, d = 0;
  if (!ReadInt(s, i, y, 4) || i != 4 || i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!ReadInt(s, i, m, 2) || i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!ReadInt(s, i, d, 2)) return false;
  if (!runtime::IsValidDate(y, m, d)) return false;
  int h = 0, mi = 0;
  double se = 0;
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    std::string_view rest = s.substr(i);
    if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) rest.remove_suffix(1);
    if (!ReadTime(rest, 0, false, h, mi, se)) return false;
  }
  serial = Combine(y, m, d, true, h, mi, se);
  return true;
}

bool ParseDateLiteral(std::string_view s, double& serial) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (ParseIsoDate(s, serial)) return true;
  size_t i = 0;
  int a = 0, b = 0, c = 0;
  int h = 0, mi = 0;
  double se = 0;
  if (ReadInt(s, i, a, 4) && i < s.size() && s[i] == '/') {
    ++i;  // month/day/year, the order of date literals in statements
    if (!ReadInt(s, i, b, 2) || i >= s.size() || s[i] != '/') return false;
    ++i;
    size_t yStart = i;
    if (!ReadInt(s, i, c, 4)) return false;
    if (i - yStart <= 2) c += c < 30 ? 2000 : 1900;
    if (!runtime::IsValidDate(c, a, b)) return false;
    if (i < s.size() && !ReadTime(s, i, true, h, mi, se)) return false;
    serial = Combine(c, a, b, true, h, mi, se);
    return true;
  }
  if (ReadTime(s, 0, true, h, mi, se)) {
    serial = Combine(0, 0, 0, false, h, mi, se);
    return true;
  }
  return false;
}

namespace {

// A statement being rewritten: its tokens, and per token what replaces it and what follows it.
// Each rewrite is one pass over the significant tokens; Text() puts the statement together.
struct Rewrite {
  explicit Rewrite(std::string_view statement)
      : sql(statement),
        toks(Tokenize(statement)),
        sig(Significant(toks)),
        after(toks.size()),
        replace(toks.size()),
        replaced(toks.size(), false) {}

  const Token& At(size_t k) const { return toks[sig[k].index]; }
  // Drops significant token k (a dropped word takes the blank after it along, see Text).
  void Drop(size_t k) { replaced[sig[k].index] = true; }

  std::string Text() {
    const size_t n = toks.size();
    for (size_t i = 0; i + 1 < n; ++i)
      if (replaced[i] && replace[i].empty() && after[i].empty() &&
          toks[i + 1].kind == TokenKind::Space && !replaced[i + 1])
        replaced[i + 1] = true;
    std::string out;
    out.reserve(sql.size() + 32);
    for (size_t i = 0; i < n; ++i) {
      out += replaced[i] ? std::string_view(replace[i]) : toks[i].text;
      out += after[i];
    }
    return out;
  }

  std::string_view sql;
  std::vector<Token> toks;
  std::vector<Sig> sig;
  std::vector<std::string> after;
  std::vector<std::string> replace;
  std::vector<bool> replaced;
};

// Whether the statement reads or changes rows (definitions are never rewritten).
bool IsDml(const Rewrite& r) {
  if (r.sig.empty() || r.At(0).kind != TokenKind::Word) return false;
  const std::string verb = runtime::ToUpperAscii(r.At(0).text);
  return verb == "SELECT" || verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" ||
         verb == "WITH" || verb == "REPLACE" || verb == "VALUES";
}

// Text values compared with something, and two columns compared for inequality, get the
// case-ignoring collation of the file database.
// How one engine marks a comparison as ignoring case: the collation, and whether a parameter
// needs a type first (PostgreSQL gives an untyped parameter no collation).
struct CaseFolding {
  const char* collation;
  bool typeParameters = false;
};

void CollateTextComparisons(Rewrite& r, const std::vector<runtime::Variant>* params,
                            const CaseFolding& folding) {
  if (!IsDml(r)) return;
  const std::vector<Sig>& sig = r.sig;

  // Parameter number of each "?" (positional, in order of appearance).
  std::vector<int> paramOf(sig.size(), -1);
  int nextParam = 0;
  for (size_t k = 0; k < sig.size(); ++k)
    if (r.At(k).kind == TokenKind::Param && r.At(k).text == "?") paramOf[k] = nextParam++;
  auto textParam = [&](size_t k) {
    return params && paramOf[k] >= 0 && static_cast<size_t>(paramOf[k]) < params->size() &&
           (*params)[static_cast<size_t>(paramOf[k])].IsString();
  };
  auto isText = [&](size_t k) {
    const Token& t = r.At(k);
    return t.kind == TokenKind::String || (t.kind == TokenKind::Param && textParam(k));
  };
  auto collate = [&](size_t k) {
    std::string& a = r.after[sig[k].index];
    if (a.find(folding.collation) != std::string::npos) return;
    if (folding.typeParameters && r.At(k).kind == TokenKind::Param) {
      r.Drop(k);
      r.replace[sig[k].index] = "CAST(" + std::string(r.At(k).text) + " AS VARCHAR)";
    }
    a += std::string(" COLLATE ") + folding.collation;
  };

  std::vector<int> betweenDepths;
  std::vector<bool> upperBound(sig.size(), false);
  for (size_t k = 0; k < sig.size(); ++k) {
    const Token& t = r.At(k);
    const int depth = sig[k].depth;
    if (t.kind == TokenKind::Word) {
      const std::string up = runtime::ToUpperAscii(t.text);
      if (up == "BETWEEN") {
        betweenDepths.push_back(depth);
      } else if (up == "AND" && !betweenDepths.empty() && betweenDepths.back() == depth) {
        betweenDepths.pop_back();
        if (k + 1 < sig.size()) upperBound[k + 1] = true;
      } else if (up == "IN" && k + 1 < sig.size() && r.At(k + 1).kind == TokenKind::Open) {
        bool subquery =
            k + 2 < sig.size() && (IsWord(r.At(k + 2), "SELECT") || IsWord(r.At(k + 2), "WITH"));
        bool text = false;
        for (size_t m = k + 2; m < sig.size() && sig[m].depth > depth; ++m)
          if (sig[m].depth == depth + 1 && isText(m)) text = true;
        if (!subquery && text && k > 0) {
          size_t p = k - 1;
          if (IsWord(r.At(p), "NOT") && p > 0) --p;
          TokenKind kind = r.At(p).kind;
          if (kind == TokenKind::Word || kind == TokenKind::QuotedName ||
              kind == TokenKind::Close || kind == TokenKind::String || kind == TokenKind::Param)
            collate(p);
        }
      }
    }
    // Two columns compared for inequality: the file database compares text ignoring case, so
    // a name that differs only in case is no difference. Only "<>" is treated so: equality
    // between columns is how tables are joined, and a collation there would keep SQLite from
    // using the columns' indexes; for numbers the collation has no effect.
    if ((t.text == "<>" || t.text == "!=") && t.kind == TokenKind::Operator && k > 0 &&
        k + 1 < sig.size() && IsColumnName(r.At(k - 1)) && IsColumnName(r.At(k + 1)))
      collate(k - 1);
    if (isText(k)) {
      bool before =
          k > 0 && (IsComparison(r.At(k - 1)) || IsWord(r.At(k - 1), "BETWEEN") || upperBound[k]);
      bool next = k + 1 < sig.size() && IsComparison(r.At(k + 1));
      if (before || next) collate(k);
    }
  }
}

// "SELECT [DISTINCT|ALL] [DISTINCTROW] TOP n ..." becomes "SELECT ... LIMIT n"; DISTINCTROW
// anywhere is dropped. Runs after the collations, so that a limit follows a collation on the
// same token.
void RewriteTopAndDistinctRow(Rewrite& r) {
  const std::vector<Sig>& sig = r.sig;
  for (size_t k = 0; k < sig.size(); ++k) {
    const Token& t = r.At(k);
    if (t.kind != TokenKind::Word) continue;
    const std::string up = runtime::ToUpperAscii(t.text);
    if (up == "DISTINCTROW") {
      r.Drop(k);
      continue;
    }
    if (up != "SELECT") continue;
    const int depth = sig[k].depth;
    size_t j = k + 1;
    if (j < sig.size() && (IsWord(r.At(j), "DISTINCT") || IsWord(r.At(j), "ALL"))) ++j;
    if (j < sig.size() && IsWord(r.At(j), "DISTINCTROW")) ++j;  // dropped in its own turn
    if (j + 1 < sig.size() && IsWord(r.At(j), "TOP") && r.At(j + 1).kind == TokenKind::Number) {
      if (j + 2 < sig.size() && IsWord(r.At(j + 2), "PERCENT"))
        throw runtime::AppError(kErrErrorsInCommand,
                                "SELECT TOP ... PERCENT wird nicht unterstützt.");
      std::string count(r.At(j + 1).text);
      r.Drop(j);
      r.Drop(j + 1);
      size_t m = j + 2;
      while (m < sig.size() && sig[m].depth >= depth &&
             !(sig[m].depth == depth && r.At(m).kind == TokenKind::Semicolon))
        ++m;
      // The limit follows the last significant token of this SELECT, so that a trailing
      // comment cannot swallow it.
      r.after[sig[m - 1].index] += " LIMIT " + count;
    }
  }
}

// Date literals "#...#" become day serials.
void RewriteDateLiterals(Rewrite& r) {
  for (size_t k = 0; k < r.sig.size(); ++k) {
    const Token& t = r.At(k);
    if (t.kind != TokenKind::Date) continue;
    double serial = 0;
    if (ParseDateLiteral(t.text.substr(1, t.text.size() - 2), serial)) {
      r.Drop(k);
      r.replace[r.sig[k].index] = FormatSerial(serial);
    }
  }
}

// A function call of the file database's dialect and what stands for it on another engine.
struct FunctionName {
  const char* from;
  const char* to;
};

// Renames the functions of `names` where they are called ("LEN(" but not a column "len").
void RenameFunctions(Rewrite& r, std::initializer_list<FunctionName> names) {
  for (size_t k = 0; k + 1 < r.sig.size(); ++k) {
    if (r.At(k).kind != TokenKind::Word || r.At(k + 1).kind != TokenKind::Open) continue;
    const std::string up = runtime::ToUpperAscii(r.At(k).text);
    for (const FunctionName& f : names)
      if (up == f.from) {
        r.Drop(k);
        r.replace[r.sig[k].index] = f.to;
      }
  }
}

// Significant index of the bracket that closes the one at `open`; sig.size() when none.
size_t MatchingClose(const Rewrite& r, size_t open) {
  for (size_t m = open + 1; m < r.sig.size(); ++m)
    if (r.At(m).kind == TokenKind::Close && r.sig[m].depth == r.sig[open].depth) return m;
  return r.sig.size();
}

// Significant indexes of the commas that separate the arguments of the call opened at `open`.
std::vector<size_t> ArgumentCommas(const Rewrite& r, size_t open, size_t close) {
  std::vector<size_t> commas;
  for (size_t m = open + 1; m < close; ++m)
    if (r.At(m).kind == TokenKind::Comma && r.sig[m].depth == r.sig[open].depth + 1)
      commas.push_back(m);
  return commas;
}

// NZ(a) -> COALESCE(a, ''), IIF(c, a, b) -> CASE WHEN c THEN a ELSE b END,
// ISNULL(a) -> (a) IS NULL, NOW() -> LOCALTIMESTAMP, DATE() -> CURRENT_DATE.
void RewriteFunctionsForPostgres(Rewrite& r) {
  RenameFunctions(r, {{"LEN", "length"},
                      {"MID", "substr"},
                      {"INSTR", "strpos"},
                      {"UCASE", "upper"},
                      {"LCASE", "lower"}});
  for (size_t k = 0; k + 1 < r.sig.size(); ++k) {
    if (r.At(k).kind != TokenKind::Word || r.At(k + 1).kind != TokenKind::Open) continue;
    const std::string up = runtime::ToUpperAscii(r.At(k).text);
    const size_t close = MatchingClose(r, k + 1);
    if (close == r.sig.size()) continue;
    const std::vector<size_t> commas = ArgumentCommas(r, k + 1, close);
    auto replace = [&](size_t m, std::string text) {
      r.Drop(m);
      r.replace[r.sig[m].index] = std::move(text);
    };
    if (up == "NZ") {
      replace(k, "COALESCE");
      if (commas.empty()) r.after[r.sig[close - 1].index] += ", ''";
    } else if (up == "IIF" && commas.size() == 2) {
      replace(k, "CASE");
      replace(k + 1, " WHEN ");
      // The blank after a comma, if any, stays and follows the keyword.
      auto keyword = [&](size_t comma, const char* word) {
        const size_t next = r.sig[comma].index + 1;
        const bool blank = next < r.toks.size() && r.toks[next].kind == TokenKind::Space;
        replace(comma, std::string(" ") + word + (blank ? "" : " "));
      };
      keyword(commas[0], "THEN");
      keyword(commas[1], "ELSE");
      replace(close, " END");
    } else if (up == "ISNULL" && commas.empty()) {
      r.Drop(k);
      r.after[r.sig[close].index] += " IS NULL";
    } else if ((up == "NOW" || up == "DATE") && close == k + 2) {
      replace(k, up == "NOW" ? "LOCALTIMESTAMP" : "CURRENT_DATE");
      r.Drop(k + 1);
      r.Drop(close);
    }
  }
}

// A text literal without letters ('__:__%'): matching it ignoring case is matching it as it
// stands, and PostgreSQL's LIKE does that many times faster than ILIKE, which lowers every
// text it compares.
bool IsCaselessText(const Token& t) {
  if (t.kind != TokenKind::String) return false;
  for (unsigned char c : t.text)
    if (std::isalpha(c) || c >= 0x80) return false;
  return true;
}

// Quoted names become double-quoted lower-case names; LIKE ignores case; "&" joins texts;
// "DELETE * FROM" and "DELETE t.* FROM" lose the star.
void RewriteNamesAndOperatorsForPostgres(Rewrite& r) {
  for (size_t k = 0; k < r.sig.size(); ++k) {
    const Token& t = r.At(k);
    if (t.kind == TokenKind::QuotedName) {
      std::string name = runtime::ToLowerText(Unquote(t.text));
      std::string quoted = "\"";
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      r.Drop(k);
      r.replace[r.sig[k].index] = quoted + "\"";
    } else if (IsWord(t, "LIKE") && !(k + 1 < r.sig.size() && IsCaselessText(r.At(k + 1)))) {
      r.Drop(k);
      r.replace[r.sig[k].index] = "ILIKE";
    } else if (t.kind == TokenKind::Operator && t.text == "&") {
      r.Drop(k);
      r.replace[r.sig[k].index] = "||";
    }
  }
  if (r.sig.size() > 2 && IsWord(r.At(0), "DELETE")) {
    size_t k = 1;
    if (r.sig.size() > 4 && r.At(2).kind == TokenKind::Dot && r.At(3).text == "*") {
      r.Drop(1);
      r.Drop(2);
      k = 3;
    }
    if (r.At(k).text == "*" && IsWord(r.At(k + 1 < r.sig.size() ? k + 1 : k), "FROM")) r.Drop(k);
  }
}

// Date literals become timestamps: the server keeps dates as dates.
void RewriteDateLiteralsForPostgres(Rewrite& r) {
  for (size_t k = 0; k < r.sig.size(); ++k) {
    const Token& t = r.At(k);
    if (t.kind != TokenKind::Date) continue;
    double serial = 0;
    if (!ParseDateLiteral(t.text.substr(1, t.text.size() - 2), serial)) continue;
    r.Drop(k);
    r.replace[r.sig[k].index] =
        "TIMESTAMP '" + runtime::FormatDate(serial, "yyyy-mm-dd hh:nn:ss") + "'";
  }
}

}  // namespace

std::string TranslateForSqlite(std::string_view sql, const std::vector<runtime::Variant>* params) {
  Rewrite r(sql);
  CollateTextComparisons(r, params, {kNoCaseCollation});
  RewriteTopAndDistinctRow(r);
  RewriteDateLiterals(r);
  return r.Text();
}

std::string TranslateForPostgres(std::string_view sql,
                                 const std::vector<runtime::Variant>* params) {
  Rewrite r(sql);
  if (!IsDml(r)) return std::string(sql);
  CollateTextComparisons(r, params, {kPostgresNoCaseCollation, true});
  RewriteTopAndDistinctRow(r);
  RewriteDateLiteralsForPostgres(r);
  RewriteFunctionsForPostgres(r);
  RewriteNamesAndOperatorsForPostgres(r);
  return r.Text();
}

std::string Translate(std::string_view sql, const std::vector<runtime::Variant>* params,
                      Dialect dialect) {
  switch (dialect) {
    case Dialect::FileDatabase: return TranslateForSqlite(sql, params);
    case Dialect::PostgreSql: return TranslateForPostgres(sql, params);
    case Dialect::SqlServer: return std::string(sql);
    case Dialect::SqliteOdbc: {
      Rewrite r(sql);
      CollateTextComparisons(r, params, {"NOCASE"});
      RewriteTopAndDistinctRow(r);
      RewriteDateLiterals(r);
      RenameFunctions(r, {{"LEN", "length"}, {"UCASE", "upper"}, {"LCASE", "lower"}});
      return r.Text();
    }
  }
  return std::string(sql);
}

Dialect DialectForDbms(std::string_view dbmsName) {
  if (runtime::StartsWithIgnoreCase(dbmsName, "SQLite")) return Dialect::SqliteOdbc;
  if (runtime::StartsWithIgnoreCase(dbmsName, "PostgreSQL")) return Dialect::PostgreSql;
  return Dialect::SqlServer;
}

bool HasDefinedOrder(std::string_view sql) {
  std::vector<Token> toks = Tokenize(sql);
  std::vector<Sig> sig = Significant(toks);
  if (sig.empty() || !IsWord(toks[sig[0].index], "SELECT")) return false;
  auto at = [&](size_t k) -> const Token& { return toks[sig[k].index]; };
  bool grouped = false;
  size_t from = sig.size();
  for (size_t k = 0; k < sig.size(); ++k) {
    if (sig[k].depth != 0) continue;
    if (k + 1 < sig.size() && IsWord(at(k), "ORDER") && IsWord(at(k + 1), "BY")) return true;
    if (IsWord(at(k), "GROUP")) grouped = true;
    if (IsWord(at(k), "FROM") && from == sig.size()) from = k;
  }
  if (grouped) return false;
  // One row: every item of the select list is an aggregate.
  static const char* const kAggregates[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
  bool itemStart = true;
  for (size_t k = 1; k < from; ++k) {
    if (sig[k].depth != 0) continue;
    if (at(k).kind == TokenKind::Comma) {
      itemStart = true;
      continue;
    }
    if (!itemStart) continue;
    itemStart = false;
    bool aggregate = false;
    for (const char* a : kAggregates)
      aggregate = aggregate || (IsWord(at(k), a) && k + 1 < sig.size() &&
                                at(k + 1).kind == TokenKind::Open);
    if (!aggregate) return false;
  }
  return from < sig.size() && from > 1;
}

namespace {

// `sql` with `clause` after its last significant token, so that a trailing comment cannot
// swallow it.
std::string AppendClause(std::string_view sql, const std::vector<Token>& toks,
                         const std::vector<Sig>& sig, const std::string& clause) {
  const Token& last = toks[sig.back().index];
  const std::size_t end =
      static_cast<std::size_t>(last.text.data() - sql.data()) + last.text.size();
  return std::string(sql.substr(0, end)) + clause + std::string(sql.substr(end));
}

}  // namespace

std::optional<std::string> WithRowLimit(std::string_view sql, int rows) {
  std::vector<Token> toks = Tokenize(sql);
  std::vector<Sig> sig = Significant(toks);
  if (sig.empty() || !IsWord(toks[sig[0].index], "SELECT")) return std::nullopt;
  for (const Sig& s : sig) {
    const Token& t = toks[s.index];
    if (t.kind == TokenKind::Semicolon) return std::nullopt;
    if (s.depth != 0 || t.kind != TokenKind::Word) continue;
    for (const char* word : {"LIMIT", "OFFSET", "FETCH", "FOR", "INTO"})
      if (IsWord(t, word)) return std::nullopt;
  }
  return AppendClause(sql, toks, sig, " LIMIT " + std::to_string(rows));
}

namespace {

// Whether the select list calls an aggregate anywhere, also inside another function
// (COALESCE(MAX(nr), 0)) or a subquery: a row position cannot sort such a result. The server's
// own aggregates count too, not only those the programs write.
bool SelectListAggregates(const std::vector<Token>& toks, const std::vector<Sig>& sig) {
  static constexpr std::string_view kAggregates =
      "|COUNT|SUM|AVG|MIN|MAX|TOTAL|FIRST|LAST|STDEV|STDEVP|VAR|VARP|STDDEV|VARIANCE|"
      "GROUP_CONCAT|STRING_AGG|ARRAY_AGG|BOOL_AND|BOOL_OR|EVERY|BIT_AND|BIT_OR|BIT_XOR|"
      "JSON_AGG|JSONB_AGG|JSON_OBJECT_AGG|JSONB_OBJECT_AGG|XMLAGG|MODE|STDDEV_POP|STDDEV_SAMP|"
      "VAR_POP|VAR_SAMP|CORR|COVAR_POP|COVAR_SAMP|PERCENTILE_CONT|PERCENTILE_DISC|RANGE_AGG|"
      "RANGE_INTERSECT_AGG|";
  for (std::size_t k = 1; k + 1 < sig.size(); ++k) {
    const Token& t = toks[sig[k].index];
    if (sig[k].depth == 0 && IsWord(t, "FROM")) break;
    if (t.kind != TokenKind::Word || toks[sig[k + 1].index].kind != TokenKind::Open) continue;
    if (kAggregates.find("|" + runtime::ToUpperAscii(t.text) + "|") != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

std::optional<StorageOrderedSelect> InStorageOrder(std::string_view sql) {
  if (HasDefinedOrder(sql) || !WithRowLimit(sql, 1)) return std::nullopt;
  const std::optional<SingleTableSelect> single = AnalyzeSingleTable(sql);
  if (!single) return std::nullopt;
  std::vector<Token> toks = Tokenize(sql);
  const std::vector<Sig> sig = Significant(toks);
  if (SelectListAggregates(toks, sig)) return std::nullopt;
  return StorageOrderedSelect{
      single->tableName, AppendClause(sql, toks, sig, " ORDER BY " + single->qualifier + ".ctid")};
}

std::optional<SingleTableSelect> AnalyzeSingleTable(std::string_view sql) {
  std::vector<Token> toks = Tokenize(sql);
  std::vector<Sig> sig = Significant(toks);
  if (sig.empty() || !IsWord(toks[sig[0].index], "SELECT")) return std::nullopt;
  size_t k = 1;
  if (k < sig.size() && IsWord(toks[sig[k].index], "DISTINCT")) return std::nullopt;
  if (k < sig.size() && IsWord(toks[sig[k].index], "ALL")) ++k;
  if (k >= sig.size()) return std::nullopt;
  SingleTableSelect out;
  out.selectListStart = static_cast<size_t>(toks[sig[k].index].text.data() - sql.data());

  static const char* const kAggregates[] = {"COUNT", "SUM",   "AVG",          "MIN",
                                            "MAX",   "TOTAL", "GROUP_CONCAT", "FIRST",
                                            "LAST",  "STDEV", "VAR"};
  size_t from = sig.size();
  for (; k < sig.size(); ++k) {
    const Token& t = toks[sig[k].index];
    if (sig[k].depth != 0) continue;
    if (IsWord(t, "FROM")) {
      from = k;
      break;
    }
    if (IsWord(t, "OVER")) return std::nullopt;
    if (t.kind == TokenKind::Word && k + 1 < sig.size() &&
        toks[sig[k + 1].index].kind == TokenKind::Open) {
      std::string up = runtime::ToUpperAscii(t.text);
      for (const char* a : kAggregates)
        if (up == a) return std::nullopt;
    }
  }
  if (from + 1 >= sig.size()) return std::nullopt;
  const Token& table = toks[sig[from + 1].index];
  if (table.kind != TokenKind::Word && table.kind != TokenKind::QuotedName) return std::nullopt;
  out.table = Unquote(table.text);
  out.tableName = std::string(table.text);
  out.qualifier = std::string(table.text);
  static const char* const kClauses[] = {
      "WHERE",     "ORDER", "GROUP", "LIMIT",   "HAVING", "UNION", "JOIN",   "INNER",
      "LEFT",      "RIGHT", "CROSS", "NATURAL", "FULL",   "OUTER", "WINDOW", "EXCEPT",
      "INTERSECT", "ON",    "USING", "INDEXED", "NOT",    "OFFSET"};
  auto isClause = [&](const Token& t) {
    if (t.kind != TokenKind::Word) return false;
    std::string up = runtime::ToUpperAscii(t.text);
    for (const char* c : kClauses)
      if (up == c) return true;
    return false;
  };
  size_t m = from + 2;
  if (m < sig.size() && toks[sig[m].index].kind == TokenKind::Dot) return std::nullopt;
  if (m < sig.size() && IsWord(toks[sig[m].index], "AS")) ++m;
  if (m < sig.size() &&
      (toks[sig[m].index].kind == TokenKind::QuotedName ||
       (toks[sig[m].index].kind == TokenKind::Word && !isClause(toks[sig[m].index])))) {
    out.qualifier = std::string(toks[sig[m].index].text);
    ++m;
  }
  // What follows the table must start one of the clauses that keep a single table.
  if (m < sig.size() && sig[m].depth == 0 && toks[sig[m].index].kind != TokenKind::Semicolon &&
      !IsWord(toks[sig[m].index], "WHERE") && !IsWord(toks[sig[m].index], "ORDER") &&
      !IsWord(toks[sig[m].index], "LIMIT"))
    return std::nullopt;
  for (; m < sig.size(); ++m) {
    const Token& t = toks[sig[m].index];
    if (sig[m].depth != 0) continue;
    if (t.kind == TokenKind::Semicolon) break;
    if (t.kind == TokenKind::Word) {
      std::string up = runtime::ToUpperAscii(t.text);
      if (up == "GROUP" || up == "HAVING" || up == "UNION" || up == "EXCEPT" || up == "INTERSECT" ||
          up == "WINDOW")
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace db::sql
