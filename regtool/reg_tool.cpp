/*
 * Implements the kalivo-reg command. RunRegTool parses the arguments into a Command, picks the
 * function for the verb (query, add, delete, export or import) and runs it against the given
 * Registry with the given streams. Each command error, a refused confirmation included, is thrown
 * as a Failure through Fail and caught only in RunRegTool, which prints the message on the error
 * stream and returns 1. On success a command prints to the output stream and returns 0. Registry
 * result codes pass through Check, which turns any code but success into such a Failure, and
 * stored spellings of key and value names are looked up case-insensitively for display and export.
 */
#include "regtool/reg_tool.h"

#include <sys/stat.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/code_page.h"
#include "platform/reg_text.h"
#include "runtime/text.h"
#include "runtime/command_line.h"

namespace regtool {

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValue;

// Help text shown before the registry files' part, ending in blank lines so that part starts a
// paragraph of its own.
constexpr const char* kUsageStart =
    "Aufruf:\n"
    "  kalivo-reg query  SCHLÜSSEL [/v NAME | /ve]\n"
    "  kalivo-reg add    SCHLÜSSEL [/v NAME | /ve] [/t TYP] [/s TRENNER] [/d DATEN] [/f]\n"
    "  kalivo-reg delete SCHLÜSSEL [/v NAME | /ve] [/f]\n"
    "  kalivo-reg export SCHLÜSSEL DATEI [/y]\n"
    "  kalivo-reg import DATEI\n"
    "\n"
    "Liest und ändert die KALIVO-Registry, auch während KALIVO-Programme laufen: jede Änderung\n"
    "sperrt die Registrierungsdatei und ersetzt sie als Ganzes, wie es die Programme tun.\n"
    "Die Dateien bitte nicht von Hand bearbeiten.\n"
    "\n"
    "SCHLÜSSEL  vollständiger Schlüssel mit Stamm, z. B. HKLM\\Software\\Pelisto.\n"
    "           Stämme: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU),\n"
    "           HKEY_CLASSES_ROOT (HKCR).\n"
    "  /v NAME  der Wert NAME\n"
    "  /ve      der Standardwert (Name leer)\n"
    "  /t TYP   REG_SZ (Vorgabe), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "           REG_BINARY oder REG_NONE\n"
    "  /d DATEN die Daten: Zahlen dezimal oder mit 0x hexadezimal, REG_BINARY als\n"
    "           Hexadezimalziffern (z. B. 0a1bff), REG_MULTI_SZ mit \\0 zwischen den Texten\n"
    "  /s TRENNER  anderes Trennzeichen für REG_MULTI_SZ\n"
    "  /f       ohne Rückfrage überschreiben oder löschen\n"
    "  /y       eine vorhandene Exportdatei ohne Rückfrage überschreiben\n"
    "\n"
    "query zeigt den Schlüssel, seine Werte (Name, Typ, Daten) und seine Unterschlüssel.\n"
    "add legt den Schlüssel an (auch fehlende darüber) und setzt den Wert.\n"
    "delete löscht den Wert oder, ohne /v und /ve, den Schlüssel mit allem darunter.\n"
    "export schreibt den Schlüssel mit allem darunter als .reg-Datei (UTF-16, wie der\n"
    "Registrierungs-Editor von Windows), import liest eine solche Datei (UTF-16 oder UTF-8)\n"
    "ein; eine fehlerhafte Datei ändert nichts.\n"
    "\n"
    "\n";

// The usage's end, after the registry's files.
constexpr const char* kUsageEnd =
    "\n"
    "Rückgabewerte: 0 erledigt, 1 Fehler, Abbruch oder falscher Aufruf.\n";

// Built on each call because the middle part comes from platform::kRegistryFilesHelp. It is
// printed on out for help and on err after an empty call.
std::string Usage() {
  return std::string(kUsageStart) + platform::kRegistryFilesHelp + kUsageEnd;
}

// Printed by add, delete, export and import on success; query prints its listing instead.
constexpr const char* kDone = "Der Vorgang wurde erfolgreich beendet.";
// Used for both not-found and deleted-key codes in FailWith, whether a key or a value was missing.
constexpr const char* kNotFound =
    "FEHLER: Das System kann den angegebenen Registrierungsschlüssel oder Wert nicht finden.";
// Stands for the empty value name in the query layout and in confirmation questions.
constexpr const char* kDefaultName = "(Standard)";

// A failure that ends the command with exit status 1 and this message.
struct Failure {
  std::string message;
};

// Command errors end here. The throw unwinds to RunRegTool, so the command functions themselves
// only ever return 0.
[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

// Strips spaces, tabs and carriage returns at both ends, e.g. " 0x1f\r" gives "0x1f". An empty or
// all-blank text gives an empty view.
std::string_view TrimView(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The message for a result code of the registry.
[[noreturn]] void FailWith(long rc, const platform::Registry& registry) {
  if (rc == platform::ERROR_FILE_NOT_FOUND || rc == platform::ERROR_KEY_DELETED) Fail(kNotFound);
  // The registry's last error message is appended only for access denied and for unlisted codes,
  // and only when it is not empty.
  std::string detail = registry.LastErrorMessage();
  if (rc == platform::ERROR_ACCESS_DENIED)
    Fail("FEHLER: Zugriff verweigert." + (detail.empty() ? "" : " " + detail));
  if (rc == platform::ERROR_INVALID_PARAMETER)
    Fail(
        "FEHLER: Der Name enthält unzulässige Zeichen (Steuerzeichen oder \"\\\" im "
        "Schlüsselnamen).");
  Fail("FEHLER: Die Registry meldet den Fehler " + std::to_string(rc) + "." +
       (detail.empty() ? "" : " " + detail));
}

// Wraps each registry call: ERROR_SUCCESS passes, and anything else throws through FailWith, so a
// caller continues only after success.
void Check(long rc, const platform::Registry& registry) {
  if (rc != platform::ERROR_SUCCESS) FailWith(rc, registry);
}

// Parsed arguments: the verb upper-cased, the non-option words in order, and each option at most
// once.
struct Command {
  std::string verb;
  std::vector<std::string> operands;
  std::optional<std::string> valueName;  // "" for /ve
  std::optional<std::string> type, data;
  std::optional<std::string> separator;
  // /f: no confirmation before overwriting or deleting registry data.
  bool force = false;
  // /y: no confirmation before replacing an existing export file.
  bool overwriteFile = false;
};

// Matches '/' or '-' followed by `name` in any case. For example, "/VE" and "-ve" both match "ve",
// while "/vex" matches neither "v" nor "ve".
bool IsOption(const std::string& arg, const char* name) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') &&
         runtime::EqualsIgnoreCase(std::string_view(arg).substr(1), name);
}

// Options may come anywhere after the verb and in any order. Needs a non-empty args, which
// RunRegTool ensures.
Command ParseArguments(const std::vector<std::string>& args) {
  Command c;
  c.verb = runtime::ToUpperText(args.front());
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the operand whatever it looks like, so in "/v /f" the value name
    // is "/f". When no argument follows, it fails and names the option as typed.
    auto operand = [&](const char* option) {
      if (i + 1 >= args.size()) Fail("FEHLER: Nach " + a + " fehlt " + option + ".");
      return args[++i];
    };
    // Rejects a second fill of the same slot. /v and /ve share valueName, so "/v a /ve" fails as
    // well.
    auto once = [&](std::optional<std::string>& slot, std::string value) {
      if (slot) Fail("FEHLER: " + a + " ist mehrfach angegeben.");
      slot = std::move(value);
    };
    // Known options are tried first. After them, an argument of two to four characters that starts
    // with '/' or '-' and has no '/', '.' or '\' after its first character is rejected. So "/q"
    // fails, while "/a.r" stays an operand.
    if (IsOption(a, "v"))
      once(c.valueName, operand("der Wertname"));
    else if (IsOption(a, "ve"))
      once(c.valueName, "");
    else if (IsOption(a, "t"))
      once(c.type, operand("der Typ"));
    else if (IsOption(a, "d"))
      once(c.data, operand("die Angabe der Daten"));
    else if (IsOption(a, "s"))
      once(c.separator, operand("das Trennzeichen"));
    else if (IsOption(a, "f"))
      c.force = true;
    else if (IsOption(a, "y"))
      c.overwriteFile = true;
    // Anything else that looks like an option (not like a path) is a mistake.
    else if (a.size() >= 2 && a.size() <= 4 && (a[0] == '/' || a[0] == '-') &&
             a.find_first_of("/.\\", 1) == std::string::npos)
      Fail("FEHLER: Unbekannte Option \"" + a + "\".");
    else
      c.operands.push_back(a);
  }
  return c;
}

// A key split into its root and the path below it. The path keeps the spelling and any empty
// components as typed.
struct KeyName {
  RegistryRoot root{};
  std::string path;  // below the root, as given
};

// Fails for any text that SplitRegistryPath does not accept as starting with a known root.
KeyName ParseKey(const std::string& text) {
  KeyName k;
  if (!platform::SplitRegistryPath(text, k.root, k.path))
    Fail("FEHLER: Ungültiger Schlüssel \"" + text +
         "\". Er muss mit HKLM, HKCU, HKCR oder dem vollen Stammnamen beginnen.");
  return k;
}

// The key's full name with every component in its stored spelling, as exports write it.
std::string StoredName(const platform::Registry& registry, const KeyName& k) {
  // Starts from the root's name and opens each level read-only. Every component is replaced by a
  // stored subkey name that is equal ignoring case, and a missing level fails through Check.
  std::string full = platform::RegistryRootName(k.root);
  RegistryKey key = registry.Root(k.root);
  std::stringstream parts(k.path);
  // Empty components, from doubled or trailing backslashes, are skipped and add nothing to the
  // name.
  for (std::string part; std::getline(parts, part, '\\');) {
    if (part.empty()) continue;
    std::vector<std::string> names;
    Check(key.SubKeyNames(names), registry);
    // When several stored names match, the last one in the listing wins. With no match, the
    // component stays as typed and OpenKey decides.
    for (const std::string& n : names)
      if (runtime::EqualsIgnoreCase(n, part)) part = n;
    RegistryKey next;
    Check(key.OpenKey(part, platform::KEY_READ, next), registry);
    key = next;
    full += '\\';
    full += part;
  }
  return full;
}

// A value name in its stored spelling (as given when there is no such value).
std::string StoredValueName(const platform::Registry& registry, const RegistryKey& key,
                            const std::string& name) {
  // Returns the first case-insensitive match in the value listing.
  std::vector<std::string> names;
  Check(key.ValueNames(names), registry);
  for (const std::string& n : names)
    if (runtime::EqualsIgnoreCase(n, name)) return n;
  return name;
}

// The name as questions and the query layout show it.
std::string ShownName(const std::string& name) { return name.empty() ? kDefaultName : name; }

// Asks on `out`, answered by a line of `in`: ja/j/yes/y or nein/n/no (any case); other answers
// ask again; end of input answers no.
bool Confirm(const std::string& question, std::istream& in, std::ostream& out) {
  // Repeats the question until an accepted answer comes. Answers are trimmed and upper-cased
  // first, so " ja\r" counts as yes.
  for (;;) {
    out << question << " (Ja/Nein)? " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      // At end of input, this newline ends the line of the unanswered question before the refusal
      // is returned.
      out << '\n';
      return false;
    }
    std::string answer = runtime::ToUpperText(std::string(TrimView(line)));
    if (answer == "J" || answer == "JA" || answer == "Y" || answer == "YES") return true;
    if (answer == "N" || answer == "NEIN" || answer == "NO") return false;
  }
}

const char* TypeName(std::uint32_t type) {
  // Indexed by the type code, so each entry's position must equal its code, from REG_NONE at 0 to
  // REG_QWORD at 11.
  static const char* const kNames[] = {"REG_NONE",
                                       "REG_SZ",
                                       "REG_EXPAND_SZ",
                                       "REG_BINARY",
                                       "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",
                                       "REG_MULTI_SZ",
                                       "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR",
                                       "REG_RESOURCE_REQUIREMENTS_LIST",
                                       "REG_QWORD"};
  // Codes past the table give nullptr, which ShowValue replaces with a hex form.
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

// Data as the query layout shows it: texts as they are, lists joined by "\0", numbers as 0x
// followed by lower-case hex digits, everything else (and numbers of the wrong size) as
// upper-case hex digits without separators.
std::string ShowData(const RegistryValue& v) {
  // Tries the views in order: text, list, 32-bit number, 64-bit number, then raw bytes. For
  // example, a DWORD of 255 shows as 0xff, and the bytes 0a ff show as 0AFF.
  if (auto text = v.AsString()) return *text;
  if (auto list = v.AsMultiString()) {
    std::string joined;
    // Puts the two characters backslash and zero between entries, the same default separator that
    // add splits on. So {"a","b"} shows as a\0b.
    for (size_t i = 0; i < list->size(); ++i) joined += (i ? "\\0" : "") + (*list)[i];
    return joined;
  }
  // 32 bytes hold the longest number text, "0x" plus 16 hex digits, and each two-digit byte.
  char buf[32];
  if (auto n = v.AsDword()) {
    std::snprintf(buf, sizeof buf, "0x%x", *n);
    return buf;
  }
  if (auto n = v.AsQword()) {
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(*n));
    return buf;
  }
  std::string hex;
  for (std::uint8_t b : v.data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

void ShowValue(std::ostream& out, const std::string& name, const RegistryValue& v) {
  const char* type = TypeName(v.type);
  char unknown[24];
  if (type == nullptr) {
    // For example, type 0x20 shows as REG_0x20; 24 bytes fit "REG_0x", eight hex digits and the
    // terminator.
    std::snprintf(unknown, sizeof unknown, "REG_0x%X", v.type);
    type = unknown;
  }
  // One value per line: four spaces before the name and between name, type and data.
  out << "    " << ShownName(name) << "    " << type << "    " << ShowData(v) << '\n';
}

// Opens the key with the given access or fails with the registry's message, e.g. kNotFound for a
// missing key.
RegistryKey OpenOrFail(const platform::Registry& registry, const KeyName& k, std::uint32_t access) {
  RegistryKey key;
  Check(registry.OpenKey(k.root, k.path, access, key), registry);
  return key;
}

// Needs exactly n operands. With too many, the first surplus one is quoted; for n=1 and operands
// {A, B}, B is named.
void NeedOperands(const Command& c, size_t n) {
  if (c.operands.size() != n)
    Fail(c.operands.size() < n
             ? "FEHLER: Zu wenige Angaben. \"kalivo-reg --help\" zeigt den Aufruf."
             : "FEHLER: Zu viele Angaben: \"" + c.operands[n] + "\".");
}

// Used by every verb but add, so a misplaced /t, /d or /s fails instead of being ignored.
void NoDataOptions(const Command& c) {
  if (c.type || c.data || c.separator) Fail("FEHLER: /t, /d und /s gehören nur zu add.");
}

// The key is opened before anything is printed, so a missing key fails without output. The heading
// is the stored spelling from StoredName.
int Query(const Command& c, const platform::Registry& registry, std::ostream& out) {
  NeedOperands(c, 1);
  NoDataOptions(c);
  const KeyName k = ParseKey(c.operands[0]);
  RegistryKey key = OpenOrFail(registry, k, platform::KEY_READ);
  const std::string full = StoredName(registry, k);
  out << '\n' << full << '\n';
  // With /v or /ve only that one value is shown, looked up under its stored spelling.
  if (c.valueName) {
    const std::string name = StoredValueName(registry, key, *c.valueName);
    RegistryValue v;
    long rc = key.QueryValue(name, v);
    // A missing default value is no error: the placeholder line is printed as REG_SZ and the
    // result is 0. Any other missing name fails with kNotFound.
    if (rc == platform::ERROR_FILE_NOT_FOUND && c.valueName->empty()) {
      out << "    " << kDefaultName << "    REG_SZ    (Wert nicht festgelegt)\n\n";
      return 0;
    }
    Check(rc, registry);
    ShowValue(out, name, v);
    out << '\n';
    return 0;
  }
  // Without a value option, every value is shown in listing order, then a blank line, then each
  // subkey as a full path under the stored heading.
  std::vector<std::string> names;
  Check(key.ValueNames(names), registry);
  for (const std::string& name : names) {
    RegistryValue v;
    Check(key.QueryValue(name, v), registry);
    ShowValue(out, name, v);
  }
  std::vector<std::string> subKeys;
  Check(key.SubKeyNames(subKeys), registry);
  out << '\n';
  for (const std::string& sub : subKeys) out << full << '\\' << sub << '\n';
  return 0;
}

// Reads decimal, or hex after a 0x/0X prefix, up to max. Blanks at the ends are trimmed, and any
// other non-digit fails. "0x" alone stays decimal and fails at the 'x'.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  std::string_view s = TrimView(text);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char ch : s) {
    int d = ch >= '0' && ch <= '9'                 ? ch - '0'
            : base == 16 && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
            : base == 16 && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : -1;
    // Rejects before multiplying when n*base+d would exceed max. For max 0xFFFFFFFF, "4294967295"
    // passes because 429496729 is not above (4294967295-5)/10. "4294967296" fails because
    // (4294967295-6)/10 is 429496728.
    if (d < 0 || n > (max - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
      return std::nullopt;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return n;
}

// Builds the value from /t (REG_SZ by default, any case) and /d (empty by default) without
// touching the registry.
RegistryValue MakeValue(const Command& c) {
  const std::string type = runtime::ToUpperText(c.type.value_or("REG_SZ"));
  const std::string data = c.data.value_or("");
  // /s with any other type fails, including the default REG_SZ.
  if (c.separator && type != "REG_MULTI_SZ") Fail("FEHLER: /s gilt nur für REG_MULTI_SZ.");
  if (type == "REG_SZ") return RegistryValue::String(data);
  if (type == "REG_EXPAND_SZ") return RegistryValue::String(data, platform::REG_EXPAND_SZ);
  if (type == "REG_MULTI_SZ") {
    // The default separator is the two characters backslash and zero, not a NUL byte.
    std::string sep = c.separator.value_or("\\0");
    if (sep.empty()) Fail("FEHLER: Das Trennzeichen für /s darf nicht leer sein.");
    std::vector<std::string> strings;
    // Empty data gives an empty list. Splitting "a\0b\0" yields a, b and a final empty text that
    // is dropped. "a\0\0b" fails on its empty middle text, and data equal to one separator leaves
    // one empty text, which fails too.
    if (!data.empty()) {
      size_t start = 0;
      for (;;) {
        size_t at = data.find(sep, start);
        strings.push_back(data.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) break;
        start = at + sep.size();
      }
      // A list ending in the separator has no empty last text (it would end the list).
      if (strings.back().empty()) strings.pop_back();
      for (const std::string& s : strings)
        if (s.empty()) Fail("FEHLER: REG_MULTI_SZ kann keinen leeren Text in der Mitte enthalten.");
    }
    return RegistryValue::MultiString(strings);
  }
  if (type == "REG_DWORD" || type == "REG_QWORD") {
    const bool dword = type == "REG_DWORD";
    // Empty /d gives 0. REG_DWORD is limited to 32 bits, so 0x100000000 fails rather than being
    // cut.
    std::optional<std::uint64_t> n =
        data.empty() ? std::optional<std::uint64_t>(0)
                     : ParseNumber(data, dword ? 0xFFFFFFFFull : ~std::uint64_t{0});
    if (!n)
      Fail("FEHLER: \"" + data + "\" ist keine gültige Zahl für " + type +
           " (dezimal oder mit 0x hexadezimal).");
    return dword ? RegistryValue::Dword(static_cast<std::uint32_t>(*n)) : RegistryValue::Qword(*n);
  }
  if (type == "REG_BINARY" || type == "REG_NONE") {
    std::vector<std::uint8_t> bytes;
    // Two hex digits per byte with no separators: "0a1bff" gives 0A 1B FF, while an odd length
    // such as "abc" fails.
    if (data.size() % 2 != 0)
      Fail("FEHLER: \"" + data + "\" ist keine gültige Folge von Hexadezimalziffern-Paaren.");
    for (size_t i = 0; i < data.size(); i += 2) {
      std::optional<std::uint64_t> b = ParseNumber("0x" + data.substr(i, 2), 0xFF);
      // ParseNumber trims the pair, so "a " would pass as 0x0A; the explicit space check rejects
      // it.
      if (!b || data[i] == ' ' || data[i + 1] == ' ')
        Fail("FEHLER: \"" + data + "\" ist keine gültige Folge von Hexadezimalziffern-Paaren.");
      bytes.push_back(static_cast<std::uint8_t>(*b));
    }
    return RegistryValue::Binary(std::move(bytes),
                                 type == "REG_NONE" ? platform::REG_NONE : platform::REG_BINARY);
  }
  // Reached only with an explicit /t, because the REG_SZ default returned earlier, so c.type holds
  // a value; it is quoted as typed.
  Fail("FEHLER: Unbekannter Typ \"" + *c.type +
       "\". Möglich sind REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY "
       "und REG_NONE.");
}

int Add(const Command& c, const platform::Registry& registry, std::istream& in, std::ostream& out) {
  NeedOperands(c, 1);
  const KeyName k = ParseKey(c.operands[0]);
  // /t or /d without a value name set the default value.
  std::optional<std::string> name = c.valueName;
  // For example, "add KEY /d x" sets the default value to the text x. Without /v, /ve, /t, /d and
  // /s, only the key is created.
  if (!name && (c.type || c.data || c.separator)) name = "";
  std::optional<RegistryValue> value;
  if (name) value = MakeValue(c);  // checked before anything is changed
  RegistryKey key;
  Check(registry.CreateKey(k.root, k.path, platform::KEY_ALL_ACCESS, key), registry);
  if (value) {
    RegistryValue old;
    // Asks only when the value already exists and /f is absent, showing its stored spelling. A
    // refusal throws before SetValue, but the key created above stays.
    if (!c.force && key.QueryValue(*name, old) == platform::ERROR_SUCCESS &&
        !Confirm("Wert \"" + ShownName(StoredValueName(registry, key, *name)) +
                     "\" existiert bereits. Überschreiben",
                 in, out))
      Fail("Der Vorgang wurde vom Benutzer abgebrochen.");
    Check(key.SetValue(*name, *value), registry);
  }
  out << kDone << '\n';
  return 0;
}

int Delete(const Command& c, const platform::Registry& registry, std::istream& in,
           std::ostream& out) {
  NeedOperands(c, 1);
  NoDataOptions(c);
  const KeyName k = ParseKey(c.operands[0]);
  // Opened with full access before any question, so a missing key fails without asking.
  RegistryKey key = OpenOrFail(registry, k, platform::KEY_ALL_ACCESS);
  if (c.valueName) {
    RegistryValue old;
    // A missing value fails here with kNotFound before the question is asked.
    Check(key.QueryValue(*c.valueName, old), registry);
    if (!c.force &&
        !Confirm("Registrierungswert \"" + ShownName(StoredValueName(registry, key, *c.valueName)) +
                     "\" löschen",
                 in, out))
      Fail("Der Vorgang wurde vom Benutzer abgebrochen.");
    Check(key.DeleteValue(*c.valueName), registry);
  } else {
    // An empty path means the root itself, as for plain HKCU.
    if (key.Path().empty()) Fail("FEHLER: Ein Stammschlüssel kann nicht gelöscht werden.");
    // The confirmation names the key in its stored spelling.
    const std::string full = StoredName(registry, k);
    if (!c.force && !Confirm("Registrierungsschlüssel \"" + full + "\" endgültig löschen", in, out))
      Fail("Der Vorgang wurde vom Benutzer abgebrochen.");
    // Splits the opened key's path at its last backslash. "Software\Pelisto\Old" deletes "Old"
    // from "Software\Pelisto", and a one-level path is deleted straight from the root key.
    const std::string path = key.Path();
    const size_t sep = path.rfind('\\');
    RegistryKey parent = registry.Root(k.root);
    if (sep != std::string::npos)
      Check(registry.OpenKey(k.root, path.substr(0, sep), platform::KEY_ALL_ACCESS, parent),
            registry);
    Check(parent.DeleteTree(sep == std::string::npos ? path : path.substr(sep + 1)), registry);
  }
  out << kDone << '\n';
  return 0;
}

// Copies the key with everything below it into `tree`.
void Collect(const platform::Registry& registry, const RegistryKey& key,
             platform::regtext::Key& tree) {
  // Copies values first, then each subkey recursively, each opened read-only. Any failing registry
  // call aborts the whole export through Check.
  std::vector<std::string> names;
  Check(key.ValueNames(names), registry);
  for (const std::string& name : names) {
    RegistryValue v;
    Check(key.QueryValue(name, v), registry);
    tree.SetValue(name, std::move(v));
  }
  Check(key.SubKeyNames(names), registry);
  for (const std::string& name : names) {
    RegistryKey child;
    Check(key.OpenKey(name, platform::KEY_READ, child), registry);
    Collect(registry, child, tree.FindOrCreate(name));
  }
}

int Export(const Command& c, const platform::Registry& registry, std::istream& in,
           std::ostream& out) {
  NeedOperands(c, 2);
  NoDataOptions(c);
  // /y is the only option export takes; /t, /d and /s were rejected just above.
  if (c.valueName || c.force) Fail("FEHLER: /v, /ve und /f gehören nicht zu export.");
  const KeyName k = ParseKey(c.operands[0]);
  const std::string& file = c.operands[1];
  RegistryKey key = OpenOrFail(registry, k, platform::KEY_READ);
  platform::regtext::Key tree;
  // The tree is complete in memory before the file question, so a read failure leaves an existing
  // file untouched.
  Collect(registry, key, tree);
  const std::string bytes = platform::regtext::ExportKey(tree, StoredName(registry, k));
  struct stat st {};
  // Asks only when stat finds the path and /y is absent.
  if (!c.overwriteFile && ::stat(file.c_str(), &st) == 0 &&
      !Confirm("Die Datei \"" + file + "\" existiert bereits. Überschreiben", in, out))
    Fail("Der Vorgang wurde vom Benutzer abgebrochen.");
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // Checked after close, so errors from opening, writing or flushing all end here with exit 1.
  if (!f) Fail("FEHLER: Die Datei \"" + file + "\" kann nicht geschrieben werden.");
  out << kDone << '\n';
  return 0;
}

int Import(const Command& c, const platform::Registry& registry, std::ostream& out) {
  NeedOperands(c, 1);
  NoDataOptions(c);
  // Also rejects /y; /t, /d and /s were rejected just above.
  if (c.valueName || c.force || c.overwriteFile) Fail("FEHLER: import kennt keine Optionen.");
  const std::string& file = c.operands[0];
  std::ifstream f(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << f.rdbuf();
  // The state of f shows whether the open worked, so a file that cannot be opened fails here.
  if (!f) Fail("FEHLER: Die Datei \"" + file + "\" kann nicht gelesen werden.");

  std::vector<platform::regtext::Step> steps;
  platform::regtext::ParseError error;
  // The whole file becomes steps first. A parse error reports its line and reason before any
  // registry call.
  if (!platform::regtext::ParseSteps(bytes.str(), steps, error))
    Fail("FEHLER: Die Datei \"" + file + "\" ist in Zeile " + std::to_string(error.line) +
         " nicht lesbar: " + error.reason + ". Es wurde nichts geändert.");
  // Every key is checked before the first change, so that a bad file changes nothing.
  std::vector<KeyName> keys(steps.size());
  // keys has one slot per step, but only key and delete-key steps fill theirs, with the root from
  // s.root and the path joined from s.path by backslashes.
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    if (s.kind != platform::regtext::Step::kKey && s.kind != platform::regtext::Step::kDeleteKey)
      continue;
    std::string path;
    for (const std::string& part : s.path) path += (path.empty() ? "" : "\\") + part;
    if (!platform::SplitRegistryPath(s.root, keys[i].root, keys[i].path))
      Fail("FEHLER: Die Datei \"" + file + "\" nennt in Zeile " + std::to_string(s.line) +
           " den unbekannten Stamm \"" + s.root + "\". Es wurde nichts geändert.");
    // Replaces whatever path SplitRegistryPath took from s.root, so only s.path names the key
    // below the root.
    keys[i].path = path;
    // Deleting a root is refused here, as delete does for an empty path.
    if (s.kind == platform::regtext::Step::kDeleteKey && path.empty())
      Fail("FEHLER: Die Datei \"" + file + "\" will in Zeile " + std::to_string(s.line) +
           " einen Stammschlüssel löschen. Es wurde nichts geändert.");
  }

  // Holds the key of the latest key step; the value steps after it apply to that key.
  RegistryKey current;
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    switch (s.kind) {
      // Creates the key if needed and makes it the current key for the following value steps.
      case platform::regtext::Step::kKey:
        Check(registry.CreateKey(keys[i].root, keys[i].path, platform::KEY_ALL_ACCESS, current),
              registry);
        break;
      case platform::regtext::Step::kDeleteKey: {
        RegistryKey root = registry.Root(keys[i].root);
        long rc = root.DeleteTree(keys[i].path);
        // A key that does not exist counts as deleted, and other codes fail. A failure in this
        // loop ends the import with the earlier steps already applied.
        if (rc != platform::ERROR_FILE_NOT_FOUND) Check(rc, registry);
        break;
      }
      case platform::regtext::Step::kSetValue:
        Check(current.SetValue(s.name, s.value), registry);
        break;
      case platform::regtext::Step::kDeleteValue: {
        long rc = current.DeleteValue(s.name);
        // Deleting a value that is not there is ignored like a missing key.
        if (rc != platform::ERROR_FILE_NOT_FOUND) Check(rc, registry);
        break;
      }
    }
  }
  out << kDone << '\n';
  return 0;
}

}  // namespace

// An empty argument list prints the usage on err and returns 1. A help word or "-?" prints it on
// out and returns 0, checked before any parsing.
int RunRegTool(const std::vector<std::string>& args, const platform::Registry& registry,
               std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "FEHLER: Ungültige Syntax.\n\n" << Usage();
    return 1;
  }
  const std::string& first = args.front();
  if (runtime::IsHelpWord(first) || first == "-?") {
    out << Usage();
    return 0;
  }
  try {
    Command c = ParseArguments(args);
    // Verbs are compared upper-cased, so "query" and "Query" work alike.
    if (c.verb == "QUERY") return Query(c, registry, out);
    if (c.verb == "ADD") return Add(c, registry, in, out);
    if (c.verb == "DELETE") return Delete(c, registry, in, out);
    if (c.verb == "EXPORT") return Export(c, registry, in, out);
    if (c.verb == "IMPORT") return Import(c, registry, out);
    // Quotes the verb as typed, not the upper-cased one.
    Fail("FEHLER: Unbekannter Befehl \"" + first +
         "\". Möglich sind query, add, delete, export und import (--help zeigt den Aufruf).");
  } catch (const Failure& f) {
    // Only Failure is caught here; any other exception leaves RunRegTool.
    err << f.message << '\n';
    return 1;
  }
}

}  // namespace regtool
