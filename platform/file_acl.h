#pragma once
// Access lists of files and folders, as the security descriptors of Windows held them. On Linux
// they are POSIX ACLs (libacl): the access ACL decides who may use a file or folder now, a
// folder's default ACL is what files and folders created in it later inherit. Windows also
// passed inherited entries down to what existed already; here UpdateBelow does that walk.
//
// Results are Windows system error codes (below); a failure also gives a German reason in
// *reason when reason is not null. Calls may come from any thread; each works on the named
// file only (UpdateBelow on what lies below a folder).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace acl_result {
inline constexpr long kSuccess = 0;
inline constexpr long kFileNotFound = 2;
inline constexpr long kPathNotFound = 3;   // a part of the path is no folder
inline constexpr long kAccessDenied = 5;   // not the owner, or a read-only file system
inline constexpr long kGenFailure = 31;    // any other failure of the system (see the reason)
inline constexpr long kNotSupported = 50;  // the file system keeps no ACLs
inline constexpr long kInvalidParameter = 87;
inline constexpr long kInvalidAcl = 1336;  // the entries do not form a valid ACL
}  // namespace acl_result

// Permission bits of an entry.
inline constexpr std::uint8_t kAclRead = 4;
inline constexpr std::uint8_t kAclWrite = 2;
inline constexpr std::uint8_t kAclExecute = 1;
inline constexpr std::uint8_t kAclAll = kAclRead | kAclWrite | kAclExecute;

enum class AclTag { UserObj, User, GroupObj, Group, Mask, Other };

struct AclEntry {
  AclTag tag = AclTag::Other;
  std::uint32_t id = 0;  // uid for User, gid for Group, 0 otherwise
  std::uint8_t perms = 0;
  bool operator==(const AclEntry&) const = default;
};

struct FileAcls;
// The ACLs of entries as they were before a change, in the order they were changed.
using FileAclBackup = std::vector<std::pair<std::string, FileAcls>>;

struct FileAcls {
  bool isFolder = false;
  std::vector<AclEntry> access;
  std::vector<AclEntry> defaults;  // folders only; empty = no default ACL
  bool operator==(const FileAcls&) const = default;
};

class FileAcl {
 public:
  virtual ~FileAcl() = default;
  // Reads the access ACL (always complete: a file without extended entries gives its owner,
  // group and other entries) and, for a folder, the default ACL. Symbolic links are followed.
  virtual long Read(const std::string& path, FileAcls& acls, std::string* reason = nullptr) = 0;
  // Replaces the access ACL and, for a folder, the default ACL (empty defaults removes it).
  virtual long Write(const std::string& path, const FileAcls& acls,
                     std::string* reason = nullptr) = 0;
  // Reads, changes and writes the ACLs of every file and folder below `folder` (not the folder
  // itself), parents before their children. Symbolic links are not followed and other file
  // systems mounted below are not entered. Stops at the first failure. When `before` is not
  // null, every entry whose ACLs were read is added to it with those ACLs before it is written
  // (also the one whose write failed), so that the caller can put them back.
  virtual long UpdateBelow(const std::string& folder,
                           const std::function<FileAcls(const FileAcls&)>& change,
                           std::string* reason = nullptr, FileAclBackup* before = nullptr) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static FileAcl& Default();
};

// Forwards every call to a target; a test derives from it and overrides one call to inject a
// fault while the rest stays real.
class FileAclWrapper : public FileAcl {
 public:
  explicit FileAclWrapper(FileAcl& target) : target_(target) {}
  long Read(const std::string& path, FileAcls& acls, std::string* reason = nullptr) override {
    return target_.Read(path, acls, reason);
  }
  long Write(const std::string& path, const FileAcls& acls,
             std::string* reason = nullptr) override {
    return target_.Write(path, acls, reason);
  }
  long UpdateBelow(const std::string& folder,
                   const std::function<FileAcls(const FileAcls&)>& change,
                   std::string* reason = nullptr, FileAclBackup* before = nullptr) override {
    return target_.UpdateBelow(folder, change, reason, before);
  }

 protected:
  FileAcl& target() const { return target_; }

 private:
  FileAcl& target_;
};

// "Everyone full control, inherited by subfolders and files" merged into existing ACLs: owner,
// owning group, mask and other get read, write and execute in the access ACL; a folder's
// default ACL gets the same (built from the new access ACL when it had none). Named user and
// group entries stay as they are. For a plain file execute is granted only where some entry
// already had it (as a file created under the default ACL gets it), so data files do not
// become programs.
FileAcls WithEveryoneFullControl(const FileAcls& acls);

// Why opening `folder` to everybody would open the system itself ("" when it would not): the
// root folder and the folders the system's programs, configuration, devices and state live in
// (/bin /boot /dev /etc /lib* /proc /root /run /sbin /srv /sys /usr /var) and everything below
// them, except the data folder /srv/kalivo and what lies in it. The path is resolved first
// (symbolic links, "..") so that no other name reaches these folders; a path that does not
// exist gives "" (the caller's next step reports it).
std::string SystemFolderReason(const std::string& folder);

}  // namespace platform
