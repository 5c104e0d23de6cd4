// Shareon's steps and messages, with the folder permissions and the shares recorded. The real
// ACLs and Samba shares are checked by the end-to-end test.

#include "sharetools/shareon.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sharetools {
namespace {

using namespace platform;

// Records the steps on a folder; `failAt` names the step that fails ("read", "write", "below").
// The walk below the folder touches two entries, each recorded with its ACLs as they were.
class RecordingFileAcl : public FileAcl {
 public:
  // A "read" failure fills the reason and returns kFileNotFound without touching `acls`; otherwise
  // the caller gets Original(path), so the folder always starts with owner all, group read and
  // others nothing.
  long Read(const std::string& path, FileAcls& acls, std::string* reason) override {
    steps.push_back("read " + path);
    if (failAt == "read") {
      if (reason) *reason = "Grund der ACL-Bibliothek.";
      return acl_result::kFileNotFound;
    }
    acls = Original(path);
    return acl_result::kSuccess;
  }
  long Write(const std::string& path, const FileAcls& acls, std::string* reason) override {
    // A write of exactly the starting ACLs counts as putting them back: it is logged as "restore",
    // never overwrites `written` and never fails, so only the grant itself can fail at "write".
    const bool restoring = acls == Original(path);
    steps.push_back((restoring ? "restore " : "write ") + path);
    if (!restoring) written = acls;
    if (failAt == "write" && !restoring) {
      if (reason) *reason = "Grund der ACL-Bibliothek.";
      return acl_result::kAccessDenied;
    }
    return acl_result::kSuccess;
  }
  // Walks the fixed entries "/a", then "/a/b.txt", storing each one's original ACLs in `before`
  // before calling `change`. On a "below" failure both entries are already in the backup, which is
  // why the tests expect b.txt, then a, then the folder itself to be restored.
  long UpdateBelow(const std::string& folder, const std::function<FileAcls(const FileAcls&)>& change,
                   std::string* reason, FileAclBackup* before) override {
    steps.push_back("below " + folder);
    for (const char* name : {"/a", "/a/b.txt"}) {
      const std::string path = folder + name;
      if (before) before->emplace_back(path, Original(path));
      change(Original(path));
      // The failure comes only after the second entry was backed up and changed, so the walk has
      // stopped half-way with two entries to put back.
      if (failAt == "below" && std::string(name) == "/a/b.txt") {
        if (reason) *reason = "Grund der ACL-Bibliothek.";
        return acl_result::kAccessDenied;
      }
    }
    return acl_result::kSuccess;
  }
  // What every entry holds before Shareon runs: folders as the folder, files closed to others.
  static FileAcls Original(const std::string& path) {
    // A path ending in ".txt" or "datei" is a file; for example, "/daten/datei" is a file, which
    // lets the no-folder case be refused, while "/daten/Praxis/a" is a folder.
    const bool folder = !path.ends_with(".txt") && !path.ends_with("datei");
    return {folder,
            {{AclTag::UserObj, 0, kAclAll}, {AclTag::GroupObj, 0, kAclRead}, {AclTag::Other, 0, 0}},
            {}};
  }
  // Every call in order, as "read", "write", "restore" or "below" followed by the path.
  std::vector<std::string> steps;
  std::string failAt;
  // The last ACLs written that were not a restore, that is, the grant.
  FileAcls written;
};

class RecordingShares : public Shares {
 public:
  // Every attempt is recorded, failing ones included, so a test can tell that the share was tried.
  long Add(const ShareInfo& s, std::string* reason) override {
    added.push_back(s);
    if (result != share_result::kSuccess && reason) *reason = "Grund von Samba.";
    return result;
  }
  // The check made before any right changes; a failure here reports the share as already existing.
  long CheckAdd(const ShareInfo&, std::string* reason) override {
    if (checkResult != share_result::kSuccess && reason) *reason = "Die Freigabe besteht bereits.";
    return checkResult;
  }
  // Delete and GetInfo always answer that no such share exists.
  long Delete(std::string_view, std::string*) override { return share_result::kNetNameNotFound; }
  long GetInfo(std::string_view, ShareInfo&, std::string*) override {
    return share_result::kNetNameNotFound;
  }
  std::vector<ShareInfo> added;
  long result = share_result::kSuccess;
  long checkResult = share_result::kSuccess;
};

class ShareonTest : public ::testing::Test {
 protected:
  // Clears the steps, the added shares and the error text before each run, so every case in a loop
  // sees only its own run; `failAt`, `result`, `checkResult` and out_ keep their values between
  // runs.
  int Run(const std::vector<std::string>& args) {
    acl_.steps.clear();
    shares_.added.clear();
    err_.str("");
    ShareonEnv env{acl_, shares_, out_, err_};
    return RunShareon(args, env);
  }
  RecordingFileAcl acl_;
  RecordingShares shares_;
  std::ostringstream out_, err_;
};

TEST_F(ShareonTest, PermissionsFirstThenTheShareForSignedInAccounts) {
  // A fourth argument is ignored.
  EXPECT_EQ(Run({"/daten/Praxis", "Daten", "Praxisdaten", "ignoriert"}), kShareonOk);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(acl_.steps, (std::vector<std::string>{"read /daten/Praxis", "write /daten/Praxis",
                                                  "below /daten/Praxis"}));
  // Applying the grant again to what was written changes nothing, so the full grant was written
  // and not just part of it.
  EXPECT_EQ(acl_.written, WithEveryoneFullControl(acl_.written)) << "not the full grant";
  // Non-empty defaults carry the grant on to files and folders created later.
  EXPECT_FALSE(acl_.written.defaults.empty());
  ASSERT_EQ(shares_.added.size(), 1u);
  EXPECT_EQ(shares_.added[0].name, "Daten");
  EXPECT_EQ(shares_.added[0].path, "/daten/Praxis");
  EXPECT_EQ(shares_.added[0].comment, "Praxisdaten");
  // Everyone's full control on the share itself, with guests still off.
  EXPECT_EQ(shares_.added[0].acl, "S-1-1-0:F");
  EXPECT_FALSE(shares_.added[0].guestOk);
}

// The final messages follow each other with no line end in between, so kPermissions + kShare is
// one line of output.
TEST_F(ShareonTest, EachFailingStepWritesItsMessagesItsReasonAndEndsWithOne) {
  const std::string kPermissions = "Fehler beim Erzeugen der Dateiberechtigungen!";
  const std::string kShare = "Fehler beim Erzeugen der Freigabe!";
  const std::string kRestored = "Die vorherigen Zugriffsrechte wurden wiederhergestellt.\n";
  struct Case {
    std::string failAt;  // folder step, "check" (refused beforehand) or "share"
    std::string messages;
    std::vector<std::string> steps;
    bool shareTried;
  } cases[] = {
      {"read",
       "GetNamedSecurityInfo Fehler! \nGrund der ACL-Bibliothek.\n" + kPermissions + kShare,
       {"read /daten/Praxis"},
       false},
      {"check",
       "NetShareAdd Fehler \nDie Freigabe besteht bereits.\n" + kShare,
       {"read /daten/Praxis"},
       false},
      {"write",
       "SetNamedSecurityInfo Fehler \nGrund der ACL-Bibliothek.\n" + kRestored + kPermissions +
           kShare,
       {"read /daten/Praxis", "write /daten/Praxis", "restore /daten/Praxis"},
       false},
      // A walk that stops half-way puts back what it changed, children before their parents.
      {"below",
       "SetNamedSecurityInfo Fehler \nGrund der ACL-Bibliothek.\n" + kRestored + kPermissions +
           kShare,
       {"read /daten/Praxis", "write /daten/Praxis", "below /daten/Praxis",
        "restore /daten/Praxis/a/b.txt", "restore /daten/Praxis/a", "restore /daten/Praxis"},
       false},
      {"share",
       "NetShareAdd Fehler \nGrund von Samba.\n" + kRestored + kShare,
       {"read /daten/Praxis", "write /daten/Praxis", "below /daten/Praxis",
        "restore /daten/Praxis/a/b.txt", "restore /daten/Praxis/a", "restore /daten/Praxis"},
       true},
  };
  for (const Case& c : cases) {
    acl_.failAt = c.failAt;
    // "check" and "share" match no step of RecordingFileAcl, so in those cases every ACL step
    // succeeds; only the matching share call fails.
    shares_.result = c.failAt == "share" ? share_result::kServerNotStarted : share_result::kSuccess;
    shares_.checkResult =
        c.failAt == "check" ? share_result::kDuplicateShare : share_result::kSuccess;
    EXPECT_EQ(Run({"/daten/Praxis", "Daten", "Praxisdaten"}), kShareonFailed) << c.failAt;
    EXPECT_EQ(err_.str(), c.messages) << c.failAt;
    EXPECT_EQ(acl_.steps, c.steps) << c.failAt;
    // The share is added only when every ACL step succeeded; in all other cases Add is never
    // reached.
    EXPECT_EQ(shares_.added.size(), c.shareTried ? 1u : 0u) << c.failAt;
  }
}

// Each path's ACLs are read but never written: the step list holds only the read. A file is
// refused under the NetShareAdd heading, while "/" and "/etc" are refused as permission failures,
// followed by both final messages.
TEST_F(ShareonTest, NoFolderAndSystemFoldersAreRefusedBeforeAnyRightChanges) {
  struct Case {
    std::string path;
    std::string messages;
  } cases[] = {
      {"/daten/datei", "NetShareAdd Fehler \n\"/daten/datei\" ist kein Ordner.\nFehler beim "
                       "Erzeugen der Freigabe!"},
      {"/", "SetNamedSecurityInfo Fehler \n\"/\" ist das Wurzelverzeichnis; es wird nicht für "
            "jeden freigegeben.\nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim "
            "Erzeugen der Freigabe!"},
      {"/etc", "SetNamedSecurityInfo Fehler \n\"/etc\" liegt in /etc (die "
               "Systemeinstellungen); Systemordner werden nicht für jeden freigegeben.\nFehler "
               "beim Erzeugen der Dateiberechtigungen!Fehler beim Erzeugen der Freigabe!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({c.path, "Daten", "Praxisdaten"}), kShareonFailed) << c.path;
    EXPECT_EQ(err_.str(), c.messages) << c.path;
    EXPECT_EQ(acl_.steps, std::vector<std::string>{"read " + c.path}) << c.path;
    EXPECT_TRUE(shares_.added.empty());
  }
}

TEST_F(ShareonTest, TooFewArgumentsGiveTheUsageLineAndTouchNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/daten/Praxis"}, {"/daten/Praxis", "Daten"}}) {
    EXPECT_EQ(Run(args), kShareonFailed);
    // The usage line ends with two blanks and no line end.
    EXPECT_EQ(err_.str(),
              "Fehlende Argumente.\nAufruf: shareon.exe <\"pfad\"> <\"name\"> <\"kommentar\">  ");
  }
  EXPECT_TRUE(acl_.steps.empty());
  EXPECT_TRUE(shares_.added.empty());

  // --help succeeds and writes to out_, not err_.
  EXPECT_EQ(Run({"--help"}), kShareonOk);
  EXPECT_NE(out_.str().find("Rückgabewerte"), std::string::npos);
  EXPECT_TRUE(acl_.steps.empty());
}

}  // namespace
}  // namespace sharetools
