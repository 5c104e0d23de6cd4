/*
 * Reads and writes the text export format of the registry editor. Reading has three stages:
 * DecodeFile turns the file's bytes (UTF-16LE with a byte order mark, or UTF-8) into UTF-8 text,
 * Parser turns the lines into a flat list of Steps, and Parse applies these steps to a Key tree,
 * checking each key line's root name against the aliases of the hive. Child names are folded to
 * upper case for lookup. Writing walks the tree with AppendKey and emits UTF-16LE with a byte
 * order mark.
 */
#include "platform/reg_text.h"

#include <cstdio>

#include "platform/code_page.h"
#include "runtime/text.h"

namespace platform::regtext {

namespace {

// Compared exactly, case included, with the first non-blank line; ExportKey writes it as the first
// line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && runtime::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal number of 1..maxDigits digits making up all of `s`.
bool ParseHex(std::string_view s, size_t maxDigits, std::uint64_t& out) {
  // maxDigits bounds the value, so 8 digits fit 32 bits and 2 fit a byte. "1f" gives 31, while an
  // empty string, "1g" or too many digits fail.
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = out << 4 | static_cast<std::uint64_t>(d);
  }
  return true;
}

// Turns the file's bytes into UTF-8 text. Byte order marks: FF FE is UTF-16LE, EF BB BF and
// none are UTF-8 (checked line by line later, so that the line of a bad byte can be named).
bool DecodeFile(std::string_view bytes, std::string& text, ParseError& error) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    error = {1, "UTF-16 in Big-Endian-Reihenfolge wird nicht unterstützt"};
    return false;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // line counts the decoded line feeds, so a bad unit is reported on the line it is in.
    int line = 1;
    text.clear();
    text.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) {
      return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
    };
    size_t i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
      char32_t u = unit(i);
      // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
          unit(i + 2) <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
        i += 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        error = {line, "ungültiges UTF-16-Zeichen"};
        return false;
      }
      if (u == '\n') ++line;
      AppendUtf8(text, u);
    }
    // An odd byte count leaves one byte over.
    if (i < bytes.size()) {
      error = {line, "die Datei endet mitten in einem UTF-16-Zeichen"};
      return false;
    }
    return true;
  }
  // A UTF-8 byte order mark is dropped; the other bytes are copied unchecked and validated line by
  // line in the parser.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  text.assign(bytes);
  return true;
}

// A quoted name or string starting at line[pos] == '"'. Only \\ and \" are escapes; any other
// backslash is kept as it stands, as the registry editor does.
bool ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
  out.clear();
  // On success pos points just past the closing quote; a line without one returns false. "a\\b\"c"
  // gives a\b"c, and "C:\temp" keeps its single backslash.
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      out += line[++i];
      continue;
    }
    out += c;
  }
  return false;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t sep = path.find('\\', start);
    parts.emplace_back(path.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos) return parts;
    start = sep + 1;
  }
}

class Parser {
 public:
  Parser(std::string_view text, std::vector<Step>& steps) : text_(text), steps_(steps) {}

  // Blank lines are skipped everywhere; lines starting with ';' count as comments only after the
  // header.
  bool Run(ParseError& error) {
    std::string_view line;
    bool headerSeen = false;
    while (NextLine(line)) {
      if (!IsValidUtf8(line)) return Fail(error, "ungültige UTF-8-Zeichenfolge");
      std::string_view t = runtime::TrimView(line, runtime::kBlanks);
      if (t.empty()) continue;
      // The first non-blank line must be the header; nothing else is accepted before it.
      if (!headerSeen) {
        if (t != kHeader)
          return Fail(error, "die erste Zeile muss \"" + std::string(kHeader) + "\" lauten");
        headerSeen = true;
        continue;
      }
      if (t.front() == ';') continue;
      // The first character decides the kind of line: [ starts a key, and " or @ starts a value.
      bool ok = t.front() == '['                         ? KeyLine(t, error)
                : (t.front() == '"' || t.front() == '@') ? ValueLine(t, error)
                                                         : Fail(error, "unverständliche Zeile");
      if (!ok) return false;
    }
    return true;
  }

 private:
  // One trailing CR is stripped, so CRLF and LF files read alike; a final line feed ends the text
  // without an extra empty line.
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    // Continuation lines read by HexValue are counted too, so errors name the line they occur on.
    ++lineNumber_;
    return true;
  }

  bool Fail(ParseError& error, std::string reason) {
    error = {lineNumber_, std::move(reason)};
    return false;
  }

  bool KeyLine(std::string_view t, ParseError& error) {
    if (t.back() != ']') return Fail(error, "Schlüsselzeile ohne abschließende \"]\"");
    std::string_view inner = t.substr(1, t.size() - 2);
    // A leading '-' inside the brackets deletes the key: [-HKCU\X] gives a delete step with root
    // HKCU and path X.
    bool remove = !inner.empty() && inner.front() == '-';
    if (remove) inner.remove_prefix(1);
    std::vector<std::string> parts = SplitPath(inner);
    // The first part is the root name, which Parse checks against the hive's aliases; only the
    // parts after it must be non-empty.
    Step step{remove ? Step::kDeleteKey : Step::kKey, parts.front(), {}, {}, {}, lineNumber_};
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty()) return Fail(error, "leerer Schlüsselname");
      step.path.push_back(parts[i]);
    }
    // After a delete line, values are refused until the next key line, because no key is open to
    // hold them.
    inKey_ = !remove;
    steps_.push_back(std::move(step));
    return true;
  }

  bool ValueLine(std::string_view t, ParseError& error) {
    size_t pos = 0;
    std::string name;
    // @ stands for the default value, whose name is empty.
    if (t.front() == '@') {
      pos = 1;
    } else if (!ParseQuoted(t, pos, name)) {
      return Fail(error, "der Wertname endet nicht mit einem Anführungszeichen");
    }
    std::string_view rest = runtime::TrimView(t.substr(pos), runtime::kBlanks);
    if (rest.empty() || rest.front() != '=') return Fail(error, "\"=\" fehlt nach dem Wertnamen");
    std::string_view data = runtime::TrimView(rest.substr(1), runtime::kBlanks);
    if (data.empty()) return Fail(error, "Daten fehlen");
    RegistryValue value;
    bool removeValue = false;
    if (data.front() == '"') {
      size_t p = 0;
      std::string s;
      if (!ParseQuoted(data, p, s)) return Fail(error, "die Zeichenfolge endet nicht");
      if (!runtime::TrimView(data.substr(p), runtime::kBlanks).empty())
        return Fail(error, "Zeichen nach dem Ende der Zeichenfolge");
      value = RegistryValue::String(s);
    } else if (data == "-") {
      removeValue = true;
    } else if (StartsWithNoCase(data, "dword:")) {
      std::uint64_t n = 0;
      if (!ParseHex(runtime::TrimView(data.substr(6), runtime::kBlanks), 8, n))
        return Fail(error, "ungültige DWORD-Angabe");
      value = RegistryValue::Dword(static_cast<std::uint32_t>(n));
    } else if (StartsWithNoCase(data, "hex")) {
      if (!HexValue(data.substr(3), value, error)) return false;
    } else {
      return Fail(error, "unbekannte Datenangabe");
    }
    // Checked after the data, so bad data is reported as such even when it stands outside a key.
    if (!inKey_) return Fail(error, "Wert außerhalb eines Schlüssels");
    steps_.push_back({removeValue ? Step::kDeleteValue : Step::kSetValue,
                      {},
                      {},
                      std::move(name),
                      std::move(value),
                      lineNumber_});
    return true;
  }

  // "(N):bytes" or ":bytes", the bytes possibly continued over lines ending in "\".
  bool HexValue(std::string_view s, RegistryValue& value, ParseError& error) {
    // A plain hex: means REG_BINARY; hex(N): stores N, read as hexadecimal, as the type.
    value.type = REG_BINARY;
    if (!s.empty() && s.front() == '(') {
      size_t close = s.find(')');
      std::uint64_t type = 0;
      if (close == std::string_view::npos || !ParseHex(s.substr(1, close - 1), 8, type))
        return Fail(error, "ungültige Typangabe in hex(...)");
      value.type = static_cast<std::uint32_t>(type);
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') return Fail(error, "\":\" fehlt nach \"hex\"");
    std::string bytes(runtime::TrimView(s.substr(1), runtime::kBlanks));
    while (!bytes.empty() && bytes.back() == '\\') {
      bytes.pop_back();
      std::string_view next;
      if (!NextLine(next)) return Fail(error, "die Fortsetzungszeile fehlt");
      bytes += runtime::TrimView(next, runtime::kBlanks);
    }
    std::string_view list = runtime::TrimView(bytes, runtime::kBlanks);
    // One trailing comma is tolerated, and an empty list gives a value with no data bytes.
    if (!list.empty() && list.back() == ',') list.remove_suffix(1);
    if (list.empty()) return true;
    size_t start = 0;
    for (;;) {
      size_t comma = list.find(',', start);
      std::string_view token = runtime::TrimView(
          list.substr(start, comma == std::string_view::npos ? comma : comma - start),
          runtime::kBlanks);
      std::uint64_t b = 0;
      // Each byte has one or two hex digits, so 1 is read as 01.
      if (!ParseHex(token, 2, b))
        return Fail(error, "ungültiges Byte \"" + std::string(token) + "\"");
      value.data.push_back(static_cast<std::uint8_t>(b));
      if (comma == std::string_view::npos) return true;
      start = comma + 1;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  std::vector<Step>& steps_;
  // False until the first key line, so values before any key are refused.
  bool inKey_ = false;
};

// The inverse of ParseQuoted: only backslash and double quote get a backslash in front.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// REG_SZ data that the quoted form gives back byte for byte.
bool IsPlainString(const RegistryValue& v, std::string& text) {
  // The data must be an even number of bytes, at least one UTF-16 unit, and end in a NUL unit; 41
  // 00 00 00 gives "A".
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0) return false;
  std::u16string units;
  for (size_t i = 0; i < v.data.size(); i += 2)
    units += static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8);
  if (units.back() != u'\0') return false;
  units.pop_back();
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    // A control character other than tab, including an embedded NUL, would not survive the quoted
    // form, so such a value is written as hex instead.
    if (c < 0x20 && c != u'\t') return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  text = Utf16ToUtf8(units);
  return true;
}

// Hexadecimal bytes as the registry editor wraps them: after a byte and its comma, a line
// that has grown past 76 characters (counted in UTF-16 units from `column`, the length of the
// line so far) is continued with "\" on the next line, indented by two blanks.
void AppendHex(std::string& out, size_t column, const std::vector<std::uint8_t>& data) {
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      // For @=hex: the line starts at column 6 and each byte adds 2 plus 1 for its comma, so the
      // wrap comes after the 24th byte, at column 78; the last byte never wraps.
      if (++column > 76) {
        out += "\\\r\n  ";
        // The continuation line already holds its two blanks.
        column = 2;
      }
    }
  }
}

void AppendValue(std::string& out, const Value& v) {
  // Remembers where this value's line starts, so its length can be measured for AppendHex.
  const size_t lineStart = out.size();
  if (v.name.empty())
    out += '@';
  else
    AppendQuoted(out, v.name);
  out += '=';
  std::string text;
  // A string is quoted only when IsPlainString confirms that the quoted form gives the same bytes
  // back.
  if (IsPlainString(v.value, text)) {
    AppendQuoted(out, text);
  } else if (v.value.type == REG_DWORD && v.value.data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", *v.value.AsDword());
    out += buf;
  } else {
    if (v.value.type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", v.value.type);
      out += buf;
    }
    // The column is the line so far in UTF-16 units, so a non-ASCII name counts by its UTF-16
    // length, not by its UTF-8 bytes.
    AppendHex(out, Utf8ToUtf16(std::string_view(out).substr(lineStart)).size(), v.value.data);
  }
  out += "\r\n";
}

void AppendKey(std::string& out, const Key& key, const std::string& path) {
  out += '[';
  out += path;
  out += "]\r\n";
  for (const Value& v : key.Values()) AppendValue(out, v);
  // A blank line closes each key's block before its subkeys follow.
  out += "\r\n";
  // Each subkey's path is the parent path, a backslash and the subkey's stored name.
  for (const Key* child : key.Children()) AppendKey(out, *child, path + '\\' + child->Name());
}

}  // namespace

// Used as the key of the child map, so child lookups ignore case.
std::string FoldName(std::string_view name) { return runtime::ToUpperText(name); }

// A deep copy: each child is copied recursively into a new Key, so the copy shares no children
// with other.
Key::Key(const Key& other) : name_(other.name_), values_(other.values_) {
  for (const auto& [folded, child] : other.children_)
    children_.emplace(folded, std::make_unique<Key>(*child));
}

Key* Key::Find(std::string_view name) const {
  auto it = children_.find(FoldName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

Key& Key::FindOrCreate(std::string_view name, bool* created) {
  // try_emplace inserts an empty slot only when the folded name is new, so the first spelling of a
  // name is kept.
  auto [it, inserted] = children_.try_emplace(FoldName(name));
  if (inserted) it->second = std::make_unique<Key>(std::string(name));
  if (created) *created = inserted;
  return *it->second;
}

bool Key::Remove(std::string_view name) { return children_.erase(FoldName(name)) > 0; }

std::vector<const Key*> Key::Children() const {
  std::vector<const Key*> out;
  out.reserve(children_.size());
  for (const auto& [folded, child] : children_) out.push_back(child.get());
  return out;
}

const Value* Key::FindValue(std::string_view name) const {
  for (const Value& v : values_)
    if (runtime::EqualsIgnoreCase(v.name, name)) return &v;
  return nullptr;
}

// Replaces the value in place, keeping its position and the first spelling of its name; a new name
// is appended at the end.
void Key::SetValue(std::string_view name, RegistryValue value) {
  for (Value& v : values_) {
    if (runtime::EqualsIgnoreCase(v.name, name)) {
      v.value = std::move(value);
      return;
    }
  }
  values_.push_back({std::string(name), std::move(value)});
}

bool Key::RemoveValue(std::string_view name) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (runtime::EqualsIgnoreCase(it->name, name)) {
      values_.erase(it);
      return true;
    }
  }
  return false;
}

// An empty path yields root itself; any missing part yields nullptr.
Key* FindPath(Key& root, const std::vector<std::string>& path) {
  Key* key = &root;
  for (const std::string& part : path) {
    key = key->Find(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

const Key* FindPath(const Key& root, const std::vector<std::string>& path) {
  const Key* key = &root;
  for (const std::string& part : path) {
    key = key->Find(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Class names map under Software\Classes of the hive: in an HKCU hive, [HKCR\.txt] lands at
// Software\Classes\.txt.
std::vector<RootAlias> RootAliasesFor(RegistryRoot hiveRoot) {
  std::vector<std::string> classes{"Software", "Classes"};
  if (hiveRoot == HKEY_LOCAL_MACHINE)
    return {{"HKEY_LOCAL_MACHINE", {}},
            {"HKLM", {}},
            {"HKEY_CLASSES_ROOT", classes},
            {"HKCR", classes}};
  return {
      {"HKEY_CURRENT_USER", {}}, {"HKCU", {}}, {"HKEY_CLASSES_ROOT", classes}, {"HKCR", classes}};
}

bool ParseSteps(std::string_view bytes, std::vector<Step>& steps, ParseError& error) {
  std::string text;
  if (!DecodeFile(bytes, text, error)) return false;
  // steps is cleared only after decoding has succeeded.
  steps.clear();
  return Parser(text, steps).Run(error);
}

bool Parse(std::string_view bytes, RegistryRoot hiveRoot, Key& root, ParseError& error) {
  std::vector<Step> steps;
  if (!ParseSteps(bytes, steps, error)) return false;
  const std::vector<RootAlias> aliases = RootAliasesFor(hiveRoot);
  // A key step always comes before any value step, because the parser refuses values outside a key
  // or after a delete line, so current is set whenever it is used.
  Key* current = nullptr;
  for (Step& step : steps) {
    if (step.kind == Step::kSetValue) {
      current->SetValue(step.name, std::move(step.value));
      continue;
    }
    if (step.kind == Step::kDeleteValue) {
      current->RemoveValue(step.name);
      continue;
    }
    const RootAlias* alias = nullptr;
    for (const RootAlias& a : aliases)
      if (runtime::EqualsIgnoreCase(step.root, a.name)) alias = &a;
    // Steps applied before this error stay in root.
    if (alias == nullptr) {
      error = {step.line, "der Schlüssel \"" + step.root + "\" gehört nicht in diese Datei"};
      return false;
    }
    // The alias prefix comes first: HKLM\A gives A, and HKCR\A gives Software, Classes, A.
    std::vector<std::string> path = alias->prefix;
    path.insert(path.end(), step.path.begin(), step.path.end());
    if (step.kind == Step::kDeleteKey) {
      current = nullptr;
      // A delete line naming only the root, such as [-HKLM], is refused.
      if (path.empty()) {
        error = {step.line, "der Stammschlüssel kann nicht entfernt werden"};
        return false;
      }
      std::vector<std::string> parentPath(path.begin(), path.end() - 1);
      // Deleting a key that does not exist is not an error.
      if (Key* parent = FindPath(root, parentPath)) parent->Remove(path.back());
      continue;
    }
    current = &root;
    // Every missing key on the way is created, so a key line alone adds its key.
    for (const std::string& part : path) current = &current->FindOrCreate(part);
  }
  return true;
}

std::string ExportKey(const Key& key, std::string_view fullName) {
  // The header, a blank line, then the key and all its subkeys.
  std::string text(kHeader);
  text += "\r\n\r\n";
  AppendKey(text, key, std::string(fullName));
  const std::u16string units = Utf8ToUtf16(text);
  // The FF FE mark makes DecodeFile read the result as UTF-16LE.
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + units.size() * 2);
  for (char16_t u : units) {
    // The low byte comes first, as UTF-16LE requires.
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::string Serialize(const Key& root, RegistryRoot hiveRoot) {
  return ExportKey(root, RegistryRootName(hiveRoot));
}

}  // namespace platform::regtext
