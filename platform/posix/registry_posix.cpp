// Hive files on a POSIX file system: read without a lock (files are only ever replaced by
// rename, so a reader sees a whole old or a whole new file), changed under an exclusive flock
// on a lock file beside the hive that is never replaced itself (a lock on the hive file would
// be lost with the inode that the rename retires).

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <type_traits>

#include "platform/reg_text.h"
#include "platform/registry.h"
#include "runtime/text.h"

namespace platform {

namespace registry_detail {

// One hive file and its cache. It holds the path, the root its text is parsed and serialized
// under, and the mode for a newly made file. It also holds the last parsed tree with the device,
// inode, size and mtime of the file it came from, which SameFile compares to decide whether the
// cache still holds.
struct Hive {
  std::string path;
  RegistryRoot root = HKEY_CURRENT_USER;
  mode_t newFileMode = 0600;
  // The parsed file and the identity of the file it came from.
  std::shared_ptr<const regtext::Key> tree;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
};

// Held by HiveRegistry through shared_ptr. lastError keeps the message of the most recent failure;
// later successes leave it as it is.
struct State {
  RegistryFiles files;
  Hive user, system;
  std::string lastError;
};

}  // namespace registry_detail

namespace {

using registry_detail::Hive;
using registry_detail::State;
using regtext::Key;

// Constant-initialised, so that a library may use the registry while it is being loaded,
// before the dynamic initialisers of this file have run.
constexpr std::string_view kClassesPath[] = {"Software", "Classes"};

// Either right makes a handle a writer; OpenSubKey then checks that the target hive file can be
// replaced.
constexpr std::uint32_t kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  // -1 means no descriptor; Reset and the destructor close only a non-negative one.
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Folder part of a path: "a/b" gives "a", "/a" gives "/", and "a" (no slash) gives ".".
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t sep = path.find('\\', start);
    if (sep == std::string_view::npos) sep = path.size();
    if (sep > start) parts.emplace_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  return parts;
}

// Flags C0 control characters and DEL. CreateSubKey and SetKeyValue refuse names that contain them
// with ERROR_INVALID_PARAMETER.
bool HasControlCharacter(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The cache counts only while a tree is held and the open file has the same device, inode, size
// and nanosecond mtime. A file put in place by rename has a new inode, so it never matches the old
// cache.
bool SameFile(const Hive& h, const struct stat& st) {
  return h.tree && h.dev == st.st_dev && h.ino == st.st_ino && h.size == st.st_size &&
         h.mtime.tv_sec == st.st_mtim.tv_sec && h.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Records the tree with the identity of the file it belongs to: the file read by Load, or the file
// just written by Modify.
void Remember(Hive& h, const struct stat& st, std::shared_ptr<const Key> tree) {
  h.tree = std::move(tree);
  h.dev = st.st_dev;
  h.ino = st.st_ino;
  h.size = st.st_size;
  h.mtime = st.st_mtim;
}

// Maps a failed errno to a result code. Permission and read-only errors become
// ERROR_ACCESS_DENIED, and all others ERROR_REGISTRY_IO_FAILED. In both cases lastError names the
// path, the action and the text from strerror.
long IoFailure(State& s, const std::string& what, const std::string& path, int err) {
  if (err == EACCES || err == EPERM || err == EROFS) {
    s.lastError = "Keine Berechtigung für die Registrierungsdatei \"" + path + "\" (" + what +
                  "): " + std::strerror(err);
    return ERROR_ACCESS_DENIED;
  }
  s.lastError = "Die Registrierungsdatei \"" + path + "\" kann nicht " + what +
                " werden: " + std::strerror(err);
  return ERROR_REGISTRY_IO_FAILED;
}

// Reads to end of file, retrying on EINTR. A read error returns false and leaves errno set for the
// caller's IoFailure.
bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

// write may take fewer bytes than asked, so the loop drops what was written and repeats until all
// is out, retrying on EINTR.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads and parses the hive file open on `fd` (or an empty hive for fd < 0).
long ParseHive(State& s, const Hive& h, int fd, std::unique_ptr<Key>& tree) {
  // The tree is made before anything is read, so fd < 0 (no file) gives an empty hive.
  tree = std::make_unique<Key>();
  if (fd < 0) return ERROR_SUCCESS;
  std::string bytes;
  if (!ReadAll(fd, bytes)) return IoFailure(s, "gelesen", h.path, errno);
  regtext::ParseError error;
  // On a parse failure nothing is cached. Load returns ERROR_BADDB, and Modify stops before
  // writing, so an unreadable file is never overwritten.
  if (!regtext::Parse(bytes, h.root, *tree, error)) {
    s.lastError = "Die Registrierungsdatei \"" + h.path + "\" ist in Zeile " +
                  std::to_string(error.line) + " nicht lesbar: " + error.reason +
                  ". Sie wird nicht verändert.";
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

// The hive as it is on disk now (from the cache when the file has not changed).
long Load(State& s, Hive& h, std::shared_ptr<const Key>& out) {
  // A missing file or a missing folder on its path counts as an empty hive. That empty tree is
  // returned but not cached.
  Fd fd(::open(h.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      out = std::make_shared<const Key>();
      return ERROR_SUCCESS;
    }
    return IoFailure(s, "gelesen", h.path, errno);
  }
  struct stat st {};
  // The identity is taken from the open descriptor, so it is that of the very bytes about to be
  // parsed, even if a writer renames a new file in meanwhile.
  if (::fstat(fd.get(), &st) != 0) return IoFailure(s, "gelesen", h.path, errno);
  if (SameFile(h, st)) {
    out = h.tree;
    return ERROR_SUCCESS;
  }
  std::unique_ptr<Key> tree;
  if (long rc = ParseHive(s, h, fd.get(), tree)) return rc;
  Remember(h, st, std::shared_ptr<const Key>(std::move(tree)));
  out = h.tree;
  return ERROR_SUCCESS;
}

// Creates a folder and any missing ancestors, recursing up to "/" or "." first. EEXIST is accepted
// because the folder may appear between the stat and the mkdir.
long MakeFolders(State& s, const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return ERROR_SUCCESS;
  if (dir != "/" && dir != ".") {
    if (long rc = MakeFolders(s, Parent(dir), mode)) return rc;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)
    return IoFailure(s, "angelegt", dir, errno);
  return ERROR_SUCCESS;
}

// True when this process could replace the hive file (its folder, or the nearest existing
// ancestor, is writable, and so is an existing lock file).
bool CanReplace(const Hive& h) {
  // Walks up to the nearest folder that exists, since MakeFolders would create the rest under it.
  std::string dir = Parent(h.path);
  struct stat st {};
  while (::stat(dir.c_str(), &st) != 0) {
    if (dir == "/" || dir == ".") return false;
    dir = Parent(dir);
  }
  if (::access(dir.c_str(), W_OK) != 0) return false;
  std::string lock = h.path + ".lock";
  // A missing lock file passes, because Modify creates it. An existing one must be writable,
  // because Modify opens it read-write.
  return ::access(lock.c_str(), F_OK) != 0 || ::access(lock.c_str(), W_OK) == 0;
}

// Removes the temporary files that writers of the hive left behind: a writer creates
// "<hive>.XXXXXX" (six letters or digits, mkostemp) only while it holds the lock and renames it
// before letting go, so under the lock every such file is one of a writer that died in
// between (killed, power lost). Called with the lock held.
void RemoveDeadWritersFiles(const std::string& dir, const std::string& hivePath) {
  // For the hive "/x/user.reg" the prefix is "user.reg.". So "user.reg.a1B2c3" matches, while
  // "user.reg.lock" (four characters after the dot) does not.
  const std::string prefix = hivePath.substr(hivePath.rfind('/') + 1) + ".";
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), &::closedir);
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const bool temporary =
        std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    struct stat st {};
    const std::string file = dir + "/" + name;
    // Only regular files are removed; lstat keeps a symlink of that name from being followed.
    if (temporary && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
  }
}

// Applies `change` to the hive as it is on disk under the lock and writes the result back when
// `change` reports a change. `change` returns a result code; anything but success writes
// nothing.
long Modify(State& s, Hive& h, const std::function<long(Key&, bool&)>& change) {
  // The resolved path is used for the lock, the temporary file and the rename. Where the hive path
  // is a symlink, its target file is replaced and the link stays.
  std::string path = h.path;
  char resolved[PATH_MAX];
  if (::realpath(h.path.c_str(), resolved) != nullptr) path = resolved;
  const std::string dir = Parent(path);
  // A per-user hive's folders are made 0700, a machine hive's 0755.
  if (long rc = MakeFolders(s, dir, h.root == HKEY_CURRENT_USER ? 0700 : 0755)) return rc;

  const std::string lockPath = path + ".lock";
  // The lock file takes the hive's new-file mode and is itself never replaced, so every writer
  // locks the same inode.
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, h.newFileMode));
  if (lock.get() < 0) return IoFailure(s, "gesperrt", lockPath, errno);
  // flock waits until no other process holds the lock; a wait cut short by a signal is retried.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return IoFailure(s, "gesperrt", lockPath, errno);
  }
  // Runs under the lock, when no living writer can own a temporary file of this hive.
  RemoveDeadWritersFiles(dir, path);

  // Re-read under the lock: another process may have changed the file since our last look.
  Fd current(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat old {};
  // A missing hive file is allowed: it parses as empty, and old stays zeroed. Any other open error
  // stops the change.
  if (current.get() < 0 && errno != ENOENT) return IoFailure(s, "gelesen", path, errno);
  if (current.get() >= 0 && ::fstat(current.get(), &old) != 0)
    return IoFailure(s, "gelesen", path, errno);
  std::unique_ptr<Key> tree;
  if (long rc = ParseHive(s, h, current.get(), tree)) return rc;
  // The old file is closed before the change runs; old still keeps its mode and owner for the new
  // file.
  current.Reset();

  bool changed = false;
  // A change that fails or reports no change leaves both the file and the cache as they were.
  if (long rc = change(*tree, changed)) return rc;
  if (!changed) return ERROR_SUCCESS;

  std::string text = regtext::Serialize(*tree, h.root);
  std::string tmpPath = path + ".XXXXXX";
  // mkostemp replaces the six X with letters or digits, which is the pattern
  // RemoveDeadWritersFiles looks for.
  Fd tmp(::mkostemp(tmpPath.data(), O_CLOEXEC));
  if (tmp.get() < 0) return IoFailure(s, "geschrieben", path, errno);
  // The new file keeps the old file's mode bits, including setuid, setgid and sticky, or takes
  // newFileMode when there was no file.
  mode_t mode = old.st_mode != 0 ? (old.st_mode & 07777) : h.newFileMode;
  bool ok = ::fchmod(tmp.get(), mode) == 0;
  // Owner and group are copied only when running as root, the only case where fchown to another
  // owner can succeed. Otherwise the new file belongs to the writing user.
  if (ok && old.st_mode != 0 && ::geteuid() == 0 &&
      ::fchown(tmp.get(), old.st_uid, old.st_gid) != 0)
    ok = false;
  // fsync before rename, so the name points at either the whole old or the whole new contents even
  // after a crash.
  ok = ok && WriteAll(tmp.get(), text) && ::fsync(tmp.get()) == 0;
  struct stat written {};
  ok = ok && ::fstat(tmp.get(), &written) == 0;
  // errno is saved before unlink can change it. If only rename failed, its errno replaces the
  // saved one.
  int err = errno;
  if (!ok || ::rename(tmpPath.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(tmpPath.c_str());
    return IoFailure(s, "geschrieben", path, err);
  }
  tmp.Reset();
  // Syncing the folder makes the rename durable. A failure here is not reported, since the new
  // file is already in place.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  // The cache takes the identity from the temporary file's fstat, which is the inode now at the
  // path. When the hive path went through a symlink nothing is cached, and the next Load parses
  // again.
  if (path == h.path) Remember(h, written, std::shared_ptr<const Key>(std::move(tree)));
  return ERROR_SUCCESS;
}

// A hive and the key's path inside it.
struct Target {
  Hive* hive;
  std::vector<std::string> path;  // below the hive's root
};

// Where a key of a root lives: one place, or for HKEY_CLASSES_ROOT the per-user place first.
std::vector<Target> TargetsOf(State& s, RegistryRoot root, const std::vector<std::string>& path) {
  // Puts Software\Classes in front of the path; for example {"A"} becomes {"Software", "Classes",
  // "A"}.
  auto join = [&](const auto& prefix) {
    std::vector<std::string> full(std::begin(prefix), std::end(prefix));
    full.insert(full.end(), path.begin(), path.end());
    return full;
  };
  switch (root) {
    case HKEY_CURRENT_USER: return {{&s.user, path}};
    case HKEY_LOCAL_MACHINE: return {{&s.system, path}};
    case HKEY_CLASSES_ROOT: break;
  }
  // Classes keys have two places, the user hive at index 0 and the system hive at index 1. Look,
  // WriteTarget and the delete methods rely on this order.
  return {{&s.user, join(kClassesPath)}, {&s.system, join(kClassesPath)}};
}

// The key in each place (nullptr where it is missing); the trees stay alive in `keep`.
struct View {
  std::vector<std::shared_ptr<const Key>> keep;
  std::vector<const Key*> keys;
  bool Exists() const {
    for (const Key* k : keys)
      if (k) return true;
    return false;
  }
};

// Loads each target hive (from cache where unchanged) and finds the key in it. The first load
// error ends the look with its code.
long Look(State& s, RegistryRoot root, const std::vector<std::string>& path, View& view) {
  for (const Target& t : TargetsOf(s, root, path)) {
    std::shared_ptr<const Key> tree;
    if (long rc = Load(s, *t.hive, tree)) return rc;
    view.keys.push_back(regtext::FindPath(*tree, t.path));
    view.keep.push_back(std::move(tree));
  }
  // The classes root itself exists even while neither hive has Software\Classes.
  if (root == HKEY_CLASSES_ROOT && path.empty() && !view.Exists()) {
    // An empty key is put in the user slot, so Exists holds and the classes root reads as empty.
    view.keep.push_back(std::make_shared<const Key>());
    view.keys[0] = view.keep.back().get();
  }
  return ERROR_SUCCESS;
}

// The place that takes writes to an existing or new key: the per-user place of a classes key
// that exists there, else the machine place.
Target WriteTarget(State& s, RegistryRoot root, const std::vector<std::string>& path,
                   const View& view) {
  std::vector<Target> targets = TargetsOf(s, root, path);
  // A classes key missing from the user hive is written to the system hive. A new key under
  // HKEY_CLASSES_ROOT therefore goes into the machine hive's Software\Classes.
  if (root == HKEY_CLASSES_ROOT && view.keys[0] == nullptr) return targets[1];
  return targets[0];
}

// Appends the parts of sub to base; an empty sub returns base unchanged.
std::vector<std::string> Joined(const std::vector<std::string>& base, std::string_view sub) {
  std::vector<std::string> path = base;
  for (std::string& part : SplitKeyPath(sub)) path.push_back(std::move(part));
  return path;
}

// The hives of one FileRegistry; always owned by a shared_ptr, so that keys can keep it alive.
class HiveRegistry : public Registry, public std::enable_shared_from_this<HiveRegistry> {
 public:
  explicit HiveRegistry(RegistryFiles files);
  RegistryKey Root(RegistryRoot root) const override;
  long OpenSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                  RegistryKey& out) const override;
  long CreateSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                    RegistryKey& out, bool* created) const override;
  long QueryKeyValue(const RegistryKey& key, std::string_view name,
                     RegistryValue& out) const override;
  long SetKeyValue(const RegistryKey& key, std::string_view name,
                   const RegistryValue& value) const override;
  long DeleteKeyValue(const RegistryKey& key, std::string_view name) const override;
  long DeleteSubKey(const RegistryKey& key, std::string_view subKey,
                    bool withSubKeys) const override;
  long SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override;
  long ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override;
  std::string LastErrorMessage() const override;

 private:
  // All methods are const; the hive caches and lastError change inside this shared state.
  std::shared_ptr<State> state_;
};

}  // namespace

// --- RegistryFiles ----------------------------------------------------------------------------

RegistryFiles RegistryFiles::InFolder(const std::string& folder) {
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return {dir + "/user.reg", dir + "/system.reg"};
}

RegistryFiles RegistryFiles::FromEnvironment() {
  const char* dir = std::getenv("KALIVO_REGISTRY_DIR");
  // When set and not empty, this one variable names the folder of both hives.
  if (dir != nullptr && *dir != '\0') return InFolder(dir);
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only as an absolute path. Otherwise HOME is used, and when that is
  // unset or empty, the home folder from the password entry.
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeDir = home != nullptr && *home != '\0' ? home : "";
    if (homeDir.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid())) homeDir = pw->pw_dir;
    }
    config = homeDir + "/.config";
  }
  // Without the folder variable, the machine hive has this fixed path.
  return {config + "/kalivo/user.reg", "/var/lib/kalivo/system.reg"};
}

// --- Registry ---------------------------------------------------------------------------------

HiveRegistry::HiveRegistry(RegistryFiles files) : state_(std::make_shared<State>()) {
  state_->files = std::move(files);
  state_->user.path = state_->files.user;
  state_->user.root = HKEY_CURRENT_USER;
  // User hives are made readable by their owner only (0600), the machine hive by everyone (0644).
  state_->user.newFileMode = 0600;
  state_->system.path = state_->files.system;
  state_->system.root = HKEY_LOCAL_MACHINE;
  state_->system.newFileMode = 0644;
}

FileRegistry::FileRegistry(RegistryFiles files)
    : files_(files), hives_(std::make_shared<const HiveRegistry>(std::move(files))) {}

RegistryKey HiveRegistry::Root(RegistryRoot root) const {
  // A root handle always carries KEY_ALL_ACCESS and is made without looking at the files.
  return RegistryKey::Make(*this, root, {}, KEY_ALL_ACCESS, shared_from_this());
}

std::string HiveRegistry::LastErrorMessage() const { return state_->lastError; }

// --- RegistryKey ------------------------------------------------------------------------------

long HiveRegistry::OpenSubKey(const RegistryKey& parent, std::string_view subKey,
                              std::uint32_t access, RegistryKey& out) const {
  if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
  std::vector<std::string> path = Joined(parent.PathParts(), subKey);
  View view;
  // The full path is looked up in every place, so a key present in either hive can be opened.
  if (long rc = Look(*state_, parent.Root(), path, view)) return rc;
  if (!view.Exists()) return ERROR_FILE_NOT_FOUND;
  // Write rights are checked when the key is opened, against the file that would take the write. A
  // hive this process cannot replace refuses the open instead of a later write.
  if ((access & kWriteAccess) != 0) {
    Target t = WriteTarget(*state_, parent.Root(), path, view);
    if (!CanReplace(*t.hive)) {
      state_->lastError =
          "Keine Schreibberechtigung für die Registrierungsdatei \"" + t.hive->path + "\".";
      return ERROR_ACCESS_DENIED;
    }
  }
  out = RegistryKey::Make(*this, parent.Root(), std::move(path), access, shared_from_this());
  return ERROR_SUCCESS;
}

long HiveRegistry::CreateSubKey(const RegistryKey& parent, std::string_view subKey,
                                std::uint32_t access, RegistryKey& out, bool* created) const {
  if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
  std::vector<std::string> sub = SplitKeyPath(subKey);
  // Only the new parts are checked for control characters; the parent's parts come from an
  // existing handle.
  for (const std::string& part : sub)
    if (HasControlCharacter(part)) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path = Joined(parent.PathParts(), subKey);
  View view;
  if (long rc = Look(*state_, parent.Root(), path, view)) return rc;
  if (created) *created = false;
  // An existing key is simply opened, and *created stays false.
  if (view.Exists()) return OpenSubKey(parent, subKey, access, out);
  // Creating needs KEY_CREATE_SUB_KEY on the parent handle, whatever access is asked for the new
  // key.
  if ((parent.Access() & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;

  View own;
  // The parent must still exist; another process may have removed it since the handle was opened.
  if (long rc = Look(*state_, parent.Root(), parent.PathParts(), own)) return rc;
  if (!own.Exists()) return ERROR_KEY_DELETED;
  Target t = WriteTarget(*state_, parent.Root(), path, view);
  // The number of leading parts that belong to the parent. For parent A\B and subKey C\D under
  // HKEY_CURRENT_USER, t.path is A,B,C,D and ownDepth is 2. For a classes key the Software\Classes
  // prefix is counted as well.
  const size_t ownDepth = t.path.size() - sub.size();
  bool isNew = false;
  long rc = Modify(*state_, *t.hive, [&](Key& tree, bool& changed) {
    Key* key = &tree;
    for (size_t i = 0; i < t.path.size(); ++i) {
      bool made = false;
      // The handle's own key must still be there. A classes key may so far live in the other
      // hive only; the merged view has been checked above.
      if (i < ownDepth && parent.Root() != HKEY_CLASSES_ROOT) {
        key = key->Find(t.path[i]);
        if (key == nullptr) return ERROR_KEY_DELETED;
        continue;
      }
      // Parts below the parent are created as needed, and made reports each newly created one.
      key = &key->FindOrCreate(t.path[i], &made);
      changed = changed || made;
    }
    // The key counts as new only if this write created a part. A key another process made between
    // the look and the lock is reported as existing.
    isNew = changed;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (created) *created = isNew;
  // The key is opened through OpenSubKey, which also checks write access to the hive file.
  return OpenSubKey(parent, subKey, access, out);
}

long HiveRegistry::QueryKeyValue(const RegistryKey& key, std::string_view name,
                                 RegistryValue& out) const {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if ((key.Access() & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  View view;
  if (long rc = Look(*state_, key.Root(), key.PathParts(), view)) return rc;
  if (!view.Exists()) return ERROR_KEY_DELETED;
  // Places are searched in order, so for classes keys a user value hides a machine value of the
  // same name.
  for (const Key* key : view.keys) {
    if (key == nullptr) continue;
    if (const regtext::Value* v = key->FindValue(name)) {
      out = v->value;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

long HiveRegistry::SetKeyValue(const RegistryKey& key, std::string_view name,
                               const RegistryValue& value) const {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if ((key.Access() & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (HasControlCharacter(name)) return ERROR_INVALID_PARAMETER;
  View view;
  if (long rc = Look(*state_, key.Root(), key.PathParts(), view)) return rc;
  if (!view.Exists()) return ERROR_KEY_DELETED;
  Target t = WriteTarget(*state_, key.Root(), key.PathParts(), view);
  // The classes root may exist in neither hive; then the write first creates Software\Classes in
  // the target hive.
  const bool classesRoot = key.Root() == HKEY_CLASSES_ROOT && key.PathParts().empty();
  return Modify(*state_, *t.hive, [&](Key& tree, bool& changed) {
    Key* key = regtext::FindPath(tree, t.path);
    if (key == nullptr && classesRoot) {
      key = &tree;
      for (const std::string& part : t.path) key = &key->FindOrCreate(part);
    }
    if (key == nullptr) return ERROR_KEY_DELETED;
    const regtext::Value* old = key->FindValue(name);
    // Setting an equal value reports no change, and the file is not rewritten.
    if (old != nullptr && old->value == value) return ERROR_SUCCESS;
    key->SetValue(name, value);
    changed = true;
    return ERROR_SUCCESS;
  });
}

long HiveRegistry::DeleteKeyValue(const RegistryKey& key, std::string_view name) const {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if ((key.Access() & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  View view;
  if (long rc = Look(*state_, key.Root(), key.PathParts(), view)) return rc;
  if (!view.Exists()) return ERROR_KEY_DELETED;
  std::vector<Target> targets = TargetsOf(*state_, key.Root(), key.PathParts());
  // Only the first place that holds the value is changed. For a classes key the user value goes,
  // and a machine value of the same name then shows through.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (view.keys[i] == nullptr || view.keys[i]->FindValue(name) == nullptr) continue;
    const Target& t = targets[i];
    long found = ERROR_FILE_NOT_FOUND;
    long rc = Modify(*state_, *t.hive, [&](Key& tree, bool& changed) {
      Key* key = regtext::FindPath(tree, t.path);
      if (key == nullptr) return ERROR_KEY_DELETED;
      changed = key->RemoveValue(name);
      if (changed) found = ERROR_SUCCESS;
      return ERROR_SUCCESS;
    });
    // If the value vanished between the look and the lock, nothing is written and
    // ERROR_FILE_NOT_FOUND is returned.
    return rc != ERROR_SUCCESS ? rc : found;
  }
  return ERROR_FILE_NOT_FOUND;
}

long HiveRegistry::DeleteSubKey(const RegistryKey& parent, std::string_view subKey,
                                bool withChildren) const {
  if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
  const std::uint32_t access = parent.Access();
  const RegistryRoot root = parent.Root();
  State* state = state_.get();
  // Either write right or DELETE on the parent handle allows deletion.
  if ((access & (kWriteAccess | 0x10000u /* DELETE */)) == 0) return ERROR_ACCESS_DENIED;
  std::vector<std::string> sub = SplitKeyPath(subKey);
  // An empty subKey would name the parent itself and is refused.
  if (sub.empty()) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path = parent.PathParts();
  path.insert(path.end(), sub.begin(), sub.end());
  View view;
  if (long rc = Look(*state, root, path, view)) return rc;
  if (!view.Exists()) return ERROR_FILE_NOT_FOUND;
  // Without withChildren, a key with subkeys in any place is refused before any hive is touched.
  if (!withChildren) {
    for (const Key* key : view.keys)
      if (key != nullptr && key->HasChildren()) return ERROR_ACCESS_DENIED;
  }
  std::vector<Target> targets = TargetsOf(*state, root, path);
  // Each place that holds the key is changed in its own locked write. If the second write fails,
  // the first place stays deleted.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (view.keys[i] == nullptr) continue;
    const Target& t = targets[i];
    long rc = Modify(*state, *t.hive, [&](Key& tree, bool& changed) {
      // t.path has at least one part, since sub is not empty.
      std::vector<std::string> parentPath(t.path.begin(), t.path.end() - 1);
      Key* parent = regtext::FindPath(tree, parentPath);
      Key* key = parent ? parent->Find(t.path.back()) : nullptr;
      if (key == nullptr) return ERROR_SUCCESS;  // deleted meanwhile: the goal is reached
      // Checked again under the lock, because another process may have added a subkey since the
      // look.
      if (!withChildren && key->HasChildren()) return ERROR_ACCESS_DENIED;
      changed = parent->Remove(t.path.back());
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

long HiveRegistry::SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const {
  names.clear();
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if ((key.Access() & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  View view;
  if (long rc = Look(*state_, key.Root(), key.PathParts(), view)) return rc;
  if (!view.Exists()) return ERROR_KEY_DELETED;
  // Keyed by regtext::FoldName, so names with the same folded form appear once with the spelling
  // seen first (user place before machine). The result comes out in the map's order of folded
  // names.
  std::map<std::string, std::string> merged;  // folded -> first spelling
  for (const Key* key : view.keys) {
    if (key == nullptr) continue;
    for (const Key* child : key->Children())
      merged.emplace(regtext::FoldName(child->Name()), child->Name());
  }
  for (auto& [folded, name] : merged) names.push_back(std::move(name));
  return ERROR_SUCCESS;
}

long HiveRegistry::ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const {
  names.clear();
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if ((key.Access() & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  View view;
  if (long rc = Look(*state_, key.Root(), key.PathParts(), view)) return rc;
  if (!view.Exists()) return ERROR_KEY_DELETED;
  for (size_t i = 0; i < view.keys.size(); ++i) {
    if (view.keys[i] == nullptr) continue;
    for (const regtext::Value& v : view.keys[i]->Values()) {
      // A value is listed only if no earlier place has a value of that name, the same order
      // QueryKeyValue reads in.
      bool shadowed = false;
      for (size_t j = 0; j < i && !shadowed; ++j)
        shadowed = view.keys[j] != nullptr && view.keys[j]->FindValue(v.name) != nullptr;
      if (!shadowed) names.push_back(v.name);
    }
  }
  return ERROR_SUCCESS;
}

// --- the registry of this process -------------------------------------------------------------

namespace {

// Follows the environment: when the hive files it names change (a test sets
// KALIVO_REGISTRY_DIR), the next call uses the new ones.
class EnvironmentRegistry : public Registry {
 public:
  RegistryKey Root(RegistryRoot root) const override {
    RegistryKey key = With([&](const FileRegistry& r) { return r.Root(root); });
    // The key is rebound from the FileRegistry that made it to this registry.
    key.Rebind(*this);
    return key;
  }
  long OpenSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                  RegistryKey& out) const override {
    const long rc =
        With([&](const FileRegistry& r) { return r.OpenSubKey(parent, subKey, access, out); });
    out.Rebind(*this);
    return rc;
  }
  long CreateSubKey(const RegistryKey& parent, std::string_view subKey, std::uint32_t access,
                    RegistryKey& out, bool* created) const override {
    const long rc = With([&](const FileRegistry& r) {
      return r.CreateSubKey(parent, subKey, access, out, created);
    });
    out.Rebind(*this);
    return rc;
  }
  long QueryKeyValue(const RegistryKey& key, std::string_view name,
                     RegistryValue& out) const override {
    return With([&](const FileRegistry& r) { return r.QueryKeyValue(key, name, out); });
  }
  long SetKeyValue(const RegistryKey& key, std::string_view name,
                   const RegistryValue& value) const override {
    return With([&](const FileRegistry& r) { return r.SetKeyValue(key, name, value); });
  }
  long DeleteKeyValue(const RegistryKey& key, std::string_view name) const override {
    return With([&](const FileRegistry& r) { return r.DeleteKeyValue(key, name); });
  }
  long DeleteSubKey(const RegistryKey& key, std::string_view subKey,
                    bool withSubKeys) const override {
    return With([&](const FileRegistry& r) { return r.DeleteSubKey(key, subKey, withSubKeys); });
  }
  long SubKeyNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return With([&](const FileRegistry& r) { return r.SubKeyNamesOf(key, names); });
  }
  long ValueNamesOf(const RegistryKey& key, std::vector<std::string>& names) const override {
    return With([&](const FileRegistry& r) { return r.ValueNamesOf(key, names); });
  }
  std::string LastErrorMessage() const override {
    return With([&](const FileRegistry& r) { return r.LastErrorMessage(); });
  }

 private:
  // Calls `f` on the registry of the hive files the environment names now, one caller at a
  // time (the hives' cache is not made for several threads).
  template <class F>
  std::invoke_result_t<F, const FileRegistry&> With(F&& f) const {
    // The environment is read before the lock is taken. Comparing both paths decides whether the
    // current FileRegistry is kept.
    RegistryFiles files = RegistryFiles::FromEnvironment();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || current_->Files().user != files.user ||
        current_->Files().system != files.system) {
      // A new FileRegistry starts with an empty cache and an empty last error, so LastErrorMessage
      // after a switch does not report a failure of the old files.
      current_ = std::make_shared<const FileRegistry>(std::move(files));
    }
    // f runs while the mutex is held, so all calls through this registry are serialised.
    return f(*current_);
  }

  mutable std::mutex mutex_;
  // Replaced inside const methods, hence mutable; only read or written under mutex_.
  mutable std::shared_ptr<const FileRegistry> current_;
};

}  // namespace

// One registry for the whole process, built on the first call.
Registry& Registry::Default() {
  static EnvironmentRegistry registry;
  return registry;
}

}  // namespace platform
