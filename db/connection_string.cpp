/*
 * Turns a connection string into a ConnectionTarget. Split is the one tokenizer. For each pair it
 * gives the key, the unquoted value and the trimmed raw text, and everything else works on its
 * output. The lookups read keys and values, while Join rebuilds a string from the raw texts, so
 * quoting survives when password or Provider pairs are dropped. ResolveConnection picks one of
 * three resolvers from the Provider prefix and any ODBC keys. Each resolver fills in the engine,
 * the provider, the file or driver string and the password-free shown string. OdbcValue and
 * QuotedValue quote values on the way out so that the driver manager and Split read them back
 * unchanged.
 */
#include "db/connection_string.h"

#include "db/errors.h"
#include "runtime/app_error.h"
#include "runtime/text.h"

namespace db {
namespace {

// Compared ignoring case, so "pwd" and "PASSWORD" are removed as well.
bool IsPasswordKey(std::string_view key) {
  return runtime::EqualsIgnoreCase(key, "Password") || runtime::EqualsIgnoreCase(key, "PWD") ||
         runtime::EqualsIgnoreCase(key, "Jet OLEDB:Database Password");
}

// Splits the text into its pairs, each with the raw text of the pair (for pass-through).
struct RawPair {
  std::string key;
  std::string value;
  std::string_view raw;
};

// The key is trimmed; an unquoted value ends at the next ";" and is trimmed. A quoted or braced
// value runs to its closing mark, where a doubled mark stands for one: "X='it''s'" gives "it's".
// An unclosed quote takes the rest of the text.
std::vector<RawPair> Split(std::string_view text) {
  std::vector<RawPair> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // A ";" before any "=" means the piece up to that ";" has no value. Its whole text becomes the
    // key and the value stays empty.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A piece without "=": skipped as ADO does with empty pieces, kept only when not blank.
      size_t end = semi == std::string_view::npos ? text.size() : semi;
      std::string_view piece = runtime::TrimView(text.substr(i, end - i), runtime::kBlanks);
      if (!piece.empty()) out.push_back({std::string(piece), {}, piece});
      i = end + 1;
      continue;
    }
    std::string key(runtime::TrimView(text.substr(i, eq - i), runtime::kBlanks));
    i = eq + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    // Blanks and tabs after "=" were skipped just above, so `X = 'a'` still counts as quoted.
    if (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
      char open = text[i];
      char close = open == '{' ? '}' : open;
      ++i;
      while (i < text.size()) {
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      // Anything between the closing mark and the next ";" is dropped from the value, but it still
      // belongs to the raw text.
      size_t end = text.find(';', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else {
      size_t end = text.find(';', i);
      if (end == std::string_view::npos) end = text.size();
      value = std::string(runtime::TrimView(text.substr(i, end - i), runtime::kBlanks));
      i = end;
    }
    // The raw text runs from the pair's start to its ";" and is trimmed, so Join rebuilds " PWD =
    // x " as "PWD = x".
    out.push_back({std::move(key), std::move(value),
                   runtime::TrimView(text.substr(start, i - start), runtime::kBlanks)});
    // At the end of the text i equals its size, so a trailing ";" adds no empty pair.
    if (i < text.size()) ++i;  // the ";"
  }
  return out;
}

// Pairs are rejoined with single ";" separators, using their raw text, so values keep their quotes
// and braces. A pair without "=" comes back as its bare text.
std::string Join(const std::vector<RawPair>& pairs, bool (*keep)(const RawPair&)) {
  std::string out;
  for (const RawPair& p : pairs) {
    if (!keep(p)) continue;
    if (!out.empty()) out += ';';
    out += p.raw;
  }
  return out;
}

// The outer loop runs over the pairs, so the earliest pair in the string wins, whatever the order
// of `keys`. With "Server=a;Data Source=b" the server is "a". A pair with an empty value still
// counts as found.
bool AnyKey(const std::vector<RawPair>& pairs, std::initializer_list<std::string_view> keys,
            std::string* value = nullptr) {
  for (const RawPair& p : pairs)
    for (std::string_view k : keys)
      if (runtime::EqualsIgnoreCase(p.key, k)) {
        if (value) *value = p.value;
        return true;
      }
  return false;
}

std::string ProviderOf(const std::vector<RawPair>& pairs, bool& given) {
  std::string provider;
  given = AnyKey(pairs, {"Provider"}, &provider);
  return provider;
}

}  // namespace

KeyValues ParseConnectionString(std::string_view text) {
  KeyValues out;
  for (RawPair& p : Split(text)) out.emplace_back(std::move(p.key), std::move(p.value));
  return out;
}

std::string FindKey(const KeyValues& pairs, std::string_view key, std::string fallback) {
  for (const auto& [k, v] : pairs)
    if (runtime::EqualsIgnoreCase(k, key)) return v;
  return fallback;
}

bool HasKey(const KeyValues& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (runtime::EqualsIgnoreCase(k, key)) return true;
  return false;
}

std::string WithoutPasswords(std::string_view text) {
  return Join(Split(text), [](const RawPair& p) { return !IsPasswordKey(p.key); });
}

// Plain only when the value is non-empty, has no blank at either end and has no ";", "{", "}" or
// "=". Anything else is braced, with each "}" doubled: "a;b}" becomes "{a;b}}}", and "" becomes
// "{}".
std::string OdbcValue(std::string_view value) {
  bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ';
  for (char c : value)
    if (c == ';' || c == '{' || c == '}' || c == '=') plain = false;
  if (plain) return std::string(value);
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

namespace {

// A file database: a plain path, a Jet/ACE provider, or neither a provider nor ODBC keys.
ConnectionTarget ResolveFile(const std::vector<RawPair>& pairs, bool providerGiven,
                             const std::string& shown) {
  ConnectionTarget t;
  t.engine = Engine::SQLiteFile;
  t.provider = kJetProvider;
  std::string source;
  // A present but empty Data Source is refused just like a missing one.
  if (!AnyKey(pairs, {"Data Source", "DataSource", "DBQ"}, &source) || source.empty())
    throw runtime::AppError(kErrProviderNotFound,
                            "Die Verbindungszeichenfolge nennt keine Datenbankdatei "
                            "(\"Data Source\" fehlt).",
                            kSourceConnection);
  t.filePath = source;
  std::string mode;
  if (AnyKey(pairs, {"Mode"}, &mode)) {
    // Read-only only when the mode mentions "read" and not "write": "Read" sets it, while
    // "ReadWrite" and "Share Deny None" do not.
    std::string m = runtime::ToLowerText(mode);
    t.readOnly = m.find("read") != std::string::npos && m.find("write") == std::string::npos;
  }
  // A string that named no provider is reported with the Jet provider put in front.
  t.shownString = providerGiven ? shown : std::string("Provider=") + kJetProvider + ";" + shown;
  return t;
}

// SQL Server through its ODBC driver: the provider's keys become the driver's attributes.
ConnectionTarget ResolveSqlServer(const std::vector<RawPair>& pairs, const std::string& user,
                                  const std::string& password, const std::string& shown) {
  ConnectionTarget t;
  t.engine = Engine::Odbc;
  t.provider = kSqlServerProvider;
  // The separate user and password of Open win over those in the string. The string is only
  // consulted when they are empty. The driver is "FreeTDS" unless the string names one.
  std::string driver = "FreeTDS", server, database, uid = user, pwd = password, value;
  AnyKey(pairs, {"Driver"}, &driver);
  AnyKey(pairs, {"Data Source", "Server", "Address", "Addr", "Network Address"}, &server);
  AnyKey(pairs, {"Initial Catalog", "Database"}, &database);
  if (uid.empty()) AnyKey(pairs, {"User ID", "UID", "User"}, &uid);
  if (pwd.empty()) AnyKey(pairs, {"Password", "PWD"}, &pwd);
  std::string integrated;
  bool trusted = false;
  if (AnyKey(pairs, {"Integrated Security", "Trusted_Connection"}, &integrated)) {
    std::string v = runtime::ToLowerText(integrated);
    trusted = v == "sspi" || v == "true" || v == "yes";
  }
  std::string port;
  // "db,1433" is split into SERVER=db and PORT=1433; both halves are trimmed.
  if (size_t comma = server.find(','); comma != std::string::npos) {
    port = std::string(
        runtime::TrimView(std::string_view(server).substr(comma + 1), runtime::kBlanks));
    server =
        std::string(runtime::TrimView(std::string_view(server).substr(0, comma), runtime::kBlanks));
  }
  std::string odbc = "DRIVER=" + OdbcValue(driver);
  if (!server.empty()) odbc += ";SERVER=" + OdbcValue(server);
  if (!port.empty()) odbc += ";PORT=" + OdbcValue(port);
  if (!database.empty()) odbc += ";DATABASE=" + OdbcValue(database);
  // With integrated security, UID and PWD are left out even when they are known.
  if (trusted) {
    odbc += ";Trusted_Connection=Yes";
  } else {
    if (!uid.empty()) odbc += ";UID=" + OdbcValue(uid);
    if (!pwd.empty()) odbc += ";PWD=" + OdbcValue(pwd);
  }
  if (AnyKey(pairs, {"Application Name"}, &value) && !value.empty())
    odbc += ";APP=" + OdbcValue(value);
  if (AnyKey(pairs, {"Workstation ID"}, &value) && !value.empty())
    odbc += ";WSID=" + OdbcValue(value);
  odbc += ";ClientCharset=UTF-8";
  t.odbcString = odbc;
  t.shownString = shown;
  return t;
}

// Any other ODBC data source: the string (or its "Extended Properties") goes to the driver
// manager as it is, with the separate user and password added when it names none.
ConnectionTarget ResolveOtherOdbc(const std::vector<RawPair>& pairs, bool providerGiven,
                                  const std::string& user, const std::string& password,
                                  const std::string& shown) {
  ConnectionTarget t;
  t.engine = Engine::Odbc;
  t.provider = kOdbcProvider;
  std::string extended;
  // A non-empty "Extended Properties" value replaces the string entirely. Otherwise every pair
  // except Provider is passed on in its raw form.
  if (AnyKey(pairs, {"Extended Properties"}, &extended) && !extended.empty()) {
    t.odbcString = extended;
  } else {
    t.odbcString =
        Join(pairs, [](const RawPair& p) { return !runtime::EqualsIgnoreCase(p.key, "Provider"); });
  }
  // The string is parsed again only to see whether it already names UID or PWD. Only those exact
  // key spellings are checked, and an existing one is never overwritten.
  KeyValues inner = ParseConnectionString(t.odbcString);
  if (!user.empty() && !HasKey(inner, "UID")) t.odbcString += ";UID=" + OdbcValue(user);
  if (!password.empty() && !HasKey(inner, "PWD")) t.odbcString += ";PWD=" + OdbcValue(password);
  t.shownString = providerGiven ? shown : std::string("Provider=") + kOdbcProvider + ";" + shown;
  return t;
}

// A value as a connection string carries it: quoted when it would not read back unchanged
// (a ";", blanks at an end, a quote or brace first); a quote inside the quotes is doubled.
std::string QuotedValue(const std::string& value) {
  // `find_first_of(...) != 0` means that the first character is not a blank, a tab, a quote or a
  // brace. An empty value stays plain.
  const bool plain = value.find(';') == std::string::npos &&
                     (value.empty() || (value.find_first_of(" \t\"'{") != 0 &&
                                        value.back() != ' ' && value.back() != '\t'));
  if (plain) return value;
  // Double quotes are used unless the value contains one; then single quotes are used, and inside
  // them each single quote is doubled.
  const char quote = value.find('"') == std::string::npos ? '"' : '\'';
  std::string out(1, quote);
  for (char c : value) {
    out += c;
    if (c == quote) out += quote;
  }
  return out + quote;
}

}  // namespace

ConnectionTarget FileDatabaseTarget(const std::string& path) {
  ConnectionTarget t;
  t.engine = Engine::SQLiteFile;
  t.provider = kJetProvider;
  t.filePath = path;
  // QuotedValue lets Split read the path back whole: "/data/a;b.db" is written as Data
  // Source="/data/a;b.db".
  t.shownString = std::string("Provider=") + kJetProvider + ";Data Source=" + QuotedValue(path);
  return t;
}

ConnectionTarget ResolveConnection(const std::string& connectionString, const std::string& user,
                                   const std::string& password) {
  std::string_view text = runtime::TrimView(connectionString, runtime::kBlanks);
  // Without any "=" the whole trimmed text is one path, even when it contains ";".
  if (text.find('=') == std::string_view::npos) return FileDatabaseTarget(std::string(text));
  std::vector<RawPair> pairs = Split(text);
  bool providerGiven = false;
  std::string provider = ProviderOf(pairs, providerGiven);
  // Passwords never stay in the string the connection reports (it ends up in error reports).
  std::string shown = WithoutPasswords(text);

  bool odbcKeys = AnyKey(pairs, {"DSN", "Driver", "FileDSN"});
  // Providers are matched by prefix, so versioned names such as "Microsoft.ACE.OLEDB.12.0" or
  // "SQLOLEDB.1" are accepted. A string with neither a Provider nor DSN, Driver or FileDSN is
  // taken as a file database.
  if (runtime::StartsWithIgnoreCase(provider, "Microsoft.Jet.OLEDB") ||
      runtime::StartsWithIgnoreCase(provider, "Microsoft.ACE.OLEDB") ||
      (!providerGiven && !odbcKeys))
    return ResolveFile(pairs, providerGiven, shown);
  if (runtime::StartsWithIgnoreCase(provider, "SQLOLEDB") ||
      runtime::StartsWithIgnoreCase(provider, "SQLNCLI") ||
      runtime::StartsWithIgnoreCase(provider, "MSOLEDBSQL"))
    return ResolveSqlServer(pairs, user, password, shown);
  // At this point a missing Provider implies that ODBC keys were found, so a bare "DSN=..." string
  // lands here.
  if (runtime::StartsWithIgnoreCase(provider, "MSDASQL") || !providerGiven)
    return ResolveOtherOdbc(pairs, providerGiven, user, password, shown);
  // Reached only when a Provider is named but matches none of the known prefixes; the message
  // appends the name as written.
  throw runtime::AppError(kErrProviderNotFound,
                          LayerErrorText(kErrProviderNotFound) + " (" + provider + ")",
                          kSourceConnection);
}

}  // namespace db
