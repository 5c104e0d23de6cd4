/*
 * Tests the file-backed registry end to end. Each test gets its own temporary folder and builds
 * FileRegistry instances on user.reg and system.reg there. The tests drive those instances through
 * RegistryKey and the one-call helpers, then check both the returned codes and the bytes that end
 * up on disk. Raw bytes written with Spit plant exports and malformed hives. HiveText decodes what
 * the registry wrote, and forked child processes cover concurrent writers and an unprivileged
 * user.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/code_page.h"
#include "platform/reg_text.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The TempFolder member is built before SetUp runs, so dir_ is always a fresh, empty folder for
// each test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.String(); }

  // A newly constructed FileRegistry rather than a copy of an earlier one; tests call it again
  // when a reading should not go through the instance that did the writing.
  FileRegistry Fresh() const { return FileRegistry(RegistryFiles::InFolder(dir_)); }
  std::string UserFile() const { return dir_ + "/user.reg"; }
  std::string SystemFile() const { return dir_ + "/system.reg"; }

  // Binary mode keeps CR LF and the UTF-16 byte pairs exactly as they lie in the file.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A hive file's text: UTF-16LE behind its byte order mark, as it is written.
  static std::string HiveText(const std::string& path) {
    const std::string bytes = Slurp(path);
    // EXPECT rather than ASSERT because the helper returns a value; a missing byte order mark is
    // reported and decoding goes on regardless.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << path;
    std::u16string units;
    // Bytes are paired low byte first, so 'A',0 gives U+0041; the condition i + 1 < size drops a
    // trailing odd byte instead of reading past the end.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
    return Utf16ToUtf8(units);
  }
  // Truncates and writes the bytes unchanged, which lets a test plant content the registry itself
  // would never write.
  static void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  testing::TempFolder folder_{"kalivo-reg"};
  std::string dir_;
};

struct NamedValue {
  std::string name;
  RegistryValue value;
};

// One value per awkward case of the text format: quotes and backslashes that need escaping,
// non-ASCII text, an empty string, embedded CR LF, REG_EXPAND_SZ, an empty list, a DWORD with its
// high bit set and zero, a QWORD, long and empty binaries, a type number outside the enum, REG_SZ
// data without a terminator, and a value literally named "@" that must not merge with the default
// value. The order matters because the test compares enumeration order against it.
std::vector<NamedValue> EveryKindOfValue() {
  std::vector<std::uint8_t> many;
  // The cast wraps, e.g. i = 37 gives 259, stored as 3. The 100 bytes make a hex line long enough
  // that the writer has to continue it over several lines.
  for (int i = 0; i < 100; ++i) many.push_back(static_cast<std::uint8_t>(i * 7));
  return {
      {"", RegistryValue::String("Standardwert")},
      {"Pfad", RegistryValue::String(R"(C:\Programme\KALIVO\ "zitiert" \\server\)")},
      {R"(Name mit "Anführung" und \ Strich)", RegistryValue::String("Grüße, Ärzte €")},
      {"Leer", RegistryValue::String("")},
      {"Mehrzeilig", RegistryValue::String("Zeile 1\r\nZeile 2")},
      {"Erweitert", RegistryValue::String("%SystemRoot%\\system32", REG_EXPAND_SZ)},
      {"Liste", RegistryValue::MultiString({"Terminal Server", "Zwei", "Drei ü"})},
      {"LeereListe", RegistryValue::MultiString({})},
      {"Zahl", RegistryValue::Dword(0xDEADBEEF)},
      {"Null", RegistryValue::Dword(0)},
      {"Gross", RegistryValue::Qword(0x0123456789ABCDEFull)},
      {"Bytes", RegistryValue::Binary(many)},
      {"KeineBytes", RegistryValue::Binary({})},
      {"Nichts", RegistryValue::Binary({1, 2}, REG_NONE)},
      {"Eigener Typ", RegistryValue::Binary({0xFF}, 0x12345)},
      {"Ohne NUL", RegistryValue::Binary({'a', 0}, REG_SZ)},
      {"@", RegistryValue::String("heißt wirklich @")},
  };
}

// Writes every kind of value, checks parts of the written text, reads everything back through a
// new instance and finally checks that parsing and serializing the file reproduces it byte for
// byte.
TEST_F(RegistryTest, EveryValueTypeSurvivesTheFile) {
  const std::string keyPath = R"(Software\VELMORA Duzazevozerevu\Kalivo [x] Ü)";
  {
    // Scoped so that this registry and its key are gone before the file is inspected.
    FileRegistry reg = Fresh();
    RegistryKey key;
    ASSERT_EQ(reg.CreateKey(HKEY_CURRENT_USER, keyPath, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
    for (const NamedValue& v : EveryKindOfValue())
      ASSERT_EQ(key.SetValue(v.name, v.value), ERROR_SUCCESS) << v.name;
  }
  // HiveText also checks the byte order mark.
  const std::string text = HiveText(UserFile());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n\r\n", 0), 0u);
  EXPECT_NE(text.find(R"("Pfad"="C:\\Programme\\KALIVO\\ \"zitiert\" \\\\server\\")"),
            std::string::npos)
      << text;
  // A DWORD is written as eight lowercase hex digits with CR LF after it.
  EXPECT_NE(text.find("\"Zahl\"=dword:deadbeef\r\n"), std::string::npos);
  // The default value, name "", is written as @.
  EXPECT_NE(text.find("@=\"Standardwert\"\r\n"), std::string::npos);

  RegistryKey key;
  // The read side is a new instance.
  ASSERT_EQ(Fresh().OpenKey(HKEY_CURRENT_USER, keyPath, KEY_READ, key), ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(key.ValueNames(names), ERROR_SUCCESS);
  const auto expected = EveryKindOfValue();
  ASSERT_EQ(names.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(names[i], expected[i].name);  // values keep their order
    RegistryValue back;
    ASSERT_EQ(key.QueryValue(expected[i].name, back), ERROR_SUCCESS) << expected[i].name;
    // The defaulted operator== compares type and every data byte, so the custom type 0x12345 and
    // the unterminated REG_SZ data must come back unchanged.
    EXPECT_EQ(back, expected[i].value) << expected[i].name;
  }

  // A second round through the text changes nothing.
  regtext::Key tree;
  regtext::ParseError error;
  const std::string bytes = Slurp(UserFile());
  // The parser and serializer from reg_text.h work on the file directly. Equality with the input
  // shows that the written form is a fixed point.
  ASSERT_TRUE(regtext::Parse(bytes, HKEY_CURRENT_USER, tree, error)) << error.line << error.reason;
  EXPECT_EQ(regtext::Serialize(tree, HKEY_CURRENT_USER), bytes);
}

TEST_F(RegistryTest, ValueAccessors) {
  // "abc" becomes three UTF-16LE units plus a two-byte terminator: 8 bytes.
  EXPECT_EQ(RegistryValue::String("abc").data,
            (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  // Reading stops at the first NUL unit, so the 'b' after it is not part of the text.
  EXPECT_EQ(RegistryValue::Binary({'a', 0, 0, 0, 'b', 0}, REG_SZ).AsString(), "a");
  EXPECT_EQ(RegistryValue::Binary({'a', 0, 'b'}, REG_SZ).AsString(), "a");  // odd byte ignored
  EXPECT_EQ(RegistryValue::Dword(7).AsString(), std::nullopt);
  // A REG_DWORD value must hold exactly 4 bytes; 2 bytes give std::nullopt.
  EXPECT_EQ(RegistryValue::Binary({1, 0}, REG_DWORD).AsDword(), std::nullopt);
  // Here the type decides: REG_QWORD is not REG_DWORD.
  EXPECT_EQ(RegistryValue::Qword(5).AsDword(), std::nullopt);
  EXPECT_EQ(RegistryValue::MultiString({"a", "b"}).AsMultiString(),
            (std::vector<std::string>{"a", "b"}));
}

// A hive as the Windows registry editor exports it: UTF-16LE with BOM, CRLF line ends, long
// binary values continued over lines.
std::string WindowsEditorExport() {
  // Uses the editor's features: a comment line, line continuation with a trailing backslash and an
  // indented next line, hex(7), hex(2), hex(b), hex and hex(0) values, key names in a case other
  // than the lookups use, and a HKEY_CLASSES_ROOT section inside the machine file.
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelisto]\r\n"
      u"\"ServerName\"=\"qm-server\"\r\n"
      u"\"ApachePort\"=\"8080\"\r\n"
      u"@=\"Pelisto Ärzte\"\r\n"
      u"\r\n"
      u"; a comment line\r\n"
      u"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ProductOptions]\r\n"
      u"\"ProductSuite\"=hex(7):54,00,65,00,72,00,6d,00,69,00,6e,00,61,00,6c,00,20,00,\\\r\n"
      u"  53,00,65,00,72,00,76,00,65,00,72,00,00,00,00,00\r\n"
      u"\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
      u"  00,25,00,00,00\r\n"
      u"\"Release\"=dword:00060636\r\n"
      u"\"Big\"=hex(b):ef,cd,ab,89,67,45,23,01\r\n"
      u"\"Raw\"=hex:00,ff,10\r\n"
      u"\"Nothing\"=hex(0):\r\n"
      u"\r\n"
      u"[HKEY_CLASSES_ROOT\\TypeLib\\{00020430-0000-0000-C000-000000000046}\\2.0\\0\\win32]\r\n"
      u"@=\"C:\\\\Windows\\\\System32\\\\stdole2.tlb\"\r\n";
  // The BOM first, then each char16_t as low byte and high byte. Every character here is a single
  // UTF-16 unit.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The lookups deliberately use other letter cases than the file, e.g. "Software\pelisto" and
// "servername", so key and value names must match case-insensitively.
void ExpectWindowsEditorMeaning(const Registry& reg) {
  const std::string pelisto = R"(Software\pelisto)";
  EXPECT_EQ(reg.ReadString(HKEY_LOCAL_MACHINE, pelisto, "servername"), "qm-server");
  EXPECT_EQ(reg.ReadString(HKEY_LOCAL_MACHINE, pelisto, "ApachePort"), "8080");
  EXPECT_EQ(reg.ReadString(HKEY_LOCAL_MACHINE, pelisto, ""), "Pelisto Ärzte");
  const std::string options = R"(System\CurrentControlSet\Control\ProductOptions)";
  EXPECT_EQ(reg.ReadValue(HKEY_LOCAL_MACHINE, options, "ProductSuite")->AsMultiString(),
            (std::vector<std::string>{"Terminal Server"}));
  // hex(2) yields type REG_EXPAND_SZ, and the text stays unexpanded.
  std::optional<RegistryValue> path = reg.ReadValue(HKEY_LOCAL_MACHINE, options, "Path");
  EXPECT_EQ(path->type, REG_EXPAND_SZ);
  EXPECT_EQ(path->AsString(), "%SystemRoot%");
  // The eight hex digits after dword: are the number itself, 0x00060636.
  EXPECT_EQ(reg.ReadDword(HKEY_LOCAL_MACHINE, options, "Release"), 0x60636u);
  // The eight hex(b) bytes are read little-endian, lowest byte first.
  EXPECT_EQ(reg.ReadValue(HKEY_LOCAL_MACHINE, options, "Big")->AsQword(), 0x0123456789abcdefull);
  EXPECT_EQ(*reg.ReadValue(HKEY_LOCAL_MACHINE, options, "Raw"),
            RegistryValue::Binary({0x00, 0xff, 0x10}));
  // hex(0): with nothing after the colon is REG_NONE with empty data.
  EXPECT_EQ(*reg.ReadValue(HKEY_LOCAL_MACHINE, options, "Nothing"),
            RegistryValue::Binary({}, REG_NONE));
  // A classes section in the machine file lands below Software\Classes.
  EXPECT_EQ(
      reg.ReadString(
          HKEY_LOCAL_MACHINE,
          R"(Software\Classes\TypeLib\{00020430-0000-0000-C000-000000000046}\2.0\0\win32)", ""),
      R"(C:\Windows\System32\stdole2.tlb)");
}

// Reads a planted export as the machine hive, writes one value, then checks that the rewritten
// file still means the same.
TEST_F(RegistryTest, ReadsTheWindowsEditorFormat) {
  Spit(SystemFile(), WindowsEditorExport());
  ExpectWindowsEditorMeaning(Fresh());

  // After a write the file is in the editor's export form and still means the same.
  ASSERT_EQ(Fresh().WriteDword(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Pelisto)", "Neu", 1), ERROR_SUCCESS);
  // After the rewrite the section header keeps the key's spelling and is written with CR LF.
  const std::string text = HiveText(SystemFile());
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pelisto]\r\n"), std::string::npos);
  ExpectWindowsEditorMeaning(Fresh());
  // The new value is found again with all-lowercase names.
  EXPECT_EQ(Fresh().ReadDword(HKEY_LOCAL_MACHINE, "software\\pelisto", "neu"), 1u);
}

// Each case is a hive with one defect, together with the line the message must name. The contents
// use LF line ends and UTF-8 without a BOM, so they also go through the UTF-8 reading path.
TEST_F(RegistryTest, UnparsableHiveIsReportedAndLeftAlone) {
  struct Case {
    std::string content;
    int line;
  };
  const Case cases[] = {
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n",
       4},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"offen\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,zz\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\\n", 3},
      {"Windows Registry Editor Version 5.00\n\"x\"=\"ohne Schlüssel\"\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nirgendwas\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"\xC3\x28\"\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", 1},
  };
  // Each case overwrites user.reg and uses a new instance, so no case sees the error of the
  // previous one.
  for (const Case& c : cases) {
    Spit(UserFile(), c.content);
    FileRegistry reg = Fresh();
    RegistryKey key;
    EXPECT_EQ(reg.OpenKey(HKEY_CURRENT_USER, "A", KEY_READ, key), ERROR_BADDB) << c.content;
    const std::string message = reg.LastErrorMessage();
    EXPECT_NE(message.find(UserFile()), std::string::npos) << message;
    EXPECT_NE(message.find("Zeile " + std::to_string(c.line) + " "), std::string::npos) << message;
    // Writing is refused as well, and the next check shows that the file bytes are untouched.
    EXPECT_EQ(reg.WriteString(HKEY_CURRENT_USER, "A", "x", "neu"), ERROR_BADDB);
    EXPECT_EQ(reg.ReadString(HKEY_CURRENT_USER, "A", "x"), std::nullopt);
    EXPECT_EQ(Slurp(UserFile()), c.content);
    // The other hive is not affected.
    EXPECT_EQ(reg.WriteString(HKEY_LOCAL_MACHINE, "A", "x", "neu"), ERROR_SUCCESS);
  }
  // Three entries also means that no lock file was left for the refused user hive.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 3u);  // both hives and the machine lock file, no temporary leftovers
}

// Checks that each operation needs the access it was opened with, whatever the hive file would
// allow.
TEST_F(RegistryTest, AccessRightsOfAnOpenKey) {
  FileRegistry reg = Fresh();
  ASSERT_EQ(reg.WriteString(HKEY_CURRENT_USER, "Software\\OV\\Sub", "v", "1"), ERROR_SUCCESS);
  RegistryKey readOnly;
  // KEY_READ is 0x20019, which holds KEY_QUERY_VALUE 0x1 and KEY_ENUMERATE_SUB_KEYS 0x8 but
  // neither KEY_SET_VALUE 0x2 nor KEY_CREATE_SUB_KEY 0x4.
  ASSERT_EQ(reg.OpenKey(HKEY_CURRENT_USER, "Software\\OV", KEY_READ, readOnly), ERROR_SUCCESS);
  RegistryKey out;
  EXPECT_EQ(readOnly.SetValue("v", RegistryValue::Dword(1)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readOnly.DeleteValue("v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readOnly.CreateKey("Neu", KEY_ALL_ACCESS, out), ERROR_ACCESS_DENIED);
  // DeleteTree needs KEY_SET_VALUE or KEY_CREATE_SUB_KEY, and KEY_READ has neither.
  EXPECT_EQ(readOnly.DeleteTree("Sub"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readOnly.CreateKey("Sub", KEY_READ, out), ERROR_SUCCESS);  // existing: just opens

  RegistryKey writeOnly;
  // KEY_SET_VALUE alone allows writing but neither querying nor enumerating.
  ASSERT_EQ(reg.OpenKey(HKEY_CURRENT_USER, "Software\\OV\\Sub", KEY_SET_VALUE, writeOnly),
            ERROR_SUCCESS);
  RegistryValue v;
  EXPECT_EQ(writeOnly.QueryValue("v", v), ERROR_ACCESS_DENIED);
  std::string name;
  EXPECT_EQ(writeOnly.EnumKey(0, name), ERROR_ACCESS_DENIED);
  EXPECT_EQ(writeOnly.SetValue("w", RegistryValue::Dword(2)), ERROR_SUCCESS);
  EXPECT_EQ(reg.ReadDword(HKEY_CURRENT_USER, "Software\\OV\\Sub", "w"), 2u);
  // The refused CreateKey left no trace in the file.
  EXPECT_EQ(HiveText(UserFile()).find("Neu"), std::string::npos);
}

// The hive file is readable but its folder is not writable, so replacing the file by rename cannot
// work.
TEST_F(RegistryTest, HiveInAFolderWithoutWriteRightsCannotBeOpenedForWriting) {
  fs::create_directories(dir_ + "/ro");
  // Creates system.reg while the folder is still writable; the result is not checked here because
  // check() reads the value back.
  FileRegistry(RegistryFiles::InFolder(dir_ + "/ro")).WriteDword(HKEY_LOCAL_MACHINE, "A", "x", 1);
  // The temporary folder is opened to everyone so that the child process below, running as another
  // user, can reach the hive.
  fs::permissions(dir_, fs::perms::all);
  // Mode 0755: the owner keeps write rights for now; others can only read and traverse.
  fs::permissions(dir_ + "/ro", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  // Returns a bool so the same checks serve as a test in this process or as a child's exit status.
  auto check = [&] {
    FileRegistry reg(RegistryFiles::InFolder(dir_ + "/ro"));
    RegistryKey key;
    return reg.OpenKey(HKEY_LOCAL_MACHINE, "A", KEY_WRITE, key) == ERROR_ACCESS_DENIED &&
           reg.OpenKey(HKEY_LOCAL_MACHINE, "A", KEY_READ, key) == ERROR_SUCCESS &&
           reg.ReadDword(HKEY_LOCAL_MACHINE, "A", "x") == 1u &&
           reg.WriteDword(HKEY_LOCAL_MACHINE, "A", "y", 1) == ERROR_ACCESS_DENIED &&
           reg.LastErrorMessage().find("system.reg") != std::string::npos;
  };
  // For an ordinary user, removing the owner's write bit makes the folder unwritable to that user.
  if (geteuid() != 0) {
    fs::permissions(dir_ + "/ro", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(check());
    return;
  }
  // root may write everywhere: check as an ordinary user in a child process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group has to be dropped first, because after setuid the process may no longer change it.
    // Exit status 2 separates a failed drop of rights from a failed check.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // _exit skips destructors and exit handlers, so the child neither removes the temporary folder
    // nor runs test framework teardown.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Covers case-insensitive lookup, enumeration order, name checks, the result codes of the helpers
// and what a deleted or closed key answers.
TEST_F(RegistryTest, KeysValuesAndErrorCodes) {
  FileRegistry reg = Fresh();
  RegistryKey app;
  bool created = false;
  ASSERT_EQ(reg.CreateKey(HKEY_CURRENT_USER, "Software\\OV\\Setup", KEY_ALL_ACCESS, app, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // The same path in other letter cases opens the existing key, so created becomes false.
  ASSERT_EQ(reg.CreateKey(HKEY_CURRENT_USER, "SOFTWARE\\ov\\SETUP", KEY_ALL_ACCESS, app, &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
  RegistryKey sub;
  for (const char* name : {"zeta", "Alpha", "beta", "_under"})
    ASSERT_EQ(app.CreateKey(name, KEY_READ, sub), ERROR_SUCCESS);
  ASSERT_EQ(app.SetValue("Zweiter", RegistryValue::Dword(2)), ERROR_SUCCESS);
  ASSERT_EQ(app.SetValue("Erster", RegistryValue::Dword(1)), ERROR_SUCCESS);
  // This replaces the data of "Zweiter" but keeps its first spelling and its place.
  ASSERT_EQ(app.SetValue("ZWEITER", RegistryValue::Dword(22)), ERROR_SUCCESS);

  std::vector<std::string> names;
  ASSERT_EQ(app.SubKeyNames(names), ERROR_SUCCESS);
  // The expected order is that of comparing names folded to upper case: '_' is 0x5F and sorts
  // after 'Z' at 0x5A.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta", "_under"}));
  ASSERT_EQ(app.ValueNames(names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"Zweiter", "Erster"}));  // first spelling kept

  std::string name;
  RegistryValue value;
  EXPECT_EQ(app.EnumKey(1, name), ERROR_SUCCESS);
  EXPECT_EQ(name, "beta");
  // Index 4 equals the number of subkeys, one past the last.
  EXPECT_EQ(app.EnumKey(4, name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(app.EnumValue(0, name, &value), ERROR_SUCCESS);
  // Index 0 is "Zweiter", which holds 22 after the overwrite.
  EXPECT_EQ(value.AsDword(), 22u);
  EXPECT_EQ(app.EnumValue(2, name), ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(app.QueryValue("fehlt", value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(app.DeleteValue("fehlt"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(app.DeleteValue("erster"), ERROR_SUCCESS);
  EXPECT_EQ(reg.OpenKey(HKEY_CURRENT_USER, "Software\\Fehlt", KEY_READ, sub), ERROR_FILE_NOT_FOUND);
  // A control character is refused in a value name, and a tab in a key name, because neither
  // survives the text format.
  EXPECT_EQ(app.SetValue("Zeile\nUmbruch", RegistryValue::Dword(1)), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(app.CreateKey("Tab\tName", KEY_READ, sub), ERROR_INVALID_PARAMETER);

  long status = 0;
  // The value exists but is a DWORD, so the string read gives std::nullopt with
  // ERROR_INVALID_DATA; a missing value gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(reg.ReadString(HKEY_CURRENT_USER, "Software\\OV\\Setup", "Zweiter", &status),
            std::nullopt);
  EXPECT_EQ(status, ERROR_INVALID_DATA);
  EXPECT_EQ(reg.ReadDword(HKEY_CURRENT_USER, "Software\\OV\\Setup", "Nix", &status), std::nullopt);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);

  // Deleting: only leaves with DeleteKey, whole trees with DeleteTree.
  RegistryKey alpha;
  // Opened here so that this handle stays open while the key is deleted through app.
  ASSERT_EQ(app.OpenKey("Alpha", KEY_ALL_ACCESS, alpha), ERROR_SUCCESS);
  ASSERT_EQ(alpha.CreateKey("Kind", KEY_READ, sub), ERROR_SUCCESS);
  // DeleteKey refuses a key that has a subkey. The lowercase name still finds "Alpha".
  EXPECT_EQ(app.DeleteKey("alpha"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(app.DeleteKey("beta"), ERROR_SUCCESS);
  EXPECT_EQ(app.DeleteKey("beta"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(app.DeleteTree("ALPHA"), ERROR_SUCCESS);
  // The open handle answers from the registry as it is now, so every operation on it reports
  // ERROR_KEY_DELETED.
  EXPECT_EQ(alpha.SetValue("x", RegistryValue::Dword(1)), ERROR_KEY_DELETED);
  EXPECT_EQ(alpha.QueryValue("x", value), ERROR_KEY_DELETED);
  EXPECT_EQ(alpha.CreateKey("y", KEY_READ, sub), ERROR_KEY_DELETED);
  EXPECT_FALSE(reg.KeyExists(HKEY_CURRENT_USER, "Software\\OV\\Setup\\Alpha\\Kind"));

  alpha.Close();
  // A closed key and a default-constructed one both answer ERROR_INVALID_HANDLE.
  EXPECT_EQ(alpha.QueryValue("x", value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegistryKey().OpenKey("x", KEY_READ, sub), ERROR_INVALID_HANDLE);
}

// Two forked processes write 100 distinct values each into the same key of the same hive. Each
// write re-reads the hive under the lock, so neither process overwrites what the other added.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kPerWriter = 100;
  std::vector<pid_t> children;
  for (char writer : {'A', 'B'}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child exits with 1 on any failed write and never returns into the test framework.
    if (pid == 0) {
      FileRegistry reg = Fresh();
      int failures = 0;
      for (int i = 0; i < kPerWriter; ++i)
        failures += reg.WriteDword(HKEY_CURRENT_USER, "Software\\Gleichzeitig",
                                   std::string(1, writer) + std::to_string(i),
                                   static_cast<std::uint32_t>(i)) != ERROR_SUCCESS;
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryKey key;
  ASSERT_EQ(Fresh().OpenKey(HKEY_CURRENT_USER, "Software\\Gleichzeitig", KEY_READ, key),
            ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(key.ValueNames(names), ERROR_SUCCESS);
  // 200 names in total, "A0" to "A99" and "B0" to "B99".
  EXPECT_EQ(names.size(), 2u * kPerWriter);
  for (char writer : {'A', 'B'})
    for (int i = 0; i < kPerWriter; ++i)
      EXPECT_EQ(Fresh().ReadDword(HKEY_CURRENT_USER, "Software\\Gleichzeitig",
                                  std::string(1, writer) + std::to_string(i)),
                static_cast<std::uint32_t>(i));
}

// A writer killed between writing its temporary hive and the rename leaves that file behind;
// the next writer, holding the lock, knows it is dead and removes it. Other files stay.
TEST_F(RegistryTest, TheNextWriterRemovesWhatDeadWritersLeftBehind) {
  // Creates user.reg and user.reg.lock.
  ASSERT_EQ(Fresh().WriteDword(HKEY_CURRENT_USER, "Software\\Test", "a", 1), ERROR_SUCCESS);
  // The expectations show which names count as leftovers: "user.reg." followed by exactly six
  // characters. "alt" has three and "Ab12Cd7" has seven, so they stay; system.reg.Ab12Cd belongs
  // to the hive not being written.
  for (const char* name : {"user.reg.Ab12Cd", "user.reg.000000", "user.reg.alt", "user.reg.Ab12Cd7",
                           "system.reg.Ab12Cd"})
    Spit(dir_ + "/" + name, "Windows Registry Editor Version 5.00\r\n");
  // This second write to the user hive is the one that cleans up.
  ASSERT_EQ(Fresh().WriteDword(HKEY_CURRENT_USER, "Software\\Test", "b", 2), ERROR_SUCCESS);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"user.reg", "user.reg.lock", "user.reg.alt",
                                         "user.reg.Ab12Cd7", "system.reg.Ab12Cd"}));
  // The planted files did not displace the real hive content.
  EXPECT_EQ(Fresh().ReadDword(HKEY_CURRENT_USER, "Software\\Test", "a"), 1u);
}

// Builds overlapping Classes keys in both hives and checks reads, enumeration, where writes land
// and how deletion works through the merged view.
TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  FileRegistry reg = Fresh();
  ASSERT_EQ(reg.WriteString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", "", "txtfile"), 0);
  ASSERT_EQ(
      reg.WriteString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", "Content Type", "text/plain"),
      0);
  // The per-user key is spelled ".TXT", the machine key ".txt"; the merged view treats them as one
  // key.
  ASSERT_EQ(reg.WriteString(HKEY_CURRENT_USER, "Software\\Classes\\.TXT", "", "meinfile"), 0);
  ASSERT_EQ(reg.WriteString(HKEY_LOCAL_MACHINE, "Software\\Classes\\TypeLib\\{A}", "", "m"), 0);
  ASSERT_EQ(reg.WriteString(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{B}", "", "u"), 0);

  // The default value exists in both hives and the per-user one wins; "Content Type" exists only
  // in the machine hive and is read from there.
  EXPECT_EQ(reg.ReadString(HKEY_CLASSES_ROOT, ".txt", ""), "meinfile");
  EXPECT_EQ(reg.ReadString(HKEY_CLASSES_ROOT, ".txt", "Content Type"), "text/plain");
  EXPECT_TRUE(reg.KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{A}"));
  EXPECT_TRUE(reg.KeyExists(HKEY_CLASSES_ROOT, "clsid\\{b}"));

  RegistryKey root = reg.Root(HKEY_CLASSES_ROOT);
  std::vector<std::string> names;
  ASSERT_EQ(root.SubKeyNames(names), ERROR_SUCCESS);
  // One sorted list without duplicates. The name ".TXT" keeps the per-user spelling, and '.' sorts
  // before letters.
  EXPECT_EQ(names, (std::vector<std::string>{".TXT", "CLSID", "TypeLib"}));
  RegistryKey txt;
  ASSERT_EQ(root.OpenKey(".txt", KEY_ALL_ACCESS, txt), ERROR_SUCCESS);
  ASSERT_EQ(txt.ValueNames(names), ERROR_SUCCESS);
  // The per-user names come first, and the default value that both hives hold appears only once.
  EXPECT_EQ(names, (std::vector<std::string>{"", "Content Type"}));

  // A key present per user takes writes there; other keys go to the machine hive.
  ASSERT_EQ(txt.SetValue("PerceivedType", RegistryValue::String("text")), ERROR_SUCCESS);
  // .txt exists per user, so the write through the merged key landed in the user hive.
  EXPECT_EQ(reg.ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.txt", "PerceivedType"), "text");
  // TypeLib\{A} exists only in the machine hive, so the new subkey is created there and nothing
  // appears per user.
  ASSERT_EQ(reg.WriteString(HKEY_CLASSES_ROOT, "TypeLib\\{A}\\1.0", "", "Bibliothek"), 0);
  EXPECT_EQ(reg.ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\TypeLib\\{A}\\1.0", ""),
            "Bibliothek");
  EXPECT_FALSE(reg.KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\TypeLib"));
  // A key found in neither hive is created in the machine hive.
  ASSERT_EQ(reg.WriteString(HKEY_CLASSES_ROOT, "Neu.Klasse", "", "x"), 0);
  EXPECT_TRUE(reg.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\Neu.Klasse"));

  // Deleting through the merged view removes the key from both hives.
  EXPECT_EQ(root.DeleteTree(".txt"), ERROR_SUCCESS);
  // The key is gone from the merged view and from the machine hive, not only from the per-user
  // hive that answered first.
  EXPECT_FALSE(reg.KeyExists(HKEY_CLASSES_ROOT, ".txt"));
  EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt"));
}

// Neither hive has a Classes key, yet the root opens and lists nothing.
TEST_F(RegistryTest, ClassesRootWithoutAnyClassesKeyIsEmpty) {
  RegistryKey root = Fresh().Root(HKEY_CLASSES_ROOT);
  std::vector<std::string> names;
  EXPECT_EQ(root.SubKeyNames(names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  RegistryKey key;
  // An empty subkey path opens the root itself, because empty components are ignored.
  EXPECT_EQ(root.OpenKey("", KEY_READ, key), ERROR_SUCCESS);
  EXPECT_EQ(root.OpenKey("CLSID", KEY_READ, key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, WrapperSeesEveryCallOfTheKeysItHandsOut) {
  // A full disk while writing a value; everything else stays real.
  class FailingWrites : public RegistryWrapper {
   public:
    using RegistryWrapper::RegistryWrapper;
    // Every value write fails as if the disk were full, while key creation and reads still reach
    // the real registry.
    long SetKeyValue(const RegistryKey&, std::string_view, const RegistryValue&) const override {
      ++writes;
      return ERROR_REGISTRY_IO_FAILED;
    }
    // mutable because the overridden method is const.
    mutable int writes = 0;
  };
  FileRegistry real = Fresh();
  ASSERT_EQ(real.WriteString(HKEY_CURRENT_USER, "Software\\A", "x", "alt"), ERROR_SUCCESS);
  FailingWrites faulty(real);
  RegistryKey key;
  // Root() rebinds the key to the wrapper, so calls on this key come back to the wrapper.
  ASSERT_EQ(faulty.OpenKey(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, key), ERROR_SUCCESS);
  RegistryKey sub;
  // key.OpenKey goes through the wrapper's OpenSubKey, which rebinds sub as well; only then does
  // sub.SetValue reach the override.
  ASSERT_EQ(key.OpenKey("A", KEY_ALL_ACCESS, sub), ERROR_SUCCESS);  // a key of a key
  EXPECT_EQ(sub.SetValue("x", RegistryValue::String("neu")), ERROR_REGISTRY_IO_FAILED);
  // WriteString first creates Software\B through the real CreateSubKey and then fails at
  // SetKeyValue, which is why the key exists afterwards.
  EXPECT_EQ(faulty.WriteString(HKEY_CURRENT_USER, "Software\\B", "y", "z"),
            ERROR_REGISTRY_IO_FAILED);
  // Both paths counted: the key of a key and the helper.
  EXPECT_EQ(faulty.writes, 2);
  // The failed write left the old value in place.
  EXPECT_EQ(faulty.ReadString(HKEY_CURRENT_USER, "Software\\A", "x"), "alt");
  EXPECT_TRUE(faulty.KeyExists(HKEY_CURRENT_USER, "Software\\B"));  // creating keys went on
}

TEST_F(RegistryTest, HelpersUseTheEnvironment) {
  testing::ScopedEnv env;
  // Registry::Default() reads the environment at each call, so the free helpers now work on this
  // test's folder.
  env.Set("KALIVO_REGISTRY_DIR", dir_);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Pelisto", "ServerName", "qm"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, "Software\\Pelisto", "ApachePort", 8080), ERROR_SUCCESS);
  ASSERT_EQ(
      WriteDword(HKEY_CURRENT_USER, "Software\\VELMORA Duzazevozerevu\\Kalivo", "ServerTaskNr", 17),
      ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Pelisto", "ServerName"), "qm");
  EXPECT_EQ(
      ReadDword(HKEY_CURRENT_USER, "Software\\VELMORA Duzazevozerevu\\Kalivo", "ServerTaskNr"),
      17u);
  // ReadStringAt takes the last component as the value name and the rest as the key path.
  EXPECT_EQ(ReadStringAt("HKLM\\Software\\Pelisto\\ServerName"), "qm");
  // The DWORD 8080 comes back as its decimal text.
  EXPECT_EQ(ReadStringAt("HKEY_LOCAL_MACHINE\\Software\\Pelisto\\ApachePort"), "8080");
  EXPECT_EQ(ReadStringAt("HKLM\\Software\\Pelisto\\Fehlt"), std::nullopt);
  // HKU is not one of the accepted roots, so the result is std::nullopt.
  EXPECT_EQ(ReadStringAt("HKU\\x\\y"), std::nullopt);
  EXPECT_EQ(DeleteValue(HKEY_LOCAL_MACHINE, "Software\\Pelisto", "ServerName"), ERROR_SUCCESS);
  EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, "Software\\Pelisto", "ServerName").has_value());
  // Deleting a value leaves its key.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "software\\PELISTO"));
  // Both hives were written above, so both files now exist.
  EXPECT_TRUE(fs::exists(UserFile()));
  EXPECT_TRUE(fs::exists(SystemFile()));
}

// std::nullopt stands for a variable that is not set. An empty directory variable and a relative
// XDG_CONFIG_HOME are passed over, as the third case shows, and the user hive falls back to HOME.
TEST(RegistryFilesTest, LocationsFromTheEnvironment) {
  struct Case {
    std::optional<std::string> dir, xdg, home;
    std::string user, system;
  };
  const Case cases[] = {
      {"/srv/reg/", "/x", "/h", "/srv/reg/user.reg", "/srv/reg/system.reg"},
      {std::nullopt, "/x/cfg", "/h", "/x/cfg/kalivo/user.reg", "/var/lib/kalivo/system.reg"},
      {"", "relativ", "/h", "/h/.config/kalivo/user.reg", "/var/lib/kalivo/system.reg"},
      {std::nullopt, std::nullopt, "/home/praxis", "/home/praxis/.config/kalivo/user.reg",
       "/var/lib/kalivo/system.reg"},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    // The variables are set for this case alone.
    env.Set("KALIVO_REGISTRY_DIR", c.dir).Set("XDG_CONFIG_HOME", c.xdg).Set("HOME", c.home);
    RegistryFiles files = RegistryFiles::FromEnvironment();
    EXPECT_EQ(files.user, c.user);
    EXPECT_EQ(files.system, c.system);
  }
}

// A root alone, as in "HKCR", gives an empty path. For a false result, root and path are not
// checked.
TEST(RegistryPathTest, SplitsRootAndPath) {
  struct Case {
    const char* full;
    bool ok;
    RegistryRoot root;
    const char* path;
  };
  const Case cases[] = {
      {"HKLM\\Software\\Pelisto", true, HKEY_LOCAL_MACHINE, "Software\\Pelisto"},
      {"hkey_current_user\\Software", true, HKEY_CURRENT_USER, "Software"},
      {"HKCR", true, HKEY_CLASSES_ROOT, ""},
      {"HKEY_USERS\\.DEFAULT", false, HKEY_CLASSES_ROOT, ""},
  };
  for (const Case& c : cases) {
    RegistryRoot root = HKEY_CLASSES_ROOT;
    std::string path;
    EXPECT_EQ(SplitRegistryPath(c.full, root, path), c.ok) << c.full;
    if (c.ok) {
      EXPECT_EQ(root, c.root) << c.full;
      EXPECT_EQ(path, c.path) << c.full;
    }
  }
}

}  // namespace
}  // namespace platform
