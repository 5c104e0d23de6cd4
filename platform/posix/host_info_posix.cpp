// Machine and session questions on Linux: environment, sd-login, getifaddrs, statfs, uname.

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host_info.h"

namespace platform {

namespace {

// Pairs a statfs f_type value with the DRIVE_* code that DriveTypeOf reports for it.
struct FsType {
  unsigned long magic;
  int driveType;
};

// File-system magic numbers of statfs (linux/magic.h and the file systems' own headers).
constexpr std::array<FsType, 21> kFsTypes{{
    {0xEF53, DRIVE_FIXED},        // ext2/3/4
    {0x58465342, DRIVE_FIXED},    // xfs
    {0x9123683E, DRIVE_FIXED},    // btrfs
    {0x794C7630, DRIVE_FIXED},    // overlayfs
    {0x2FC12FC1, DRIVE_FIXED},    // zfs
    {0x4D44, DRIVE_FIXED},        // vfat/msdos
    {0x2011BAB0, DRIVE_FIXED},    // exfat
    {0x5346544E, DRIVE_FIXED},    // ntfs
    {0x7366746E, DRIVE_FIXED},    // ntfs3
    {0xF2F52010, DRIVE_FIXED},    // f2fs
    {0x6969, DRIVE_REMOTE},       // nfs
    {0x517B, DRIVE_REMOTE},       // smbfs
    {0xFF534D42, DRIVE_REMOTE},   // cifs
    {0xFE534D42, DRIVE_REMOTE},   // smb2
    {0x00C36400, DRIVE_REMOTE},   // ceph
    {0x5346414F, DRIVE_REMOTE},   // afs
    {0x01021997, DRIVE_REMOTE},   // 9p
    {0x9660, DRIVE_CDROM},        // iso9660
    {0x15013346, DRIVE_CDROM},    // udf
    {0x01021994, DRIVE_RAMDISK},  // tmpfs
    {0x858458F6, DRIVE_RAMDISK},  // ramfs
}};

// Whether the block device (or the disk it is a partition of) is marked removable.
bool RemovableDevice(dev_t device) {
  char base[64];
  // A whole disk has "removable" in its own sysfs entry, while a partition has it in its parent's
  // entry. The first readable file decides, and if neither can be read the result is false.
  std::snprintf(base, sizeof base, "/sys/dev/block/%u:%u", major(device), minor(device));
  for (const char* candidate : {"/removable", "/../removable"}) {
    std::ifstream in(std::string(base) + candidate);
    int flag = 0;
    if (in >> flag) return flag == 1;
  }
  return false;
}

class PosixHostInfo : public HostInfo {
 public:
  // SSH_CONNECTION set and non-empty means remote. Otherwise the answer comes from the login
  // session of the calling process (pid 0), and having no session counts as local.
  bool RemoteSession() override {
    const char* ssh = std::getenv("SSH_CONNECTION");
    if (ssh != nullptr && *ssh != '\0') return true;
    char* session = nullptr;
    if (sd_pid_get_session(0, &session) < 0 || session == nullptr) return false;
    bool remote = sd_session_is_remote(session) > 0;
    std::free(session);
    return remote;
  }

  bool NetworkPresent() override {
    ifaddrs* list = nullptr;
    // Present means at least one interface that is up and not loopback; a failed getifaddrs gives
    // false.
    if (getifaddrs(&list) != 0) return false;
    bool present = false;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next)
      if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) present = true;
    freeifaddrs(list);
    return present;
  }

  int DriveTypeOf(const std::string& path) override {
    struct statfs fs {};
    struct stat st {};
    // An empty path or one that cannot be queried counts as having no root; a type not in the
    // table gives DRIVE_UNKNOWN.
    if (path.empty() || statfs(path.c_str(), &fs) != 0 || stat(path.c_str(), &st) != 0)
      return DRIVE_NO_ROOT_DIR;
    for (const FsType& type : kFsTypes) {
      if (static_cast<unsigned long>(fs.f_type) != type.magic) continue;
      // A fixed-type file system on a device marked removable reports DRIVE_REMOVABLE.
      if (type.driveType == DRIVE_FIXED && RemovableDevice(st.st_dev)) return DRIVE_REMOVABLE;
      return type.driveType;
    }
    return DRIVE_UNKNOWN;
  }

  KernelVersion Kernel() override {
    KernelVersion version;
    utsname name{};
    if (uname(&name) == 0)
      std::sscanf(name.release, "%d.%d.%d", &version.major, &version.minor, &version.build);
    return version;
  }
};

}  // namespace

HostInfo& HostInfo::Default() {
  static PosixHostInfo info;
  return info;
}

}  // namespace platform
