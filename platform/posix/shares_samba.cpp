// Shares on Samba usershares: every operation runs `net [-s CONF] -- usershare ...` as a
// subprocess with an argument vector, so no text of a caller is ever seen by a shell, and the
// "--" keeps names and comments that begin with "-" from being taken as options of net.

#include <pwd.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/posix/subprocess.h"
#include "platform/shares.h"

namespace platform {

namespace {

using namespace share_result;

struct NetRun {
  bool started = false;
  std::string startError;  // why it could not be started or did not end normally
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `net` with the arguments and collects both output streams. A run that takes longer than
// a minute (net waiting on a broken lock) is killed and counts as not ended.
NetRun RunNet(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"net"};
  if (const char* conf = std::getenv("KALIVO_SMB_CONF"); conf != nullptr && *conf != '\0') {
    argv.push_back("-s");
    argv.push_back(conf);
  }
  argv.push_back("--");
  argv.insert(argv.end(), args.begin(), args.end());

  posix::SubprocessOptions options;
  options.timeout = std::chrono::minutes(1);
  posix::SubprocessResult result = posix::RunSubprocess(argv, options);
  NetRun run;
  run.started = result.end != posix::SubprocessResult::End::kNotStarted;
  run.out = std::move(result.out);
  run.err = std::move(result.err);
  switch (result.end) {
    case posix::SubprocessResult::End::kNotStarted:
      run.startError = result.startError;
      break;
    case posix::SubprocessResult::End::kTimedOut:
      run.startError = "keine Antwort innerhalb einer Minute";
      break;
    case posix::SubprocessResult::End::kSignalled:
      run.startError = "abgebrochen";
      break;
    case posix::SubprocessResult::End::kExited:
      run.exitCode = result.exitCode;
      break;
  }
  return run;
}

bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  size_t start = text.find_first_not_of(" \n");
  return start == std::string::npos ? std::string() : text.substr(start);
}

void SetReason(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
}

// Net could not be run or did not end: the share manager is not available.
long NotRun(const NetRun& run, std::string* reason) {
  SetReason(reason, "Die Freigabeverwaltung von Samba (\"net\") kann nicht ausgeführt werden (" +
                        run.startError + ").");
  return kServerNotStarted;
}

long Refused(const NetRun& run, const std::string& what, std::string* reason) {
  std::string said = Trimmed(run.err);
  if (said.empty()) said = "Rückgabewert " + std::to_string(run.exitCode);
  SetReason(reason, what + " (" + said + ").");
  return said.find("Permission denied") != std::string::npos ? kAccessDenied : kInvalidParameter;
}

// Reads `net usershare info NAME`: true with *info filled when the share exists.
long QueryInfo(std::string_view name, ShareInfo* info, std::string* reason) {
  NetRun run = RunNet({"usershare", "info", std::string(name)});
  if (!run.started || run.exitCode < 0) return NotRun(run, reason);
  if (run.exitCode != 0)
    return Refused(run, "Die Freigabe \"" + std::string(name) + "\" kann nicht gelesen werden",
                   reason);
  std::istringstream lines(run.out);
  std::string line;
  bool found = false;
  ShareInfo read;
  read.acl.clear();
  read.guestOk = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (found) break;  // one share asked for; a second section cannot be it
      read.name = line.substr(1, line.size() - 2);
      found = true;
      continue;
    }
    size_t eq = line.find('=');
    if (!found || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "path")
      read.path = value;
    else if (key == "comment")
      read.comment = value;
    else if (key == "usershare_acl")
      read.acl = value.ends_with(',') ? value.substr(0, value.size() - 1) : value;
    else if (key == "guest_ok")
      read.guestOk = value == "y";
  }
  if (!found) {
    SetReason(reason, "Die Freigabe \"" + std::string(name) + "\" existiert nicht.");
    return kNetNameNotFound;
  }
  if (info != nullptr) *info = std::move(read);
  return kSuccess;
}

long CheckName(std::string_view name, std::string* reason) {
  if (IsValidShareName(name)) return kSuccess;
  SetReason(reason, "Der Freigabename \"" + std::string(name) +
                        "\" ist leer oder enthält ein unzulässiges Zeichen (% < > * ? | / \\ + = ; "
                        ": \" , oder ein Steuerzeichen).");
  return kInvalidName;
}

// Everything Add refuses before it runs `net usershare add`; `path` gets the absolute path.
long Check(const ShareInfo& share, std::filesystem::path& path, std::string* reason) {
  if (long rc = CheckName(share.name, reason); rc != kSuccess) return rc;
  if (share.path.empty() || HasControlCharacter(share.path)) {
    SetReason(reason, "Der Pfad der Freigabe ist leer oder enthält ein Steuerzeichen.");
    return kInvalidParameter;
  }
  if (HasControlCharacter(share.comment) || HasControlCharacter(share.acl) || share.acl.empty()) {
    SetReason(reason, "Kommentar oder Berechtigungen der Freigabe enthalten ein Steuerzeichen.");
    return kInvalidParameter;
  }
  std::error_code ec;
  path = std::filesystem::absolute(share.path, ec);
  struct stat st {};
  if (ec || ::stat(path.c_str(), &st) != 0) {
    SetReason(reason, "Der Ordner \"" + share.path + "\" existiert nicht.");
    return kUnknownDevDir;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetReason(reason, "\"" + share.path + "\" ist kein Ordner.");
    return kUnknownDevDir;
  }
  // Samba refuses a share named like a user of the system (after making the name lower-case),
  // and says so only when adding.
  std::string lower = share.name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (::getpwnam(lower.c_str()) != nullptr) {
    SetReason(reason, "Der Freigabename \"" + share.name +
                          "\" ist der Name eines Benutzers dieses Systems; Samba lehnt ihn ab.");
    return kInvalidName;
  }
  std::string queryReason;
  long rc = QueryInfo(share.name, nullptr, &queryReason);
  if (rc == kSuccess) {
    SetReason(reason, "Die Freigabe \"" + share.name + "\" besteht bereits.");
    return kDuplicateShare;
  }
  if (rc != kNetNameNotFound) {
    SetReason(reason, queryReason);
    return rc;
  }
  return kSuccess;
}

class SambaShares : public Shares {
 public:
  long CheckAdd(const ShareInfo& share, std::string* reason) override {
    std::filesystem::path path;
    return Check(share, path, reason);
  }

  long Add(const ShareInfo& share, std::string* reason) override {
    std::filesystem::path path;
    if (long rc = Check(share, path, reason); rc != kSuccess) return rc;
    NetRun run = RunNet({"usershare", "add", share.name, path.lexically_normal().string(),
                         share.comment, share.acl, share.guestOk ? "guest_ok=y" : "guest_ok=n"});
    if (!run.started || run.exitCode < 0) return NotRun(run, reason);
    if (run.exitCode != 0)
      return Refused(run, "Samba hat die Freigabe \"" + share.name + "\" abgelehnt", reason);
    return kSuccess;
  }

  long Delete(std::string_view name, std::string* reason) override {
    if (long rc = CheckName(name, reason); rc != kSuccess) return rc;
    if (long rc = QueryInfo(name, nullptr, reason); rc != kSuccess) return rc;
    NetRun run = RunNet({"usershare", "delete", std::string(name)});
    if (!run.started || run.exitCode < 0) return NotRun(run, reason);
    if (run.exitCode != 0)
      return Refused(run, "Die Freigabe \"" + std::string(name) + "\" kann nicht entfernt werden",
                     reason);
    return kSuccess;
  }

  long GetInfo(std::string_view name, ShareInfo& info, std::string* reason) override {
    if (long rc = CheckName(name, reason); rc != kSuccess) return rc;
    return QueryInfo(name, &info, reason);
  }
};

}  // namespace

bool IsValidShareName(std::string_view name) {
  if (name.empty() || HasControlCharacter(name)) return false;
  return name.find_first_of("%<>*?|/\\+=;:\",") == std::string_view::npos;
}

Shares& Shares::Default() {
  static SambaShares shares;
  return shares;
}

}  // namespace platform
