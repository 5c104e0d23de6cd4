#include "platform/reg_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::regtext
