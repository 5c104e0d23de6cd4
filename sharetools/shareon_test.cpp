// Shareon's steps and messages, with the folder permissions and the shares recorded. The real
// ACLs and Samba shares are checked by the end-to-end test.

#include "sharetools/shareon.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sharetools {
namespace {

using namespace platform;

// Records the steps on a folder; `failAt` names the step that fails ("read", "write", "below").
class RecordingFileAcl : public FileAcl {
 public:
  long Read(const std::string& path, FileAcls& acls, std::string*) override {
    steps.push_back("read " + path);
    if (failAt == "read") return acl_result::kFileNotFound;
    acls = {true,
            {{AclTag::UserObj, 0, kAclAll}, {AclTag::GroupObj, 0, kAclRead}, {AclTag::Other, 0, 0}},
            {}};
    return acl_result::kSuccess;
  }
  long Write(const std::string& path, const FileAcls& acls, std::string*) override {
    steps.push_back("write " + path);
    written = acls;
    return failAt == "write" ? acl_result::kAccessDenied : acl_result::kSuccess;
  }
  long UpdateBelow(const std::string& folder, const std::function<FileAcls(const FileAcls&)>&,
                   std::string*) override {
    steps.push_back("below " + folder);
    return failAt == "below" ? acl_result::kAccessDenied : acl_result::kSuccess;
  }
  std::vector<std::string> steps;
  std::string failAt;
  FileAcls written;
};

class RecordingShares : public Shares {
 public:
  long Add(const ShareInfo& s, std::string*) override {
    added.push_back(s);
    return result;
  }
  long Delete(std::string_view, std::string*) override { return share_result::kNetNameNotFound; }
  long GetInfo(std::string_view, ShareInfo&, std::string*) override {
    return share_result::kNetNameNotFound;
  }
  std::vector<ShareInfo> added;
  long result = share_result::kSuccess;
};

class ShareonTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args) {
    ShareonEnv env{acl_, shares_, out_, err_};
    return RunShareon(args, env);
  }
  RecordingFileAcl acl_;
  RecordingShares shares_;
  std::ostringstream out_, err_;
};

TEST_F(ShareonTest, PermissionsFirstThenTheShareForEverybody) {
  EXPECT_EQ(Run({"/srv/Daten", "Daten", "Praxisdaten", "ignoriert"}), kShareonOk);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(acl_.steps,
            (std::vector<std::string>{"read /srv/Daten", "write /srv/Daten", "below /srv/Daten"}));
  EXPECT_EQ(acl_.written, WithEveryoneFullControl(acl_.written)) << "not the full grant";
  EXPECT_FALSE(acl_.written.defaults.empty());
  ASSERT_EQ(shares_.added.size(), 1u);
  EXPECT_EQ(shares_.added[0].name, "Daten");
  EXPECT_EQ(shares_.added[0].path, "/srv/Daten");
  EXPECT_EQ(shares_.added[0].comment, "Praxisdaten");
  EXPECT_EQ(shares_.added[0].acl, "S-1-1-0:F");
  EXPECT_TRUE(shares_.added[0].guestOk);
}

TEST_F(ShareonTest, EachFailingStepWritesItsMessagesAndEndsWithOne) {
  struct Case {
    std::string failAt;  // folder step, or "share"
    std::string messages;
    bool shareTried;
  } cases[] = {
      {"read",
       "GetNamedSecurityInfo Fehler! \nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim "
       "Erzeugen der Freigabe!",
       false},
      {"write",
       "SetNamedSecurityInfo Fehler \nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim "
       "Erzeugen der Freigabe!",
       false},
      {"below",
       "SetNamedSecurityInfo Fehler \nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim "
       "Erzeugen der Freigabe!",
       false},
      {"share", "NetShareAdd Fehler \nFehler beim Erzeugen der Freigabe!", true},
  };
  for (const Case& c : cases) {
    acl_.steps.clear();
    shares_.added.clear();
    err_.str("");
    acl_.failAt = c.failAt;
    shares_.result = c.failAt == "share" ? share_result::kDuplicateShare : share_result::kSuccess;
    EXPECT_EQ(Run({"/srv/Daten", "Daten", "Praxisdaten"}), kShareonFailed) << c.failAt;
    EXPECT_EQ(err_.str(), c.messages) << c.failAt;
    EXPECT_EQ(shares_.added.size(), c.shareTried ? 1u : 0u) << c.failAt;
  }
}

TEST_F(ShareonTest, TooFewArgumentsGiveTheUsageLineAndTouchNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/srv/Daten"}, {"/srv/Daten", "Daten"}}) {
    err_.str("");
    EXPECT_EQ(Run(args), kShareonFailed);
    EXPECT_EQ(err_.str(),
              "Fehlende Argumente.\nAufruf: shareon.exe <\"pfad\"> <\"name\"> <\"kommentar\">  ");
  }
  EXPECT_TRUE(acl_.steps.empty());
  EXPECT_TRUE(shares_.added.empty());

  EXPECT_EQ(Run({"--help"}), kShareonOk);
  EXPECT_NE(out_.str().find("Rückgabewerte"), std::string::npos);
  EXPECT_TRUE(acl_.steps.empty());
}

}  // namespace
}  // namespace sharetools
