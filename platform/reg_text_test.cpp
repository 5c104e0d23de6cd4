#include "platform/reg_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/code_page.h"
#include "platform/registry.h"
#include "platform/testing/editor_export_fixture.h"
#include "platform/testing/temp_folder.h"

namespace platform::regtext {
namespace {

using testing::EditorExportBytes;
using testing::EditorExportKeys;
using testing::FixtureKey;
using testing::TempFolder;

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream s(path);
  for (std::string part; std::getline(s, part, '\\');) parts.push_back(part);
  return parts;
}

// The fixture's keys built below `root` (the HKEY_CURRENT_USER hive).
void Build(Key& root) {
  for (const FixtureKey& fk : EditorExportKeys()) {
    Key* key = &root;
    for (const std::string& part : Split(fk.path)) key = &key->FindOrCreate(part);
    for (const Value& v : fk.values) key->SetValue(v.name, v.value);
  }
}

std::string Utf16Le(std::string_view utf8) {
  std::string bytes;
  for (char16_t u : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(RegTextEditorExport, WriterReproducesTheExportByteForByte) {
  const std::string fixture = EditorExportBytes();
  ASSERT_GT(fixture.size(), 1000u) << EDITOR_EXPORT_FIXTURE;
  Key root;
  Build(root);
  const Key* exported = FindPath(root, Split(testing::kEditorExportKey));
  ASSERT_NE(exported, nullptr);
  const std::string written =
      ExportKey(*exported, std::string("HKEY_CURRENT_USER\\") + testing::kEditorExportKey);
  EXPECT_EQ(written, fixture);
  // Where they differ, the offset of the first difference is quicker to read than two dumps.
  if (written != fixture) {
    size_t at = 0;
    while (at < written.size() && at < fixture.size() && written[at] == fixture[at]) ++at;
    ADD_FAILURE() << "first difference at byte " << at;
  }

  // A hive file is the export of its root key: the same sections behind the keys above them.
  const std::string hive = Serialize(root, HKEY_CURRENT_USER);
  const std::string header = Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n");
  const std::string above =
      Utf16Le("[HKEY_CURRENT_USER]\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\r\n");
  EXPECT_EQ(hive, "\xFF\xFE" + header + above + fixture.substr(2 + header.size()));
}

TEST(RegTextEditorExport, ReaderReadsTheSameValues) {
  Key root;
  ParseError error;
  ASSERT_TRUE(Parse(EditorExportBytes(), HKEY_CURRENT_USER, root, error))
      << error.line << ": " << error.reason;
  const Key* exported = FindPath(root, Split(testing::kEditorExportKey));
  ASSERT_NE(exported, nullptr);
  for (const FixtureKey& fk : EditorExportKeys()) {
    const Key* key = FindPath(root, Split(fk.path));
    ASSERT_NE(key, nullptr) << fk.path;
    ASSERT_EQ(key->Values().size(), fk.values.size()) << fk.path;
    for (size_t i = 0; i < fk.values.size(); ++i) {
      EXPECT_EQ(key->Values()[i].name, fk.values[i].name) << fk.path;
      EXPECT_EQ(key->Values()[i].value, fk.values[i].value) << fk.path << " " << fk.values[i].name;
    }
  }
  // Nothing more than the fixture states.
  EXPECT_EQ(exported->Children().size(), 2u);
}

// The registry itself writes its hive in this form: the values set through the interface come
// out as the fixture's sections.
TEST(RegTextEditorExport, RegistryWritesTheHiveInTheExportForm) {
  TempFolder dir{"kalivo-regtext"};
  {
    FileRegistry reg(RegistryFiles::InFolder(dir.String()));
    for (const FixtureKey& fk : EditorExportKeys()) {
      RegistryKey key;
      ASSERT_EQ(reg.CreateKey(HKEY_CURRENT_USER, fk.path, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
      for (const Value& v : fk.values) ASSERT_EQ(key.SetValue(v.name, v.value), ERROR_SUCCESS);
    }
  }
  const std::string hive = dir.Read("user.reg");
  const std::string fixture = EditorExportBytes();
  const std::string body = fixture.substr(fixture.find(Utf16Le("[HKEY_CURRENT_USER\\")));
  ASSERT_GE(hive.size(), body.size());
  EXPECT_EQ(hive.substr(hive.size() - body.size()), body);
}

TEST(RegTextSteps, ImportStepsKeepFileOrderAndRoots) {
  const std::string file =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Alt]\r\n"
      "\r\n"
      "[HKCU\\Software\\Neu]\r\n"
      "\"weg\"=-\r\n"
      "@=\"Standard\"\r\n"
      "\"bin\"=hex:01,\\\r\n"
      "  02\r\n"
      "[HKEY_CLASSES_ROOT\\.kal]\r\n";
  std::vector<Step> steps;
  ParseError error;
  ASSERT_TRUE(ParseSteps(file, steps, error)) << error.line << ": " << error.reason;
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].kind, Step::kDeleteKey);
  EXPECT_EQ(steps[0].root, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(steps[0].path, (std::vector<std::string>{"Software", "Alt"}));
  EXPECT_EQ(steps[1].kind, Step::kKey);
  EXPECT_EQ(steps[1].root, "HKCU");
  EXPECT_EQ(steps[1].line, 5);
  EXPECT_EQ(steps[2].kind, Step::kDeleteValue);
  EXPECT_EQ(steps[2].name, "weg");
  EXPECT_EQ(steps[3].kind, Step::kSetValue);
  EXPECT_EQ(steps[3].name, "");
  EXPECT_EQ(steps[3].value, RegistryValue::String("Standard"));
  EXPECT_EQ(steps[4].value, RegistryValue::Binary({1, 2}));
  EXPECT_EQ(steps[5].root, "HKEY_CLASSES_ROOT");

  struct Bad {
    const char* text;
    int line;
  };
  const Bad bad[] = {
      {"Windows Registry Editor Version 5.00\r\n\"x\"=\"ohne Schlüssel\"\r\n", 2},
      {"Windows Registry Editor Version 5.00\r\n[-HKCU\\A]\r\n\"x\"=\"gelöscht\"\r\n", 3},
      {"REGEDIT4\r\n[HKCU\\A]\r\n", 1},
      {"Windows Registry Editor Version 5.00\r\n[HKCU\\A\\\\B]\r\n", 2},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseSteps(b.text, steps, error)) << b.text;
    EXPECT_EQ(error.line, b.line) << b.text;
  }
}

// Files made by an outside registry editor (platform/testdata/registry-editor/). That editor
// lists the values of a key sorted by name where ours keeps their order of creation, so values
// are compared per key by name, and the writer is held to the editor's bytes with the values
// given in the editor's order.
std::string EditorFile(const std::string& name) {
  std::ifstream in(std::string(REGISTRY_EDITOR_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every key below `key` by its path (components joined with '\'), with its values by name.
using ValuesByName = std::map<std::string, RegistryValue>;
void CollectKeys(const Key& key, const std::string& path,
                 std::map<std::string, ValuesByName>& out) {
  ValuesByName& values = out[path];
  for (const Value& v : key.Values()) values.emplace(v.name, v.value);
  for (const Key* child : key.Children())
    CollectKeys(*child, path.empty() ? child->Name() : path + "\\" + child->Name(), out);
}
std::map<std::string, ValuesByName> KeysBelow(const Key& root, const std::string& path) {
  std::map<std::string, ValuesByName> keys;
  const Key* key = FindPath(root, Split(path));
  if (key != nullptr) CollectKeys(*key, path, keys);
  return keys;
}

Key ParsedUserHive(const std::string& bytes) {
  Key root;
  ParseError error;
  EXPECT_TRUE(Parse(bytes, HKEY_CURRENT_USER, root, error)) << error.line << ": " << error.reason;
  return root;
}

// `source`'s keys below `path` rebuilt with the values in the order `order` lists them.
void CopyInOrder(const Key& source, const Key& order, Key& target) {
  for (const Value& v : order.Values()) {
    const Value* value = source.FindValue(v.name);
    ASSERT_NE(value, nullptr) << source.Name() << " " << v.name;
    target.SetValue(value->name, value->value);
  }
  ASSERT_EQ(target.Values().size(), source.Values().size()) << source.Name();
  for (const Key* child : order.Children()) {
    const Key* from = source.Find(child->Name());
    ASSERT_NE(from, nullptr) << child->Name();
    CopyInOrder(*from, *child, target.FindOrCreate(from->Name()));
  }
}

TEST(RegTextOutsideEditor, ReaderTakesEveryValueTheEditorWrote) {
  // The editor's export of our hand-written fixture: the fixture's values, key by key.
  Key fixture;
  Build(fixture);
  const Key exported = ParsedUserHive(EditorFile("editor_export_by_regedit.reg"));
  EXPECT_EQ(KeysBelow(exported, testing::kEditorExportKey),
            KeysBelow(fixture, testing::kEditorExportKey));

  // Long value names, wrapped by the editor after the first byte.
  EXPECT_EQ(
      KeysBelow(ParsedUserHive(EditorFile("long_names_by_regedit.reg")), "Software\\WrapTest"),
      KeysBelow(ParsedUserHive(EditorFile("long_names_input.reg")), "Software\\WrapTest"));

  // A hive that kalivo-reg wrote, imported into the editor and exported again.
  const std::map<std::string, ValuesByName> expected = {
      {"Software\\Neu Ü",
       {{"D", RegistryValue::Dword(16)},
        {"Exp", RegistryValue::String("%HOME%\\ö", REG_EXPAND_SZ)},
        {"Multi", RegistryValue::MultiString({"eins", "zwei Ä"})},
        {"Q", RegistryValue::Qword(0x2DFDC1C35ull)},
        {"Wert \"x\"", RegistryValue::String("a\\b \"c\" ß")}}}};
  EXPECT_EQ(KeysBelow(ParsedUserHive(EditorFile("written_by_kalivo_reg_reexported.reg")),
                      "Software\\Neu Ü"),
            expected);
}

TEST(RegTextOutsideEditor, WriterWritesTheEditorsBytesInTheEditorsOrder) {
  struct Case {
    const char* editorFile;
    const char* key;
  };
  Key fixture;
  Build(fixture);
  const Key longNames = ParsedUserHive(EditorFile("long_names_input.reg"));
  for (const auto& [c, source] :
       {std::pair<Case, const Key*>{{"editor_export_by_regedit.reg", testing::kEditorExportKey},
                                    &fixture},
        {{"long_names_by_regedit.reg", "Software\\WrapTest"}, &longNames}}) {
    SCOPED_TRACE(c.editorFile);
    const std::string editorBytes = EditorFile(c.editorFile);
    const Key editor = ParsedUserHive(editorBytes);
    const Key* order = FindPath(editor, Split(c.key));
    const Key* from = FindPath(*source, Split(c.key));
    ASSERT_NE(order, nullptr);
    ASSERT_NE(from, nullptr);
    Key rebuilt(from->Name());
    CopyInOrder(*from, *order, rebuilt);
    EXPECT_EQ(ExportKey(rebuilt, std::string("HKEY_CURRENT_USER\\") + c.key), editorBytes);
  }
}

}  // namespace
}  // namespace platform::regtext
