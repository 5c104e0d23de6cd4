/*
 * Implements the registry handle and the convenience calls layered on it. A RegistryKey records a
 * registry pointer, a root, its path components and an access mask. Each of its operations hands
 * itself back to that Registry, and a default-constructed or closed key answers
 * ERROR_INVALID_HANDLE instead. The Registry helpers open or create one key, read or write one
 * value, and report through an optional status code; the free functions run the same helpers
 * against Registry::Default(). The path helpers turn texts such as "HKCU\Software\X" into a root
 * and a path, and roots back into names.
 */
#include "platform/registry.h"

#include "runtime/text.h"

namespace platform {

// --- RegistryKey ------------------------------------------------------------------------------

RegistryKey RegistryKey::Make(const Registry& registry, RegistryRoot root,
                              std::vector<std::string> path, std::uint32_t access,
                              std::shared_ptr<const void> keepAlive) {
  // The key keeps a share of keepAlive for as long as it lives, so whatever that pointer owns
  // outlives every handle made from it.
  RegistryKey key;
  key.registry_ = &registry;
  key.keepAlive_ = std::move(keepAlive);
  key.root_ = root;
  key.path_ = std::move(path);
  key.access_ = access;
  return key;
}

// Clearing registry_ is what makes every later call return ERROR_INVALID_HANDLE; root_ is left as
// it was.
void RegistryKey::Close() {
  registry_ = nullptr;
  keepAlive_.reset();
  path_.clear();
  access_ = 0;
}

// Joins the components with single backslashes, e.g. {"Software","OV"} gives "Software\OV"; a key
// at its root gives "".
std::string RegistryKey::Path() const {
  std::string out;
  for (const std::string& part : path_) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

std::string RegistryKey::LastErrorMessage() const {
  return registry_ ? registry_->LastErrorMessage() : std::string();
}

long RegistryKey::OpenKey(std::string_view subKey, std::uint32_t access, RegistryKey& out) const {
  return registry_ ? registry_->OpenSubKey(*this, subKey, access, out) : ERROR_INVALID_HANDLE;
}

long RegistryKey::CreateKey(std::string_view subKey, std::uint32_t access, RegistryKey& out,
                            bool* created) const {
  return registry_ ? registry_->CreateSubKey(*this, subKey, access, out, created)
                   : ERROR_INVALID_HANDLE;
}

long RegistryKey::QueryValue(std::string_view name, RegistryValue& out) const {
  return registry_ ? registry_->QueryKeyValue(*this, name, out) : ERROR_INVALID_HANDLE;
}

long RegistryKey::SetValue(std::string_view name, const RegistryValue& value) const {
  return registry_ ? registry_->SetKeyValue(*this, name, value) : ERROR_INVALID_HANDLE;
}

long RegistryKey::DeleteValue(std::string_view name) const {
  return registry_ ? registry_->DeleteKeyValue(*this, name) : ERROR_INVALID_HANDLE;
}

long RegistryKey::DeleteKey(std::string_view subKey) const {
  return registry_ ? registry_->DeleteSubKey(*this, subKey, false) : ERROR_INVALID_HANDLE;
}

long RegistryKey::DeleteTree(std::string_view subKey) const {
  return registry_ ? registry_->DeleteSubKey(*this, subKey, true) : ERROR_INVALID_HANDLE;
}

// The list is cleared before forwarding, so a closed key still hands back an empty list together
// with its error.
long RegistryKey::SubKeyNames(std::vector<std::string>& names) const {
  names.clear();
  return registry_ ? registry_->SubKeyNamesOf(*this, names) : ERROR_INVALID_HANDLE;
}

long RegistryKey::ValueNames(std::vector<std::string>& names) const {
  names.clear();
  return registry_ ? registry_->ValueNamesOf(*this, names) : ERROR_INVALID_HANDLE;
}

// Rebuilds the whole name list on every call, so an index counts into the names as they stand at
// that call; an index at or past the end gives ERROR_NO_MORE_ITEMS.
long RegistryKey::EnumKey(std::uint32_t index, std::string& name) const {
  std::vector<std::string> names;
  if (long rc = SubKeyNames(names)) return rc;
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  name = names[index];
  return ERROR_SUCCESS;
}

// The data is queried by name after listing, and only when value is non-null; a null value returns
// just the name.
long RegistryKey::EnumValue(std::uint32_t index, std::string& name, RegistryValue* value) const {
  std::vector<std::string> names;
  if (long rc = ValueNames(names)) return rc;
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  name = names[index];
  return value != nullptr ? QueryValue(name, *value) : ERROR_SUCCESS;
}

// --- helpers ----------------------------------------------------------------------------------

std::optional<RegistryValue> Registry::ReadValue(RegistryRoot root, std::string_view path,
                                                 std::string_view name, long* status) const {
  RegistryKey key;
  RegistryValue value;
  // KEY_READ suffices here; an open failure skips the query and its code becomes the reported
  // status.
  long rc = OpenKey(root, path, KEY_READ, key);
  if (rc == ERROR_SUCCESS) rc = key.QueryValue(name, value);
  if (status) *status = rc;
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::optional<std::string> Registry::ReadString(RegistryRoot root, std::string_view path,
                                                std::string_view name, long* status) const {
  std::optional<RegistryValue> value = ReadValue(root, path, name, status);
  if (!value) return std::nullopt;
  std::optional<std::string> text = value->AsString();
  // A value that exists but is not a string still gives nullopt, and the status tells this apart
  // from a missing value as ERROR_INVALID_DATA.
  if (!text && status) *status = ERROR_INVALID_DATA;
  return text;
}

std::optional<std::uint32_t> Registry::ReadDword(RegistryRoot root, std::string_view path,
                                                 std::string_view name, long* status) const {
  std::optional<RegistryValue> value = ReadValue(root, path, name, status);
  if (!value) return std::nullopt;
  std::optional<std::uint32_t> n = value->AsDword();
  // As in ReadString: a value of another type yields nullopt with ERROR_INVALID_DATA in the
  // status.
  if (!n && status) *status = ERROR_INVALID_DATA;
  return n;
}

bool Registry::KeyExists(RegistryRoot root, std::string_view path) const {
  RegistryKey key;
  return OpenKey(root, path, KEY_READ, key) == ERROR_SUCCESS;
}

long Registry::WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                          const RegistryValue& value) const {
  RegistryKey key;
  // CreateKey rather than OpenKey, so a write also makes every missing key along the path.
  long rc = CreateKey(root, path, KEY_SET_VALUE | KEY_QUERY_VALUE, key);
  return rc != ERROR_SUCCESS ? rc : key.SetValue(name, value);
}

long Registry::WriteString(RegistryRoot root, std::string_view path, std::string_view name,
                           std::string_view value, std::uint32_t type) const {
  return WriteValue(root, path, name, RegistryValue::String(value, type));
}

long Registry::WriteDword(RegistryRoot root, std::string_view path, std::string_view name,
                          std::uint32_t value) const {
  return WriteValue(root, path, name, RegistryValue::Dword(value));
}

long Registry::DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) const {
  RegistryKey key;
  // Opens without creating, so a missing key returns the open error rather than a new empty key.
  long rc = OpenKey(root, path, KEY_SET_VALUE | KEY_QUERY_VALUE, key);
  return rc != ERROR_SUCCESS ? rc : key.DeleteValue(name);
}

std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                       std::string_view name, long* status) {
  return Registry::Default().ReadValue(root, path, name, status);
}
std::optional<std::string> ReadString(RegistryRoot root, std::string_view path,
                                      std::string_view name, long* status) {
  return Registry::Default().ReadString(root, path, name, status);
}
std::optional<std::uint32_t> ReadDword(RegistryRoot root, std::string_view path,
                                       std::string_view name, long* status) {
  return Registry::Default().ReadDword(root, path, name, status);
}
bool KeyExists(RegistryRoot root, std::string_view path) {
  return Registry::Default().KeyExists(root, path);
}
long WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                const RegistryValue& value) {
  return Registry::Default().WriteValue(root, path, name, value);
}
long WriteString(RegistryRoot root, std::string_view path, std::string_view name,
                 std::string_view value, std::uint32_t type) {
  return Registry::Default().WriteString(root, path, name, value, type);
}
long WriteDword(RegistryRoot root, std::string_view path, std::string_view name,
                std::uint32_t value) {
  return Registry::Default().WriteDword(root, path, name, value);
}
long DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) {
  return Registry::Default().DeleteValue(root, path, name);
}

// The head is everything before the first backslash, matched case-insensitively against the long
// and short root names. "hkcu\Software\X" gives HKEY_CURRENT_USER with "Software\X", and "HKLM"
// alone gives HKEY_LOCAL_MACHINE with "". An unknown head returns false and leaves root and path
// untouched.
bool SplitRegistryPath(std::string_view fullPath, RegistryRoot& root, std::string& path) {
  size_t sep = fullPath.find('\\');
  std::string_view head = fullPath.substr(0, sep);
  struct Name {
    const char* longName;
    const char* shortName;
    RegistryRoot root;
  };
  static const Name kNames[] = {{"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
                                {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
                                {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE}};
  for (const Name& n : kNames) {
    if (runtime::EqualsIgnoreCase(head, n.longName) ||
        runtime::EqualsIgnoreCase(head, n.shortName)) {
      root = n.root;
      path = sep == std::string_view::npos ? std::string() : std::string(fullPath.substr(sep + 1));
      return true;
    }
  }
  return false;
}

std::optional<std::string> ReadStringAt(std::string_view fullValuePath) {
  return ReadStringAt(Registry::Default(), fullValuePath);
}

std::optional<std::string> ReadStringAt(const Registry& registry, std::string_view fullValuePath) {
  RegistryRoot root{};
  std::string path;
  if (!SplitRegistryPath(fullValuePath, root, path)) return std::nullopt;
  // The last component names the value: "HKCU\Software\OV\Name" reads "Name" from "Software\OV",
  // and "HKCU\Name" reads "Name" from the root key itself.
  size_t sep = path.rfind('\\');
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  std::string keyPath = sep == std::string::npos ? std::string() : path.substr(0, sep);
  std::optional<RegistryValue> value = registry.ReadValue(root, keyPath, name);
  if (!value) return std::nullopt;
  // Conversion is tried in this order: string types as they are, then DWORD and QWORD as decimal
  // text, e.g. a DWORD of 16 gives "16"; any other type gives nullopt.
  if (auto text = value->AsString()) return text;
  if (auto n = value->AsDword()) return std::to_string(*n);
  if (auto n = value->AsQword()) return std::to_string(*n);
  return std::nullopt;
}

const char* RegistryRootName(RegistryRoot root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
  }
  // Any root outside the three named ones gets an empty name.
  return "";
}

}  // namespace platform
