#pragma once
// Shareon: publishes a folder as a network share that every signed-in account may use with full
// control (no guests). It first grants Everyone full control on the folder, inherited by all
// subfolders and files, then creates the share with Everyone's full control. What would fail
// or open the system (no folder, "/", a system folder, a bad or taken share name) is refused
// before any right changes; when the share fails after the rights changed, they are put back.
// Messages go to standard error; the exit code says whether both steps succeeded.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/file_acl.h"
#include "platform/shares.h"

namespace sharetools {

inline constexpr int kShareonOk = 0;
inline constexpr int kShareonFailed = 1;  // fewer than three arguments, or a step failed

// One implementation of the share creation per system generation.
class Freigabe_Windows {
 public:
  virtual ~Freigabe_Windows() = default;
  // Not 0 for success, 0 for failure (the reasons are already written).
  virtual std::int32_t CreateShare(const std::string& shareName, const std::string& folderPath,
                                   const std::string& comment) = 0;
};

class Freigabe_Ab2000 : public Freigabe_Windows {
 public:
  // The facilities and the stream must outlive the object.
  Freigabe_Ab2000(platform::FileAcl& fileAcl, platform::Shares& shares, std::ostream& err)
      : fileAcl_(fileAcl), shares_(shares), err_(err) {}

  std::int32_t CreateShare(const std::string& shareName, const std::string& folderPath,
                           const std::string& comment) override;

 private:
  // Everyone full control on the folder (whose ACLs are `current`), inherited by what lies in
  // it now and later. On failure the rights changed so far are put back.
  bool SetFolderPermissions(const std::string& folderPath, const platform::FileAcls& current);
  // Puts back the ACLs of every entry changed by SetFolderPermissions, and says so.
  void RestorePermissions();

  platform::FileAcl& fileAcl_;
  platform::Shares& shares_;
  std::ostream& err_;
  platform::FileAclBackup touched_;
};

struct ShareonEnv {
  platform::FileAcl& fileAcl;
  platform::Shares& shares;
  std::ostream& out;  // --help
  std::ostream& err;  // every message of a run
};

// Runs the program on its arguments (without the program name) and returns the exit code.
int RunShareon(const std::vector<std::string>& args, ShareonEnv& env);

// The usage line, without a line end.
std::string ShareonUsageLine();
std::string ShareonHelpText();

}  // namespace sharetools
