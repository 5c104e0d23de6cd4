#pragma once
// What an installer asks about the machine and the caller's session: is the session remote,
// is a network there, what kind of drive holds a path, which kernel runs.

#include <string>

namespace platform {

// Drive types, numbered as the classic drive-type query numbers them.
enum DriveType : int {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

struct KernelVersion {
  int major = 0;
  int minor = 0;
  int build = 0;  // the third number of the release ("6.1.0-18-amd64" -> 0)
};

class HostInfo {
 public:
  virtual ~HostInfo() = default;
  // True when the calling process runs in a remote session: SSH_CONNECTION is set, or the
  // login session of the process is marked remote.
  virtual bool RemoteSession() = 0;
  // True when a network interface other than loopback is up.
  virtual bool NetworkPresent() = 0;
  // The type of the file system holding `path`: missing path DRIVE_NO_ROOT_DIR, a removable
  // block device DRIVE_REMOVABLE, local disks DRIVE_FIXED, network file systems DRIVE_REMOTE,
  // iso9660/udf DRIVE_CDROM, tmpfs/ramfs DRIVE_RAMDISK, anything else DRIVE_UNKNOWN.
  virtual int DriveTypeOf(const std::string& path) = 0;
  virtual KernelVersion Kernel() = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static HostInfo& Default();
};

// Forwards every call to a target; tests override one call to inject a fault.
class HostInfoWrapper : public HostInfo {
 public:
  explicit HostInfoWrapper(HostInfo& target) : target_(target) {}
  bool RemoteSession() override { return target_.RemoteSession(); }
  bool NetworkPresent() override { return target_.NetworkPresent(); }
  int DriveTypeOf(const std::string& path) override { return target_.DriveTypeOf(path); }
  KernelVersion Kernel() override { return target_.Kernel(); }

 protected:
  HostInfo& target() const { return target_; }

 private:
  HostInfo& target_;
};

}  // namespace platform
