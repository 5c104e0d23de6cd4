/*
 * States, independently of the file, the key tree that platform/testdata/editor_export.reg holds,
 * so a test can set what it reads from EditorExportBytes() against EditorExportKeys(). The values
 * cover quotes and backslashes in names and data, empty strings, lists and byte blocks, DWORDs
 * including zero, a QWORD, an expandable string and a value of type REG_NONE.
 */
#pragma once
// The values of platform/testdata/editor_export.reg, a hand-written export of the key
// HKEY_CURRENT_USER\Software\KALIVO Prüfung, stated here independently of the file.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/reg_text.h"
#include "platform/registry.h"

namespace platform::testing {

inline constexpr const char* kEditorExportKey = R"(Software\KALIVO Prüfung)";

inline std::string EditorExportBytes() {
  // Read in binary mode so every byte of the file reaches the test unchanged; a file that cannot
  // be opened gives an empty string.
  std::ifstream in(EDITOR_EXPORT_FIXTURE, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct FixtureKey {
  std::string path;  // below HKEY_CURRENT_USER
  std::vector<regtext::Value> values;
};

// The exported key and the keys below it, in the order the export lists them.
inline std::vector<FixtureKey> EditorExportKeys() {
  std::vector<std::uint8_t> bytes, wrapped;
  // i * 7 is cut to one byte: for i = 37 it is 259, stored as 3.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  // The 40 bytes run from 0xA0 to 0xC7.
  for (int i = 0; i < 40; ++i) wrapped.push_back(static_cast<std::uint8_t>(0xA0 + i));
  // Each subkey path appends backslash-separated names to this one, so a key's path always begins
  // with its parent's.
  const std::string key = kEditorExportKey;
  return {
      {key,
       {
           {"", RegistryValue::String("Standardwert für Ärzte")},
           {"Pfad", RegistryValue::String(R"(C:\Programme\KALIVO\)")},
           {"Zitat", RegistryValue::String(R"(Er sagte "Grüß Gott" und ging.)")},
           {R"(Anführung "innen" \ Strich)", RegistryValue::String(R"(Größe: 5\6 \\server\share)")},
           {"Leer", RegistryValue::String("")},
           {"Zahl", RegistryValue::Dword(0xDEADBEEF)},
           {"Null", RegistryValue::Dword(0)},
           {"Anzahl", RegistryValue::Dword(10)},
           {"Gross", RegistryValue::Qword(0x0123456789ABCDEFull)},
           {"Path", RegistryValue::String(R"(%SystemRoot%\system32;%SystemRoot%)", REG_EXPAND_SZ)},
           {"Liste", RegistryValue::MultiString({"Grüße", R"(Ärzte "Praxis")", R"(C:\Daten)"})},
           {"Leere Liste", RegistryValue::MultiString({})},
           {"Bytes", RegistryValue::Binary(bytes)},
           {"Größenangabe über Zeilen", RegistryValue::Binary(wrapped)},
           {"Keine Bytes", RegistryValue::Binary({})},
           {"Nichts", RegistryValue::Binary({1, 2}, REG_NONE)},
       }},
      {key + R"(\Leerer Schlüssel)", {}},
      {key + R"(\Ärzte "A-Z")", {{"Name", RegistryValue::String("Dr. Müller")}}},
      {key + R"(\Ärzte "A-Z"\Praxis Süd)", {{"", RegistryValue::String("Tür 3")}}},
  };
}

}  // namespace platform::testing
