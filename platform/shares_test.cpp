// Shares against a private Samba usershare configuration (no smbd needed).

#include "platform/shares.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/private_samba.h"
#include "platform/testing/scoped_env.h"

namespace platform {
namespace {

using namespace share_result;

// gtest builds a new fixture for each test, so each test gets its own PrivateSamba, while shares_
// is the one process-wide instance.
class SharesTest : public ::testing::Test {
 protected:
  testing::PrivateSamba samba_;
  Shares& shares_ = Shares::Default();
};

TEST_F(SharesTest, AddedShareReadsBackAsGivenAndAsSambaStoresIt) {
  auto folder = samba_.MakeFolder("Praxis Daten");
  std::string reason;
  // The comment carries quotes, a comma, a colon and a percent sign, and the folder name holds a
  // blank, so all of these must survive the round trip through net.
  ShareInfo share{"KvDaten", folder.string(), "Praxis \"Daten\", Stand: 1%",
                  std::string(kEveryoneFullControl), true};
  ASSERT_EQ(shares_.Add(share, &reason), kSuccess) << reason;

  ShareInfo read;
  // Looks up by the lower-case name and expects the name as it was given, showing that lookup
  // ignores case.
  ASSERT_EQ(shares_.GetInfo("kvdaten", read, &reason), kSuccess) << reason;
  EXPECT_EQ(read.name, "KvDaten");
  EXPECT_EQ(read.path, folder.string());
  EXPECT_EQ(read.comment, share.comment);
  EXPECT_EQ(read.acl, "S-1-1-0:F");
  EXPECT_TRUE(read.guestOk);
  // Samba keeps the name lower-case on disk.
  EXPECT_TRUE(std::filesystem::exists(samba_.UsershareFolder() / "kvdaten"));

  // Uses the read-only ACL with guestOk false, to check the other setting of both fields in
  // Samba's raw record.
  ShareInfo readOnly{"KvLesen", folder.string(), "", std::string(kEveryoneReadOnly), false};
  ASSERT_EQ(shares_.Add(readOnly, &reason), kSuccess) << reason;
  std::string info = samba_.NetInfo("kvlesen");
  // Samba's record ends the ACL with a comma, so the match includes it to tell R from a longer
  // entry.
  EXPECT_NE(info.find("usershare_acl=S-1-1-0:R,"), std::string::npos) << info;
  EXPECT_NE(info.find("guest_ok=n"), std::string::npos) << info;
}

TEST_F(SharesTest, ExistingNameInAnyCaseIsRefusedAndKeepsTheShare) {
  auto folder = samba_.MakeFolder("a");
  ASSERT_EQ(
      shares_.Add({"KvDaten", folder.string(), "erste", std::string(kEveryoneFullControl), true}),
      kSuccess);
  std::string reason;
  // The braced ShareInfo leaves guestOk at its default, false. CheckAdd already reports the
  // duplicate in another case, without changing anything.
  EXPECT_EQ(shares_.CheckAdd({"KVDATEN", folder.string(), "", std::string(kEveryoneReadOnly)}),
            kDuplicateShare);
  EXPECT_EQ(
      shares_.Add({"KVDATEN", folder.string(), "zweite", std::string(kEveryoneReadOnly), true},
                  &reason),
      kDuplicateShare);
  // Reasons are German, so the test matches a fragment of the text.
  EXPECT_NE(reason.find("besteht bereits"), std::string::npos) << reason;
  ShareInfo read;
  // The first share keeps its comment and ACL, which shows that the refused Add did not overwrite
  // it as Samba would.
  ASSERT_EQ(shares_.GetInfo("kvdaten", read), kSuccess);
  EXPECT_EQ(read.comment, "erste");
  EXPECT_EQ(read.acl, "S-1-1-0:F");
}

TEST_F(SharesTest, DeleteIgnoresCaseAndAnUnknownNameIsNotFound) {
  auto folder = samba_.MakeFolder("a");
  ASSERT_EQ(shares_.Add({"KvDaten", folder.string(), "", std::string(kEveryoneFullControl), true}),
            kSuccess);
  std::string reason;
  EXPECT_EQ(shares_.Delete("KVDATEN", &reason), kSuccess) << reason;
  EXPECT_EQ(samba_.StoredShares(), 0);
  ShareInfo read;
  EXPECT_EQ(shares_.GetInfo("KvDaten", read), kNetNameNotFound);
  // A second delete of the same name gives not found, and its reason says so.
  EXPECT_EQ(shares_.Delete("KvDaten", &reason), kNetNameNotFound);
  EXPECT_NE(reason.find("existiert nicht"), std::string::npos) << reason;
}

// The folder "-s" and the comment "-c" look like net options. Passing them after "--" keeps net
// from reading them as such.
TEST_F(SharesTest, NamesAndCommentsBeginningWithADashAreNoOptionsOfNet) {
  auto folder = samba_.MakeFolder("-s");
  std::string reason;
  ASSERT_EQ(
      shares_.Add({"-kv", folder.string(), "-c", std::string(kEveryoneFullControl), true}, &reason),
      kSuccess)
      << reason;
  ShareInfo read;
  ASSERT_EQ(shares_.GetInfo("-kv", read), kSuccess);
  EXPECT_EQ(read.comment, "-c");
  EXPECT_EQ(read.path, folder.string());
  EXPECT_EQ(shares_.Delete("-kv"), kSuccess);
}

// Each case must give the same code from CheckAdd and from Add, and nothing may be stored
// afterwards.
TEST_F(SharesTest, RefusedSharesLeaveNothingBehind) {
  auto folder = samba_.MakeFolder("ok");
  // A regular file, so that the path exists but is no folder.
  std::ofstream(samba_.Root() / "datei.txt") << "x";
  const std::string full(kEveryoneFullControl);
  struct Case {
    ShareInfo share;
    long expected;
    const char* inReason;
  } cases[] = {
      {{"", folder.string(), "", full, true}, kInvalidName, "unzulässiges Zeichen"},
      {{"a:b", folder.string(), "", full, true}, kInvalidName, "unzulässiges Zeichen"},
      {{"kv*", folder.string(), "", full, true}, kInvalidName, "unzulässiges Zeichen"},
      {{"kvfehlt", (samba_.Root() / "fehlt").string(), "", full, true},
       kUnknownDevDir,
       "existiert nicht"},
      {{"kvdatei", (samba_.Root() / "datei.txt").string(), "", full, true},
       kUnknownDevDir,
       "kein Ordner"},
      // A line break would leave Samba a share file it can no longer read.
      {{"kvzeile", folder.string(), "zwei\nZeilen", full, true},
       kInvalidParameter,
       "Steuerzeichen"},
      {{"kvpfad", folder.string() + "\n", "", full, true}, kInvalidParameter, "Steuerzeichen"},
      // Samba refuses a share named like a user of the system, in any case.
      {{"Root", folder.string(), "", full, true}, kInvalidName, "Benutzers dieses Systems"},
  };
  for (const Case& c : cases) {
    // A fresh reason for each case, so that text from an earlier case cannot satisfy the match.
    std::string reason;
    EXPECT_EQ(shares_.CheckAdd(c.share), c.expected) << c.share.name;
    EXPECT_EQ(shares_.Add(c.share, &reason), c.expected) << c.share.name;
    EXPECT_NE(reason.find(c.inReason), std::string::npos) << c.share.name << ": " << reason;
  }
  EXPECT_EQ(samba_.StoredShares(), 0);
  ShareInfo read;
  // Name checks also apply to lookups and deletes: '?' and '/' are refused before net runs.
  EXPECT_EQ(shares_.GetInfo("kv?", read), kInvalidName);
  EXPECT_EQ(shares_.Delete("a/b"), kInvalidName);
}

TEST_F(SharesTest, WithoutNetTheShareManagerIsReportedMissing) {
  auto folder = samba_.MakeFolder("a");
  testing::ScopedEnv env;
  // PATH names a folder under the private root that holds no net, so the program cannot be run and
  // Add reports 2114 with "net" quoted in the reason.
  env.Set("PATH", (samba_.Root() / "leer").string());
  std::string reason;
  EXPECT_EQ(shares_.Add({"kvdaten", folder.string(), "", std::string(kEveryoneFullControl), true},
                        &reason),
            kServerNotStarted);
  EXPECT_NE(reason.find("\"net\""), std::string::npos) << reason;
}

}  // namespace
}  // namespace platform
