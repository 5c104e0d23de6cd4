#pragma once
// The registry as the programs knew it: keys with case-insensitive, case-preserving names,
// typed values, Windows error codes. On Linux the hives are text files in the .reg format
// ("Windows Registry Editor Version 5.00"):
//   HKEY_CURRENT_USER   $KALIVO_REGISTRY_DIR/user.reg, else $XDG_CONFIG_HOME/kalivo/user.reg,
//                       else ~/.config/kalivo/user.reg
//   HKEY_LOCAL_MACHINE  $KALIVO_REGISTRY_DIR/system.reg, else /var/lib/kalivo/system.reg
//   HKEY_CLASSES_ROOT   the merged view of HKCU\Software\Classes over HKLM\Software\Classes
//
// Hive files are read in UTF-16LE with BOM and in UTF-8, and written as the Windows registry
// editor writes its exports (UTF-16LE with BOM, CR LF), so that it can import them. A missing hive
// file is an empty hive. Every change re-reads the hive under an exclusive flock on "<hive>.lock",
// applies itself and replaces the file atomically (temporary file, fsync, rename), so concurrent
// writers in several processes lose nothing and readers never see half a file. A hive that cannot
// be parsed answers ERROR_BADDB with a message naming the file and line (LastErrorMessage) and is
// never rewritten.
//
// HKEY_CLASSES_ROOT: a value is read from the per-user key when that key has it, else from the
// machine key; enumerations give the union (per-user names first for values, one sorted list for
// subkeys). Writes go to the per-user key when it exists, else to the machine key (new keys are
// created there); deleting a key deletes it from both hives.
//
// Access: a key opened without KEY_SET_VALUE cannot take values (ERROR_ACCESS_DENIED); without
// KEY_CREATE_SUB_KEY no subkeys can be created below it; deleting subkeys needs one of the two.
// Opening a key for writing fails with ERROR_ACCESS_DENIED when its hive file cannot be
// replaced by this user (e.g. system.reg for an ordinary user).
//
// Names: key names may not contain "\" or control characters, value names no control
// characters (ERROR_INVALID_PARAMETER), so that every name survives the text format. Empty
// components of a path ("a\\b", a leading or trailing "\") are ignored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_codes.h"

namespace platform {

// The platform subkey below which a type library's file is registered
// (TypeLib\{libid}\<version>\<lcid hex>\<platform>\@ = file). Windows writes win32 or win64;
// registrations of this system write linux64, and whoever looks a type library's file up reads
// the same subkey.
inline constexpr std::string_view kTypeLibPlatformKey = "linux64";

// Where the hive files lie, in German, for the --help of the programs that read or write them
// (a technician may have only the programs, not this source).
inline constexpr const char* kRegistryFilesHelp =
    "Die Registry liegt in zwei Dateien im Format des Registrierungs-Editors:\n"
    "  HKEY_CURRENT_USER   $KALIVO_REGISTRY_DIR/user.reg, sonst $XDG_CONFIG_HOME/kalivo/user.reg,\n"
    "                      sonst ~/.config/kalivo/user.reg\n"
    "  HKEY_LOCAL_MACHINE  $KALIVO_REGISTRY_DIR/system.reg, sonst /var/lib/kalivo/system.reg\n"
    "  HKEY_CLASSES_ROOT   HKCU\\Software\\Classes über HKLM\\Software\\Classes\n";

enum RegistryRoot { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// Value types, numbered as Windows numbers them; other numbers are kept as they come.
enum RegType : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// Access rights, numbered as Windows numbers them.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// A value as Windows stores it: strings in UTF-16LE with their terminating NUL (two for the end
// of REG_MULTI_SZ), numbers little-endian. Text at this interface is UTF-8.
struct RegistryValue {
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;

  static RegistryValue String(std::string_view utf8, std::uint32_t type = REG_SZ);
  static RegistryValue MultiString(const std::vector<std::string>& strings);
  static RegistryValue Dword(std::uint32_t value);
  static RegistryValue Qword(std::uint64_t value);
  static RegistryValue Binary(std::vector<std::uint8_t> bytes, std::uint32_t type = REG_BINARY);

  // REG_SZ and REG_EXPAND_SZ: the text up to the first NUL (the whole data without one),
  // unexpanded. std::nullopt for other types.
  std::optional<std::string> AsString() const;
  // REG_MULTI_SZ: the strings up to the empty one that ends the list.
  std::optional<std::vector<std::string>> AsMultiString() const;
  // REG_DWORD of 4 bytes, REG_QWORD of 8 bytes.
  std::optional<std::uint32_t> AsDword() const;
  std::optional<std::uint64_t> AsQword() const;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Where the hive files are.
struct RegistryFiles {
  std::string user;    // HKEY_CURRENT_USER
  std::string system;  // HKEY_LOCAL_MACHINE
  // The locations described at the top of this file, from the environment at the time of call.
  static RegistryFiles FromEnvironment();
  // user.reg and system.reg in one folder.
  static RegistryFiles InFolder(const std::string& folder);
};

class Registry;

// An open key (the counterpart of an HKEY): the registry that answers for it, the root, the
// path below it and the access it was opened with. Copies refer to the same key. Every
// operation is answered by the registry as it is now, so a key deleted by someone else answers
// ERROR_KEY_DELETED. The registry must outlive its keys.
class RegistryKey {
 public:
  RegistryKey() = default;
  bool IsOpen() const { return registry_ != nullptr; }
  void Close();
  RegistryRoot Root() const { return root_; }
  // The path below the root as it was opened (without empty components).
  std::string Path() const;
  const std::vector<std::string>& PathParts() const { return path_; }
  std::uint32_t Access() const { return access_; }

  long OpenKey(std::string_view subKey, std::uint32_t access, RegistryKey& out) const;
  // Opens the key, creating it and missing keys on the way. *created tells whether the key
  // itself was new.
  long CreateKey(std::string_view subKey, std::uint32_t access, RegistryKey& out,
                 bool* created = nullptr) const;
  // name "" is the default value ("@").
  long QueryValue(std::string_view name, RegistryValue& out) const;
  long SetValue(std::string_view name, const RegistryValue& value) const;
  long DeleteValue(std::string_view name) const;
  // Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
  long DeleteKey(std::string_view subKey) const;
  // Deletes a subkey with everything below it.
  long DeleteTree(std::string_view subKey) const;
  // Subkeys are enumerated in case-insensitive order, values in the order they were created.
  long EnumKey(std::uint32_t index, std::string& name) const;
  long EnumValue(std::uint32_t index, std::string& name, RegistryValue* value = nullptr) const;
  long SubKeyNames(std::vector<std::string>& names) const;
  long ValueNames(std::vector<std::string>& names) const;

  // The message of the last hive failure (ERROR_BADDB, ERROR_REGISTRY_IO_FAILED, an unreadable
  // or unwritable file) of the registry this key belongs to, German, naming file and line.
  std::string LastErrorMessage() const;

  // For implementations of Registry: a key that `registry` answers for.
  // `keepAlive` (when given) lives as long as the key and its copies.
  static RegistryKey Make(const Registry& registry, RegistryRoot root,
                          std::vector<std::string> path, std::uint32_t access,
                          std::shared_ptr<const void> keepAlive = nullptr);
  // For wrappers: the same key, answered by `registry` from now on.
  void Rebind(const Registry& registry) {
    if (registry_ != nullptr) registry_ = &registry;
  }

 private:
  const Registry* registry_ = nullptr;
  std::shared_ptr<const void> keepAlive_;
  RegistryRoot root_ = HKEY_CURRENT_USER;
  std::vector<std::string> path_;
  std::uint32_t access_ = 0;
};

class FileRegistry;

// The registry facility. The key operations (the counterparts of RegOpenKeyEx, RegQueryValueEx,
// ...) take the key they act on; RegistryKey's methods call them. Result codes as above; a
// closed key answers ERROR_INVALID_HANDLE. An instance is not meant to be shared between
// threads, except Default().
class Registry {
 public:
  virtual ~Registry() = default;

  // The predefined key of a root, open with all access (writes still need a writable hive).
  virtual RegistryKey Root(RegistryRoot root) const = 0;
  virtual long OpenSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                          RegistryKey& out) const = 0;
  virtual long CreateSubKey(const RegistryKey& parent, std::string_view subKey,
                            std::uint32_t access, RegistryKey& out, bool* created) const = 0;
  virtual long QueryKeyValue(const RegistryKey& key, std::string_view name,
                             RegistryValue& out) const = 0;
  virtual long SetKeyValue(const RegistryKey& key, std::string_view name,
                           const RegistryValue& value) const = 0;
  virtual long DeleteKeyValue(const RegistryKey& key, std::string_view name) const = 0;
  virtual long DeleteSubKey(const RegistryKey& key, std::string_view subKey,
                            bool withSubKeys) const = 0;
  virtual long SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const = 0;
  virtual long ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const = 0;
  virtual std::string LastErrorMessage() const = 0;

  long OpenKey(RegistryRoot root, std::string_view subKey, std::uint32_t access,
               RegistryKey& out) const {
    return Root(root).OpenKey(subKey, access, out);
  }
  long CreateKey(RegistryRoot root, std::string_view subKey, std::uint32_t access, RegistryKey& out,
                 bool* created = nullptr) const {
    return Root(root).CreateKey(subKey, access, out, created);
  }

  // One-call helpers. Reads return std::nullopt when the key or value is missing, has another
  // type, or the hive cannot be read; *status (when given) receives the result code.
  std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                         std::string_view name, long* status = nullptr) const;
  // REG_SZ or REG_EXPAND_SZ (unexpanded).
  std::optional<std::string> ReadString(RegistryRoot root, std::string_view path,
                                        std::string_view name, long* status = nullptr) const;
  std::optional<std::uint32_t> ReadDword(RegistryRoot root, std::string_view path,
                                         std::string_view name, long* status = nullptr) const;
  bool KeyExists(RegistryRoot root, std::string_view path) const;
  // Writes create the key when it is missing.
  long WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                  const RegistryValue& value) const;
  long WriteString(RegistryRoot root, std::string_view path, std::string_view name,
                   std::string_view value, std::uint32_t type = REG_SZ) const;
  long WriteDword(RegistryRoot root, std::string_view path, std::string_view name,
                  std::uint32_t value) const;
  long DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) const;

  // The registry of this process: the hive files the environment names at the time of each
  // call (see the top of this file). Safe from several threads.
  static Registry& Default();
  // The registry of the hive files the environment names now.
  static FileRegistry FromEnvironment();
};

// The registry of one pair of hive files (the Linux implementation). Cheap to copy; copies
// share their cache and last error. Its keys keep the hives' state alive, so a key may outlive
// the FileRegistry that opened it.
class FileRegistry : public Registry {
 public:
  explicit FileRegistry(RegistryFiles files);
  const RegistryFiles& Files() const { return files_; }

  RegistryKey Root(RegistryRoot root) const override { return hives_->Root(root); }
  long OpenSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                  RegistryKey& out) const override {
    return hives_->OpenSubKey(parent, subKey, access, out);
  }
  long CreateSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                    RegistryKey& out, bool* created) const override {
    return hives_->CreateSubKey(parent, subKey, access, out, created);
  }
  long QueryKeyValue(const RegistryKey& key, std::string_view name,
                     RegistryValue& out) const override {
    return hives_->QueryKeyValue(key, name, out);
  }
  long SetKeyValue(const RegistryKey& key, std::string_view name,
                   const RegistryValue& value) const override {
    return hives_->SetKeyValue(key, name, value);
  }
  long DeleteKeyValue(const RegistryKey& key, std::string_view name) const override {
    return hives_->DeleteKeyValue(key, name);
  }
  long DeleteSubKey(const RegistryKey& key, std::string_view subKey,
                    bool withSubKeys) const override {
    return hives_->DeleteSubKey(key, subKey, withSubKeys);
  }
  long SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return hives_->SubKeyNamesOf(key, names);
  }
  long ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return hives_->ValueNamesOf(key, names);
  }
  std::string LastErrorMessage() const override { return hives_->LastErrorMessage(); }

 private:
  RegistryFiles files_;
  std::shared_ptr<const Registry> hives_;
};

inline FileRegistry Registry::FromEnvironment() {
  return FileRegistry(RegistryFiles::FromEnvironment());
}

// Forwards every call to a target and hands out keys that come back to it; a test derives from
// it and overrides one call to inject a fault while the rest stays real.
class RegistryWrapper : public Registry {
 public:
  explicit RegistryWrapper(const Registry& target) : target_(target) {}
  RegistryKey Root(RegistryRoot root) const override {
    RegistryKey key = target_.Root(root);
    key.Rebind(*this);
    return key;
  }
  long OpenSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                  RegistryKey& out) const override {
    const long rc = target_.OpenSubKey(parent, subKey, access, out);
    out.Rebind(*this);
    return rc;
  }
  long CreateSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                    RegistryKey& out, bool* created) const override {
    const long rc = target_.CreateSubKey(parent, subKey, access, out, created);
    out.Rebind(*this);
    return rc;
  }
  long QueryKeyValue(const RegistryKey& key, std::string_view name,
                     RegistryValue& out) const override {
    return target_.QueryKeyValue(key, name, out);
  }
  long SetKeyValue(const RegistryKey& key, std::string_view name,
                   const RegistryValue& value) const override {
    return target_.SetKeyValue(key, name, value);
  }
  long DeleteKeyValue(const RegistryKey& key, std::string_view name) const override {
    return target_.DeleteKeyValue(key, name);
  }
  long DeleteSubKey(const RegistryKey& key, std::string_view subKey,
                    bool withSubKeys) const override {
    return target_.DeleteSubKey(key, subKey, withSubKeys);
  }
  long SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return target_.SubKeyNamesOf(key, names);
  }
  long ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return target_.ValueNamesOf(key, names);
  }
  std::string LastErrorMessage() const override { return target_.LastErrorMessage(); }

 protected:
  const Registry& target() const { return target_; }

 private:
  const Registry& target_;
};

// The same helpers on Registry::Default().
std::optional<RegistryValue> ReadValue(RegistryRoot root, std::string_view path,
                                       std::string_view name, long* status = nullptr);
std::optional<std::string> ReadString(RegistryRoot root, std::string_view path,
                                      std::string_view name, long* status = nullptr);
std::optional<std::uint32_t> ReadDword(RegistryRoot root, std::string_view path,
                                       std::string_view name, long* status = nullptr);
bool KeyExists(RegistryRoot root, std::string_view path);
long WriteValue(RegistryRoot root, std::string_view path, std::string_view name,
                const RegistryValue& value);
long WriteString(RegistryRoot root, std::string_view path, std::string_view name,
                 std::string_view value, std::uint32_t type = REG_SZ);
long WriteDword(RegistryRoot root, std::string_view path, std::string_view name,
                std::uint32_t value);
long DeleteValue(RegistryRoot root, std::string_view path, std::string_view name);

// Splits a full key path such as "HKLM\Software\Pelisto" or "HKEY_CURRENT_USER\Software" into
// its root and the path below it. Roots: HKEY_CLASSES_ROOT/HKCR, HKEY_CURRENT_USER/HKCU,
// HKEY_LOCAL_MACHINE/HKLM, any case. False for another root.
bool SplitRegistryPath(std::string_view fullPath, RegistryRoot& root, std::string& path);
// A string value given as one path whose last component is the value name, e.g.
// "HKLM\Software\Pelisto\ServerName". REG_DWORD and REG_QWORD values give their decimal text.
std::optional<std::string> ReadStringAt(const Registry& registry, std::string_view fullValuePath);
// The same on Registry::Default().
std::optional<std::string> ReadStringAt(std::string_view fullValuePath);

// The root's full name as hive files write it ("HKEY_LOCAL_MACHINE").
const char* RegistryRootName(RegistryRoot root);

}  // namespace platform
