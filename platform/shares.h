#pragma once
// Network shares of this machine, as the network management functions of Windows offered them
// (add, delete, query by name). On Linux they are Samba usershares, managed by running
// `net [-s CONF] -- usershare ...` with an argument vector (never through a shell). CONF is
// $KALIVO_SMB_CONF when set and non-empty, else Samba's own configuration.
//
// Contract of the Linux implementation:
// - Share names are case-insensitive (Samba stores them lower-case and reports them as given).
// - Add refuses a name that exists already (Samba itself would overwrite it silently), a path
//   that is no folder, and names, paths and comments that Samba would store in a broken form.
// - Results are Windows network error codes (below); a failure also gives a German reason in
//   *reason when reason is not null (with Samba's own words in parentheses where it said why).
// - Each call runs `net` once or twice and waits for it; calls may come from any thread.

#include <string>
#include <string_view>

namespace platform {

// Result codes, numbered as the Windows share functions number them.
namespace share_result {
inline constexpr long kSuccess = 0;
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidParameter = 87;    // bad path or comment, or refused by Samba
inline constexpr long kInvalidName = 123;        // empty name or a character Samba refuses
inline constexpr long kServerNotStarted = 2114;  // the share manager cannot be run
inline constexpr long kUnknownDevDir = 2116;     // the path is no existing folder
inline constexpr long kDuplicateShare = 2118;
inline constexpr long kNetNameNotFound = 2310;
}  // namespace share_result

// The rights of the group Everyone (SID S-1-1-0) on a share, in Samba's usershare ACL notation.
inline constexpr std::string_view kEveryoneFullControl = "S-1-1-0:F";
inline constexpr std::string_view kEveryoneReadOnly = "S-1-1-0:R";

struct ShareInfo {
  std::string name;
  std::string path;     // absolute or relative to the current folder (made absolute on Add)
  std::string comment;  // may be empty
  std::string acl = std::string(kEveryoneFullControl);  // "SID:R|F|D" entries, comma-separated
  // Guests (users without an account) may connect. The tools never set it: Windows' "Everyone"
  // means every signed-in account, and a guest share lets anybody on the network in.
  bool guestOk = false;
};

class Shares {
 public:
  virtual ~Shares() = default;
  virtual long Add(const ShareInfo& share, std::string* reason = nullptr) = 0;
  // What Add would answer for every refusal that can be known beforehand (name, path, comment,
  // a name in use or kept for a system user), without changing anything: kSuccess when Add
  // may go ahead. A program that must change other things first asks this before it does.
  virtual long CheckAdd(const ShareInfo& share, std::string* reason = nullptr) = 0;
  virtual long Delete(std::string_view name, std::string* reason = nullptr) = 0;
  // Fills *info with the share as stored (its name as given when it was added).
  virtual long GetInfo(std::string_view name, ShareInfo& info, std::string* reason = nullptr) = 0;

  // The Linux implementation for this process (created on first use, lives until exit).
  static Shares& Default();
};

// Forwards every call to a target; a test derives from it and overrides one call to inject a
// fault while the rest stays real.
class SharesWrapper : public Shares {
 public:
  explicit SharesWrapper(Shares& target) : target_(target) {}
  long Add(const ShareInfo& share, std::string* reason = nullptr) override {
    return target_.Add(share, reason);
  }
  long CheckAdd(const ShareInfo& share, std::string* reason = nullptr) override {
    return target_.CheckAdd(share, reason);
  }
  long Delete(std::string_view name, std::string* reason = nullptr) override {
    return target_.Delete(name, reason);
  }
  long GetInfo(std::string_view name, ShareInfo& info, std::string* reason = nullptr) override {
    return target_.GetInfo(name, info, reason);
  }

 protected:
  Shares& target() const { return target_; }

 private:
  Shares& target_;
};

// True when Samba accepts `name` as a share name: not empty, no control character and none of
// % < > * ? | / \ + = ; : " , (the last ones would also act as wildcards in a query).
bool IsValidShareName(std::string_view name);

}  // namespace platform
