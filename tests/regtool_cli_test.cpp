// kalivo-reg as a service partner runs it: the built program against a temporary
// KALIVO_REGISTRY_DIR, checked through the registry facility and through its own output.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/editor_export_fixture.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_folder.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileRegistry;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::Registry;
using platform::RegistryValue;

// Exact standard output of every successful import, export and add in these tests; comparing the
// whole output means any extra line printed by the tool fails the test.
constexpr const char* kDone = "Der Vorgang wurde erfolgreich beendet.\n";
// Exact standard error for a missing key or value; query, export and delete all report this one
// text with exit 1.
constexpr const char* kNotFound =
    "FEHLER: Das System kann den angegebenen Registrierungsschlüssel oder Wert nicht finden.\n";

using cli::Read;
using Result = platform::testing::ProgramResult;

// Each test gets its own temporary folder with a "hives" subfolder, and KALIVO_REGISTRY_DIR points
// there, so the started tool and Reg() work on the same hive files.
class RegToolCli : public ::testing::Test {
 protected:
  // Members are built before this body runs, so folder_ and dir_ are usable here; the hives folder
  // exists before any program starts or Reg() opens it.
  RegToolCli() {
    fs::create_directories(dir_ / "hives");
    env_.Set("KALIVO_REGISTRY_DIR", (dir_ / "hives").string());
  }

  // Builds a new FileRegistry on the hive folder at each call; tests call it again after a Run so
  // the check reads what the ended tool left in the files.
  FileRegistry Reg() const {
    return FileRegistry(platform::RegistryFiles::InFolder((dir_ / "hives").string()));
  }

  // Starts kalivo-reg with exactly these arguments (no shell) and `input` as standard input.
  static platform::testing::StartedProgram Start(const std::vector<std::string>& args,
                                                 const std::string& input) {
    // The tool's path is argv[0] and the arguments follow unchanged, so blanks, quotes and
    // backslashes in keys or data need no quoting.
    std::vector<std::string> argv{KALIVO_REG_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testing::StartedProgram(argv, input);
  }

  // Starts the tool and waits for it; with the default empty input, a prompt reads end of input,
  // which the tool takes as no.
  static Result Run(const std::vector<std::string>& args, const std::string& input = {}) {
    return Start(args, input).Finish();
  }

  platform::testing::ScopedEnv env_;
  platform::testing::TempFolder folder_{"kalivo-regtool"};
  // Bound to folder_'s path; it is declared after folder_, so folder_ is already constructed when
  // this reference is initialised.
  const fs::path& dir_ = folder_.Path();
};

// The export must reproduce the editor's file byte for byte, so the import may lose no key, value,
// type or spelling.
TEST_F(RegToolCli, ImportOfTheEditorExportAndExportBackAreExact) {
  Result r = Run({"import", EDITOR_EXPORT_FIXTURE});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, kDone);
  const FileRegistry reg = Reg();
  // Every key of the fixture must exist in HKCU and each of its values must compare equal, type
  // and data, after the import.
  for (const auto& fk : platform::testing::EditorExportKeys()) {
    ASSERT_TRUE(reg.KeyExists(HKEY_CURRENT_USER, fk.path)) << fk.path;
    for (const auto& v : fk.values)
      EXPECT_EQ(reg.ReadValue(HKEY_CURRENT_USER, fk.path, v.name), v.value)
          << fk.path << " " << v.name;
  }

  // Exported under another spelling of the key, the file still names the stored spelling.
  const fs::path file = dir_ / "export.reg";
  // The root is abbreviated in lower case and the path differs in case; the export must still
  // match the fixture bytes, so the lookup ignores case.
  r = Run({"export", "hkcu\\SOFTWARE\\kalivo prüfung", file.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Read(file), platform::testing::EditorExportBytes());

  // An existing file is only replaced after a yes (or with /y).
  std::ofstream(file) << "alt";
  // "nein" answers the overwrite question: exit 1 and the file keeps its old content.
  r = Run({"export", "HKCU\\Software\\KALIVO Prüfung", file.string()}, "nein\n");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(Read(file), "alt");
  // /y replaces the file without asking, so no input is given.
  r = Run({"export", "HKCU\\Software\\KALIVO Prüfung", file.string(), "/y"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Read(file), platform::testing::EditorExportBytes());

  // A missing key exits 1 with kNotFound and creates no file at all, not even an empty one.
  r = Run({"export", "HKCU\\Software\\Fehlt", (dir_ / "fehlt.reg").string()});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, kNotFound);
  EXPECT_FALSE(fs::exists(dir_ / "fehlt.reg"));
}

TEST_F(RegToolCli, QueryShowsTheClassicLayout) {
  const FileRegistry reg = Reg();
  const std::string key = R"(Software\OV\Prüfung)";
  // The empty name is the key's default value; query prints it as "(Standard)".
  ASSERT_EQ(reg.WriteString(HKEY_LOCAL_MACHINE, key, "", "Standard ü"), 0);
  ASSERT_EQ(reg.WriteString(HKEY_LOCAL_MACHINE, key, "Pfad", "%TEMP%\\x", platform::REG_EXPAND_SZ),
            0);
  // 255 is printed as 0xff: lower-case hex with a 0x prefix.
  ASSERT_EQ(reg.WriteDword(HKEY_LOCAL_MACHINE, key, "Zahl", 255), 0);
  // The list {"a", "b"} is printed joined by the two characters backslash and zero: a\0b.
  ASSERT_EQ(
      reg.WriteValue(HKEY_LOCAL_MACHINE, key, "Liste", RegistryValue::MultiString({"a", "b"})), 0);
  // Binary data is printed as upper-case hex pairs without separators: 0x0a, 0xff gives 0AFF.
  ASSERT_EQ(reg.WriteValue(HKEY_LOCAL_MACHINE, key, "Bytes", RegistryValue::Binary({0x0a, 0xff})),
            0);
  // Unter and anders are subkeys; query prints only their full names after the values, and
  // "anders" before "Unter", although 'U' sorts before 'a' in ASCII, so subkeys are ordered
  // without regard to case.
  ASSERT_EQ(reg.WriteValue(HKEY_LOCAL_MACHINE, key + "\\Unter", "q", RegistryValue::Qword(16)), 0);
  ASSERT_EQ(reg.WriteDword(HKEY_LOCAL_MACHINE, key + "\\anders", "x", 1), 0);

  // The key is given in other case, including Ü for ü; the output names the stored spelling
  // "Software\OV\Prüfung".
  Result r = Run({"query", "HKEY_LOCAL_MACHINE\\software\\ov\\PRÜFUNG"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\OV\\Prüfung\n"
            "    (Standard)    REG_SZ    Standard ü\n"
            "    Pfad    REG_EXPAND_SZ    %TEMP%\\x\n"
            "    Zahl    REG_DWORD    0xff\n"
            "    Liste    REG_MULTI_SZ    a\\0b\n"
            "    Bytes    REG_BINARY    0AFF\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\OV\\Prüfung\\anders\n"
            "HKEY_LOCAL_MACHINE\\Software\\OV\\Prüfung\\Unter\n");

  // One call of the tool: its arguments and the expected exit code and exact outputs.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out, err;
  };
  // The blank line and the full key name that query prints before the values of one key.
  const std::string head = "\nHKEY_LOCAL_MACHINE\\Software\\OV\\Prüfung\\Unter\n";
  // The value name Q finds q, and 16 prints as 0x10; QUERY works in upper case and -ve with a
  // dash; an unset default prints "(Wert nicht festgelegt)"; a missing value still prints the head
  // before failing; bad roots, unknown options, too few arguments and unknown commands each fail
  // with their own message.
  const Case cases[] = {
      {{"query", "HKLM\\Software\\OV\\Prüfung\\Unter", "/v", "Q"},
       0,
       head + "    q    REG_QWORD    0x10\n\n",
       ""},
      {{"QUERY", "HKLM\\Software\\OV\\Prüfung\\Unter", "-ve"},
       0,
       head + "    (Standard)    REG_SZ    (Wert nicht festgelegt)\n\n",
       ""},
      {{"query", "HKLM\\Software\\OV\\Prüfung\\Unter", "/v", "fehlt"}, 1, head, kNotFound},
      {{"query", "HKLM\\Software\\Fehlt"}, 1, "", kNotFound},
      {{"query", "HKXX\\Software"},
       1,
       "",
       "FEHLER: Ungültiger Schlüssel \"HKXX\\Software\". Er muss mit HKLM, HKCU, HKCR oder dem "
       "vollen Stammnamen beginnen.\n"},
      {{"query", "HKLM\\Software", "/z"}, 1, "", "FEHLER: Unbekannte Option \"/z\".\n"},
      {{"query"}, 1, "", "FEHLER: Zu wenige Angaben. \"kalivo-reg --help\" zeigt den Aufruf.\n"},
      {{"anfragen", "HKLM"},
       1,
       "",
       "FEHLER: Unbekannter Befehl \"anfragen\". Möglich sind query, add, delete, export und "
       "import (--help zeigt den Aufruf).\n"},
  };
  for (const Case& c : cases) {
    // Each case is a separate process, so nothing carries over between cases.
    r = Run(c.args);
    EXPECT_EQ(r.exit, c.exit) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }

  // rfind(text, 0) == 0 tests that the help begins with the usage line; it must also describe the
  // return values.
  r = Run({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out.rfind("Aufruf:\n  kalivo-reg query", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Rückgabewerte"), std::string::npos);
}

TEST_F(RegToolCli, AddTurnsTheDataIntoEveryType) {
  // Neu and Tief do not exist yet; the first add must create both levels.
  const std::string key = "HKCU\\Software\\OV\\Neu\\Tief";
  struct Case {
    std::vector<std::string> options;
    std::string name;
    RegistryValue expected;
  };
  // Without /t the type is REG_SZ and without /d the data is empty; type names ignore case; in
  // REG_MULTI_SZ the two characters \0 separate items and a trailing one ends the list, and /s
  // picks another separator; 4294967295 is the largest DWORD; 0x1F gives 31; "00ff10" gives three
  // bytes; REG_NONE without data is empty; /ve writes the default value.
  const Case cases[] = {
      {{"/v", "Text", "/d", "Grüße \"zitiert\" C:\\"},
       "Text",
       RegistryValue::String("Grüße \"zitiert\" C:\\")},
      {{"/v", "OhneDaten"}, "OhneDaten", RegistryValue::String("")},
      {{"/v", "Erw", "/t", "reg_expand_sz", "/d", "%TEMP%"},
       "Erw",
       RegistryValue::String("%TEMP%", platform::REG_EXPAND_SZ)},
      {{"/v", "Liste", "/t", "REG_MULTI_SZ", "/d", "eins\\0zwei\\0"},
       "Liste",
       RegistryValue::MultiString({"eins", "zwei"})},
      {{"/v", "Liste2", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b"},
       "Liste2",
       RegistryValue::MultiString({"a", "b"})},
      {{"/v", "Dez", "/t", "REG_DWORD", "/d", "4294967295"},
       "Dez",
       RegistryValue::Dword(0xFFFFFFFF)},
      {{"/v", "Hex", "/t", "REG_DWORD", "/d", "0x1F"}, "Hex", RegistryValue::Dword(31)},
      {{"/v", "Q", "/t", "REG_QWORD", "/d", "0x0123456789abcdef"},
       "Q",
       RegistryValue::Qword(0x0123456789abcdefull)},
      {{"/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10"},
       "Bin",
       RegistryValue::Binary({0, 0xff, 0x10})},
      {{"/v", "Nix", "/t", "REG_NONE"}, "Nix", RegistryValue::Binary({}, platform::REG_NONE)},
      {{"/ve", "/d", "Standard"}, "", RegistryValue::String("Standard")},
  };
  // Each case writes a different name into the same key, so no overwrite question comes up.
  for (const Case& c : cases) {
    std::vector<std::string> args{"add", key};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = Run(args);
    EXPECT_EQ(r.exit, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, kDone);
    // Read back through the registry facility so type and data are compared, not the tool's own
    // output.
    EXPECT_EQ(Reg().ReadValue(HKEY_CURRENT_USER, "Software\\OV\\Neu\\Tief", c.name), c.expected)
        << c.name;
  }

  // A key alone; in HKCR the new key lands in the machine hive.
  EXPECT_EQ(Run({"add", "HKCR\\.kalivo"}).exit, 0);
  // Written through HKCR, the key is found under HKLM\Software\Classes.
  EXPECT_TRUE(Reg().KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kalivo"));

  // Bad data changes nothing, not even the key.
  const std::vector<std::string> bad[] = {
      {"/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
      {"/v", "x", "/t", "REG_DWORD", "/d", "12a"},
      {"/v", "x", "/t", "REG_BINARY", "/d", "abc"},
      {"/v", "x", "/t", "REG_BINARY", "/d", "zz"},
      {"/v", "x", "/t", "REG_TEXT", "/d", "1"},
      {"/v", "x", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
      {"/v", "x", "/s", "#"},
      {"/v", "x", "/v", "y"},
      {"/v"},
  };
  // 4294967296 is 2^32, one above the DWORD range; "12a" is no number; "abc" has an odd count of
  // hex digits; "zz" is no hex; REG_TEXT is no type; "a\0\0b" has an empty item; /s without
  // REG_MULTI_SZ, /v twice and /v without a name are refused too.
  for (const auto& options : bad) {
    std::vector<std::string> args{"add", "HKCU\\Software\\Falsch"};
    args.insert(args.end(), options.begin(), options.end());
    Result r = Run(args);
    EXPECT_EQ(r.exit, 1) << options.back();
    EXPECT_EQ(r.err.rfind("FEHLER: ", 0), 0u) << r.err;
    // The key must not exist afterwards, so the data is checked before the key is created.
    EXPECT_FALSE(Reg().KeyExists(HKEY_CURRENT_USER, "Software\\Falsch")) << options.back();
  }
}

TEST_F(RegToolCli, OverwriteAndDeleteAskFirst) {
  const std::string key = "HKCU\\Software\\OV";
  // Stored as "Wert"; the adds below name "wert" and still hit this value, and the question quotes
  // the stored spelling.
  ASSERT_EQ(Reg().WriteString(HKEY_CURRENT_USER, "Software\\OV", "Wert", "alt"), 0);
  auto value = [&] { return Reg().ReadString(HKEY_CURRENT_USER, "Software\\OV", "Wert"); };

  struct Answer {
    std::string input;
    int exit;
    std::string result;
  };
  // Only "ja" overwrites; end of input counts as no, and an unknown answer repeats the question
  // until "N" declines.
  const Answer answers[] = {
      {"nein\n", 1, "alt"},
      {"", 1, "alt"},                 // end of input is no
      {"vielleicht\nN\n", 1, "alt"},  // asked again
      {"ja\n", 0, "neu 1"},
  };
  for (const Answer& a : answers) {
    // Declining runs write "nie", so an overwrite that should not have happened shows in the
    // stored value.
    Result r = Run({"add", key, "/v", "wert", "/d", a.exit == 0 ? "neu 1" : "nie"}, a.input);
    EXPECT_EQ(r.exit, a.exit) << a.input;
    EXPECT_EQ(value(), a.result) << a.input;
    // The question comes first on standard output whatever the answer is.
    EXPECT_EQ(r.out.rfind("Wert \"Wert\" existiert bereits. Überschreiben (Ja/Nein)? ", 0), 0u)
        << r.out;
  }
  // /f overwrites without asking; the "nein" on standard input is never read.
  Result r = Run({"add", key, "/v", "Wert", "/d", "neu 2", "/f"}, "nein\n");
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(value(), "neu 2");

  // "n" declines the deletion: exit 1, the cancel message on standard error, and the value stays.
  r = Run({"delete", key, "/v", "Wert"}, "n\n");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "Registrierungswert \"Wert\" löschen (Ja/Nein)? ");
  EXPECT_EQ(r.err, "Der Vorgang wurde vom Benutzer abgebrochen.\n");
  EXPECT_EQ(value(), "neu 2");
  // "j" is accepted as yes, as "n" was as no.
  r = Run({"delete", key, "/v", "Wert"}, "j\n");
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(value(), std::nullopt);
  // /f only skips the question; a value that is gone still fails with kNotFound.
  r = Run({"delete", key, "/v", "Wert", "/f"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, kNotFound);

  // A subkey two levels down, so the key deletion below has to remove a whole tree.
  ASSERT_EQ(Reg().WriteDword(HKEY_CURRENT_USER, "Software\\OV\\Sub\\Tief", "x", 1), 0);
  // The question names the key with its full root name and stored spelling although it was given
  // as "hkcu\software\ov".
  r = Run({"delete", "hkcu\\software\\ov"}, "nein\n");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out,
            "Registrierungsschlüssel \"HKEY_CURRENT_USER\\Software\\OV\" endgültig löschen "
            "(Ja/Nein)? ");
  EXPECT_TRUE(Reg().KeyExists(HKEY_CURRENT_USER, "Software\\OV\\Sub\\Tief"));
  // With /f the key and all its subkeys go, while the parent Software stays.
  r = Run({"delete", "hkcu\\software\\ov", "/f"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_FALSE(Reg().KeyExists(HKEY_CURRENT_USER, "Software\\OV"));
  EXPECT_TRUE(Reg().KeyExists(HKEY_CURRENT_USER, "Software"));

  // A root is refused even with /f.
  r = Run({"delete", "HKCU", "/f"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "FEHLER: Ein Stammschlüssel kann nicht gelöscht werden.\n");
}

TEST_F(RegToolCli, ImportAppliesDeletionsAndRefusesBadFilesWhole) {
  const FileRegistry reg = Reg();
  // Alt has a subkey, so the [-key] line below must remove a tree.
  ASSERT_EQ(reg.WriteDword(HKEY_LOCAL_MACHINE, "Software\\Alt\\Unter", "x", 1), 0);
  // The value "weg" is deleted by the "weg"=- line of the file.
  ASSERT_EQ(reg.WriteDword(HKEY_CURRENT_USER, "Software\\Neu", "weg", 1), 0);
  const fs::path file = dir_ / "import.reg";
  // The file starts with a UTF-8 byte order mark; deleting the absent key GabEsNie and the absent
  // value "nie da" is no error; the HKCU abbreviation is accepted in a key line; @ is the default
  // value.
  std::ofstream(file, std::ios::binary)
      << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
         "[-HKEY_LOCAL_MACHINE\\Software\\Alt]\n\n"
         "[-HKEY_LOCAL_MACHINE\\Software\\GabEsNie]\n\n"
         "[HKCU\\Software\\Neu]\n\"weg\"=-\n\"nie da\"=-\n@=\"Grüße\"\n\n"
         "[HKEY_CLASSES_ROOT\\.kal]\n@=\"Kalivo.Datei\"\n";
  Result r = Run({"import", file.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Alt"));
  EXPECT_EQ(reg.ReadValue(HKEY_CURRENT_USER, "Software\\Neu", "weg"), std::nullopt);
  EXPECT_EQ(reg.ReadString(HKEY_CURRENT_USER, "Software\\Neu", ""), "Grüße");
  // The HKCR line is read back through HKEY_CLASSES_ROOT of the registry facility.
  EXPECT_EQ(reg.ReadString(HKEY_CLASSES_ROOT, ".kal", ""), "Kalivo.Datei");

  struct Bad {
    std::string text;
    std::string err;
  };
  const Bad bad[] = {
      {"Windows Registry Editor Version 5.00\n[HKCU\\Software\\Teil]\n\"a\"=dword:1\n"
       "\"b\"=dword:xyz\n",
       "in Zeile 4 nicht lesbar: ungültige DWORD-Angabe. Es wurde nichts geändert."},
      {"Windows Registry Editor Version 5.00\n[HKCU\\Software\\Teil]\n\"a\"=dword:1\n"
       "[HKEY_USERS\\.DEFAULT]\n",
       "nennt in Zeile 4 den unbekannten Stamm \"HKEY_USERS\". Es wurde nichts geändert."},
      {"Windows Registry Editor Version 5.00\n[HKCU\\Software\\Teil]\n[-HKLM]\n",
       "will in Zeile 3 einen Stammschlüssel löschen. Es wurde nichts geändert."},
  };
  for (const Bad& b : bad) {
    // trunc replaces the previous test file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << b.text;
    r = Run({"import", file.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find(b.err), std::string::npos) << r.err;
    // Software\Teil never appears, so a bad file is checked completely before any change.
    EXPECT_FALSE(reg.KeyExists(HKEY_CURRENT_USER, "Software\\Teil"));
  }
  // An unreadable file fails with exit 1 and its own message.
  r = Run({"import", (dir_ / "fehlt.reg").string()});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("kann nicht gelesen werden"), std::string::npos) << r.err;
}

// Several kalivo-reg processes and this process change the same hive at once: the hive lock
// keeps every change.
TEST_F(RegToolCli, ConcurrentChangesAreAllKept) {
  // Six tool processes each add p<i> to the same key while this process writes t0 to t9 there.
  constexpr int kProcesses = 6;
  // StartedProgram does not wait; the processes run side by side until Finish.
  std::vector<platform::testing::StartedProgram> programs;
  for (int i = 0; i < kProcesses; ++i)
    programs.push_back(Start({"add", "HKLM\\Software\\OV", "/v", "p" + std::to_string(i), "/t",
                              "REG_DWORD", "/d", std::to_string(i)},
                             ""));
  // These writes go in while the tool processes may still be writing.
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(Reg().WriteDword(HKEY_LOCAL_MACHINE, "Software\\OV", "t" + std::to_string(i), i), 0);
  // Every process must have ended successfully before the values are read.
  for (int i = 0; i < kProcesses; ++i) {
    Result r = programs[i].Finish();
    EXPECT_EQ(r.exit, 0) << r.err;
  }
  // All 16 values must be present with their numbers; a change lost while another writer held the
  // hive would show as a missing value here.
  for (int i = 0; i < kProcesses; ++i)
    EXPECT_EQ(Reg().ReadDword(HKEY_LOCAL_MACHINE, "Software\\OV", "p" + std::to_string(i)),
              static_cast<std::uint32_t>(i));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Reg().ReadDword(HKEY_LOCAL_MACHINE, "Software\\OV", "t" + std::to_string(i)),
              static_cast<std::uint32_t>(i));
}

}  // namespace
