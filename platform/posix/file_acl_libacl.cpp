// FileAcl on POSIX ACLs through libacl.

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/file_acl.h"

namespace platform {

namespace {

using namespace acl_result;

// The deleter lets AclHandle release an acl_t with acl_free when the handle goes out of scope.
struct AclFree {
  void operator()(void* p) const { acl_free(p); }
};
using AclHandle = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// Maps an errno value to an acl_result code, and any value not listed becomes kGenFailure. For
// example, EROFS and EPERM both give kAccessDenied.
long FromErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    case ENOTSUP: return kNotSupported;
    case EINVAL: return kInvalidAcl;
    default: return kGenFailure;
  }
}

// Writes "what (strerror text)." into reason only when the caller passed one, then returns the
// mapped code.
long Fail(int error, const std::string& what, std::string* reason) {
  if (reason != nullptr) *reason = what + " (" + std::strerror(error) + ").";
  return FromErrno(error);
}

std::string ReadFailure(const std::string& path) {
  return "Die Zugriffsrechte von \"" + path + "\" können nicht gelesen werden";
}
std::string WriteFailure(const std::string& path) {
  return "Die Zugriffsrechte von \"" + path + "\" können nicht gesetzt werden";
}

// Walks the entries from ACL_FIRST_ENTRY on, converting each tag, qualifier and read/write/execute
// bit. It returns false on an unknown tag or a missing qualifier. out is cleared first, so a false
// result can leave some entries in it.
bool ToEntries(acl_t acl, std::vector<AclEntry>& out) {
  out.clear();
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t permset;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permset) != 0) return false;
    AclEntry e;
    switch (tag) {
      case ACL_USER_OBJ: e.tag = AclTag::UserObj; break;
      case ACL_USER: e.tag = AclTag::User; break;
      case ACL_GROUP_OBJ: e.tag = AclTag::GroupObj; break;
      case ACL_GROUP: e.tag = AclTag::Group; break;
      case ACL_MASK: e.tag = AclTag::Mask; break;
      case ACL_OTHER: e.tag = AclTag::Other; break;
      default: return false;
    }
    if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = acl_get_qualifier(entry);
      if (qualifier == nullptr) return false;
      // The qualifier is a copy of the uid or gid that libacl allocated, so it is freed right
      // after reading.
      e.id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
      acl_free(qualifier);
    }
    if (acl_get_perm(permset, ACL_READ) == 1) e.perms |= kAclRead;
    if (acl_get_perm(permset, ACL_WRITE) == 1) e.perms |= kAclWrite;
    if (acl_get_perm(permset, ACL_EXECUTE) == 1) e.perms |= kAclExecute;
    out.push_back(e);
  }
  return true;
}

// Builds a libacl ACL from the entries; empty handle (errno set) when libacl refuses one.
AclHandle FromEntries(const std::vector<AclEntry>& entries) {
  acl_t acl = acl_init(static_cast<int>(entries.size()));
  if (acl == nullptr) return nullptr;
  // Saves errno around acl_free so that the caller's Fail reports the libacl error. It captures
  // acl by reference because acl_create_entry may replace the handle.
  auto fail = [&acl] {
    int error = errno;
    acl_free(acl);
    errno = error;
    return AclHandle();
  };
  for (const AclEntry& e : entries) {
    acl_entry_t entry;
    acl_permset_t permset;
    if (acl_create_entry(&acl, &entry) != 0) return fail();
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    switch (e.tag) {
      case AclTag::UserObj: tag = ACL_USER_OBJ; break;
      case AclTag::User: tag = ACL_USER; break;
      case AclTag::GroupObj: tag = ACL_GROUP_OBJ; break;
      case AclTag::Group: tag = ACL_GROUP; break;
      case AclTag::Mask: tag = ACL_MASK; break;
      case AclTag::Other: tag = ACL_OTHER; break;
    }
    if (acl_set_tag_type(entry, tag) != 0) return fail();
    if (tag == ACL_USER || tag == ACL_GROUP) {
      id_t id = e.id;
      if (acl_set_qualifier(entry, &id) != 0) return fail();
    }
    // Permissions are cleared before the wanted bits are added, so the entry ends up with exactly
    // the bits in e.perms.
    if (acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0) return fail();
    if ((e.perms & kAclRead) != 0) acl_add_perm(permset, ACL_READ);
    if ((e.perms & kAclWrite) != 0) acl_add_perm(permset, ACL_WRITE);
    if ((e.perms & kAclExecute) != 0) acl_add_perm(permset, ACL_EXECUTE);
    if (acl_set_permset(entry, permset) != 0) return fail();
  }
  return AclHandle(acl);
}

class LibAcl : public FileAcl {
 public:
  // Stat decides whether a default ACL is read too. acls is assigned only after every step
  // succeeds, so on failure the caller's value is left as it was.
  long Read(const std::string& path, FileAcls& acls, std::string* reason) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(errno, ReadFailure(path), reason);
    FileAcls read;
    read.isFolder = S_ISDIR(st.st_mode);
    AclHandle access(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (!access) return Fail(errno, ReadFailure(path), reason);
    // An entry that cannot be converted is reported as EINVAL, that is kInvalidAcl.
    if (!ToEntries(access.get(), read.access)) return Fail(EINVAL, ReadFailure(path), reason);
    if (read.isFolder) {
      AclHandle defaults(acl_get_file(path.c_str(), ACL_TYPE_DEFAULT));
      if (!defaults) return Fail(errno, ReadFailure(path), reason);
      if (!ToEntries(defaults.get(), read.defaults)) return Fail(EINVAL, ReadFailure(path), reason);
    }
    acls = std::move(read);
    return kSuccess;
  }

  // Both ACLs are built and validated before any acl_set_file, so an invalid default ACL leaves
  // the file unchanged. For a folder, an empty defaults list deletes its default ACL.
  long Write(const std::string& path, const FileAcls& acls, std::string* reason) override {
    AclHandle access = FromEntries(acls.access);
    if (!access) return Fail(errno, WriteFailure(path), reason);
    if (acl_valid(access.get()) != 0) return Fail(EINVAL, WriteFailure(path), reason);
    AclHandle defaults;
    if (acls.isFolder && !acls.defaults.empty()) {
      defaults = FromEntries(acls.defaults);
      if (!defaults) return Fail(errno, WriteFailure(path), reason);
      if (acl_valid(defaults.get()) != 0) return Fail(EINVAL, WriteFailure(path), reason);
    }
    if (acl_set_file(path.c_str(), ACL_TYPE_ACCESS, access.get()) != 0)
      return Fail(errno, WriteFailure(path), reason);
    // A file has no default ACL, so acls.defaults is ignored for it.
    if (!acls.isFolder) return kSuccess;
    int rc = defaults ? acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, defaults.get())
                      : acl_delete_def_file(path.c_str());
    if (rc != 0) return Fail(errno, WriteFailure(path), reason);
    return kSuccess;
  }

  // Visits the entries below folder but not folder itself. For each one it reads the ACLs, applies
  // change, records the old ACLs in before and writes the new ones. The first failure ends the
  // walk, and entries already written stay changed. before already holds the entry whose write
  // failed.
  long UpdateBelow(const std::string& folder,
                   const std::function<FileAcls(const FileAcls&)>& change,
                   std::string* reason, FileAclBackup* before) override {
    namespace fs = std::filesystem;
    struct stat top {};
    if (::stat(folder.c_str(), &top) != 0) return Fail(errno, ReadFailure(folder), reason);
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      struct stat st {};
      // lstat does not follow symbolic links, so links are seen as links and skipped below.
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;  // removed since the folder was listed
        return Fail(errno, ReadFailure(path), reason);
      }
      // A folder on another device is skipped along with everything inside it.
      if (S_ISDIR(st.st_mode) && st.st_dev != top.st_dev) {
        it.disable_recursion_pending();
        continue;
      }
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // links, devices, sockets
      FileAcls acls;
      if (long rc = Read(path, acls, reason); rc != kSuccess) return rc;
      const FileAcls changed = change(acls);
      if (before != nullptr) before->emplace_back(path, std::move(acls));
      if (long rc = Write(path, changed, reason); rc != kSuccess) return rc;
    }
    // An error while listing the tree is reported with the top folder's message.
    if (ec) return Fail(ec.value(), ReadFailure(folder), reason);
    return kSuccess;
  }
};

// Folders of the system that must never be opened to everybody, with what they hold.
struct SystemFolder {
  const char* path;
  const char* holds;
};
constexpr SystemFolder kSystemFolders[] = {
    {"/bin", "Programme"},          {"/boot", "den Systemstart"},
    {"/dev", "Geräte"},             {"/etc", "die Systemeinstellungen"},
    {"/proc", "Prozessdaten"},      {"/root", "den Administrator"},
    {"/run", "laufende Dienste"},   {"/sbin", "Systemprogramme"},
    {"/srv", "Daten der Dienste"},  {"/sys", "Kerneldaten"},
    {"/usr", "Programme"},          {"/var", "Zustand und Protokolle des Systems"},
};
// Below a system folder, the one folder meant for the practice's data.
constexpr const char* kDataFolder = "/srv/kalivo";

// Matches the folder itself or a path that continues with '/', so "/usrx" is not below "/usr". The
// index is in range because starts_with holds and the path is not equal, so the path is longer.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

// Resolves links and ".." with realpath before checking. It returns an empty string when the path
// cannot be resolved or may be opened, and otherwise a message naming the system folder. When the
// resolved path differs from the folder, the message shows both.
std::string SystemFolderReason(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return {};
  const std::string path = resolved;
  std::free(resolved);
  const std::string shown = path == folder ? "\"" + path + "\"" : "\"" + folder + "\" (" + path + ")";
  if (path == "/")
    return shown + " ist das Wurzelverzeichnis; es wird nicht für jeden freigegeben.";
  // The data folder is checked before the table, so it is allowed although it lies below "/srv".
  if (IsAtOrBelow(path, kDataFolder)) return {};
  // /lib, /lib32, /lib64, /libx32: the system's libraries.
  const std::string top = path.substr(0, path.find('/', 1));
  // top is the first path component; for example "/lib64/x" gives "/lib64", and "/lib64" alone
  // gives "/lib64" because find returns npos. Any top component starting with "/lib" matches.
  if (top.starts_with("/lib"))
    return shown + " liegt in " + top +
           " (Bibliotheken des Systems); Systemordner werden nicht für jeden freigegeben.";
  for (const SystemFolder& f : kSystemFolders) {
    if (IsAtOrBelow(path, f.path))
      return shown + " liegt in " + f.path + " (" + f.holds +
             "); Systemordner werden nicht für jeden freigegeben.";
  }
  return {};
}

// Every caller shares one LibAcl, created on first use.
FileAcl& FileAcl::Default() {
  static LibAcl acl;
  return acl;
}

}  // namespace platform
