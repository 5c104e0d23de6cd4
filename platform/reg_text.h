#pragma once
// The hive model behind Registry and its text form, the .reg format of the Windows registry
// editor ("Windows Registry Editor Version 5.00"). Separate from the file handling so that the
// format is tested on its own.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::regtext {

struct Value {
  std::string name;  // "" = default value
  RegistryValue value;
};

class Key {
 public:
  explicit Key(std::string name = {}) : name_(std::move(name)) {}
  Key(const Key& other);
  Key& operator=(const Key&) = delete;

  const std::string& Name() const { return name_; }

  // Lookup ignores case; creation keeps the first spelling.
  Key* Find(std::string_view name) const;
  Key& FindOrCreate(std::string_view name, bool* created = nullptr);
  bool Remove(std::string_view name);
  // In case-insensitive order.
  std::vector<const Key*> Children() const;
  bool HasChildren() const { return !children_.empty(); }

  const std::vector<Value>& Values() const { return values_; }
  const Value* FindValue(std::string_view name) const;
  // Replaces the data of an existing value (keeping its spelling) or appends a new one.
  void SetValue(std::string_view name, RegistryValue value);
  bool RemoveValue(std::string_view name);

 private:
  std::string name_;
  std::vector<Value> values_;
  std::map<std::string, std::unique_ptr<Key>> children_;  // by upper-case name
};

// The key at a path of components below `root`, or nullptr.
Key* FindPath(Key& root, const std::vector<std::string>& path);
const Key* FindPath(const Key& root, const std::vector<std::string>& path);

// The case-insensitive form names are compared in.
std::string FoldName(std::string_view name);

// A root name a hive file may use, and where its keys go below the hive's root: a user hive
// accepts HKEY_CURRENT_USER (and HKCU) at the top and HKEY_CLASSES_ROOT (HKCR) below
// Software\Classes.
struct RootAlias {
  std::string name;
  std::vector<std::string> prefix;
};
std::vector<RootAlias> RootAliasesFor(RegistryRoot hiveRoot);

struct ParseError {
  int line = 0;  // 1-based
  std::string reason;
};

// One step of a .reg file, in file order: a key section opens (or, written "[-...]", removes)
// a key; the value lines after it set a value or, with the data "-", remove it.
struct Step {
  enum Kind { kKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = kKey;
  std::string root;               // key steps: the root name as written ("HKLM", ...), unchecked
  std::vector<std::string> path;  // key steps: the components below the root
  std::string name;               // value steps: the value name, "" for the default value
  RegistryValue value;            // kSetValue
  int line = 0;                   // 1-based line of the step in the file
};

// Reads the bytes of a .reg file (UTF-16LE with BOM, UTF-8 with or without BOM) into its steps
// without applying them: the reading of an imported file, which may name any root.
bool ParseSteps(std::string_view bytes, std::vector<Step>& steps, ParseError& error);

// Parses the bytes of a hive file into `root`. An empty file is an empty hive. Key sections with
// a leading "-" remove the key, values with the data "-" remove the value, as in an imported
// file.
bool Parse(std::string_view bytes, RegistryRoot hiveRoot, Key& root, ParseError& error);

// A key with everything below it, named `fullName` ("HKEY_CURRENT_USER\Software\OV"), as the
// registry editor exports it: UTF-16LE with byte order mark, CR LF line ends, the header, then
// the key and every key below it in tree order (keys without values too), each as its "[...]"
// line, its values in order and an empty line. Strings that the quoted form cannot hold
// exactly (line breaks, control characters, no single terminating NUL) are written as
// hex(1)/hex(2); hex data is wrapped after 76 characters with "\" and a two-blank indent.
std::string ExportKey(const Key& key, std::string_view fullName);

// The bytes of a hive file: the export of its root key.
std::string Serialize(const Key& root, RegistryRoot hiveRoot);

}  // namespace platform::regtext
