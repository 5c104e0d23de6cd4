// FileAcl: the merge of "Everyone full control" into existing ACLs, and real ACLs on a
// temporary folder, checked with libacl itself.

#include "platform/file_acl.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/testing/acl_text.h"
#include "platform/testing/program_run.h"
#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace acl_result;

// Short names for the permission sets that the case tables below use.
constexpr std::uint8_t rw = kAclRead | kAclWrite;
constexpr std::uint8_t r = kAclRead;
constexpr std::uint8_t rx = kAclRead | kAclExecute;

// The id comes last so that entries other than named users and groups can leave it out.
AclEntry E(AclTag tag, std::uint8_t perms, std::uint32_t id = 0) { return {tag, id, perms}; }

TEST(WithEveryoneFullControl, MergesIntoExistingEntries) {
  using T = AclTag;
  struct Case {
    const char* what;
    FileAcls in;
    FileAcls expected;
  } cases[] = {
      {"folder without extended entries: a mask, and a default ACL like the access ACL",
       {true, {E(T::UserObj, kAclAll), E(T::GroupObj, rx), E(T::Other, 0)}, {}},
       {true,
        {E(T::UserObj, kAclAll), E(T::GroupObj, kAclAll), E(T::Mask, kAclAll),
         E(T::Other, kAclAll)},
        {E(T::UserObj, kAclAll), E(T::GroupObj, kAclAll), E(T::Mask, kAclAll),
         E(T::Other, kAclAll)}}},
      {"named entries stay, in the access ACL and in an existing default ACL",
       {true,
        {E(T::UserObj, kAclAll), E(T::User, r, 1001), E(T::GroupObj, r), E(T::Mask, r),
         E(T::Other, 0)},
        {E(T::UserObj, kAclAll), E(T::GroupObj, 0), E(T::Group, rx, 2002), E(T::Mask, rx),
         E(T::Other, 0)}},
       {true,
        {E(T::UserObj, kAclAll), E(T::User, r, 1001), E(T::GroupObj, kAclAll), E(T::Mask, kAclAll),
         E(T::Other, kAclAll)},
        {E(T::UserObj, kAclAll), E(T::GroupObj, kAclAll), E(T::Group, rx, 2002),
         E(T::Mask, kAclAll), E(T::Other, kAclAll)}}},
      {"a data file gets read and write, no execute, and no default ACL",
       {false, {E(T::UserObj, rw), E(T::GroupObj, r), E(T::Other, 0)}, {}},
       {false, {E(T::UserObj, rw), E(T::GroupObj, rw), E(T::Mask, rw), E(T::Other, rw)}, {}}},
      {"a program file keeps being one, for everybody",
       {false, {E(T::UserObj, kAclAll), E(T::GroupObj, r), E(T::Other, r)}, {}},
       {false,
        {E(T::UserObj, kAclAll), E(T::GroupObj, kAclAll), E(T::Mask, kAclAll),
         E(T::Other, kAclAll)},
        {}}},
  };
  // Example, the data file: no entry has execute and it is no folder, so perms = rw. Group r|rw
  // becomes rw, the missing mask is added with rw, other 0|rw becomes rw, and the defaults stay
  // empty. The folders get execute and a default ACL with `kAclAll`. The first folder's default
  // ACL is built from its new access ACL, while the second keeps its own, named group 2002
  // included.
  for (const Case& c : cases) EXPECT_EQ(WithEveryoneFullControl(c.in), c.expected) << c.what;
}

using testing::AclText;

class FileAclTest : public ::testing::Test {
 protected:
  // Skipped rather than passed, since on such a file system the Read and Write checks could not
  // fail for the right reason.
  void SetUp() override {
    // Refuse to pass on a file system without ACLs: every check below would say nothing.
    if (!testing::AclsSupported(root_))
      GTEST_SKIP() << "The temporary folder " << root_ << " is on a file system without POSIX ACLs";
  }

  testing::TempFolder folder_{"kalivo-acl"};
  // `root_` refers into `folder_`, so `folder_` must stay declared before it to be constructed
  // first.
  const fs::path& root_ = folder_.Path();
  FileAcl& acl_ = FileAcl::Default();
};

TEST_F(FileAclTest, GrantReachesTheFolderWhatLiesInItAndWhatIsCreatedLater) {
  fs::path share = root_ / "Daten";
  fs::create_directories(share / "unter");
  std::ofstream(share / "brief.txt") << "x";
  std::ofstream(share / "unter" / "tief.txt") << "x";
  fs::permissions(share / "brief.txt", fs::perms::owner_read | fs::perms::owner_write);
  // A named entry on the share checks that the merge keeps it, and it also brings a mask into the
  // starting ACL.
  ASSERT_EQ(testing::RunProgram({"setfacl", "-m", "u:4711:r--", share.string()}).exit, 0);

  std::string reason;
  FileAcls acls;
  ASSERT_EQ(acl_.Read(share.string(), acls, &reason), kSuccess) << reason;
  EXPECT_TRUE(acls.isFolder);
  EXPECT_TRUE(acls.defaults.empty());
  // The folder is written on its own because `UpdateBelow` leaves the folder itself out.
  ASSERT_EQ(acl_.Write(share.string(), WithEveryoneFullControl(acls), &reason), kSuccess) << reason;
  ASSERT_EQ(acl_.UpdateBelow(share.string(), WithEveryoneFullControl, &reason), kSuccess) << reason;

  EXPECT_EQ(AclText(share, ACL_TYPE_ACCESS),
            "user::rwx,user:4711:r--,group::rwx,mask::rwx,other::rwx");
  // The share had no default ACL, so it was built from the new access ACL, and `user:4711` appears
  // there as well.
  EXPECT_EQ(AclText(share, ACL_TYPE_DEFAULT),
            "user::rwx,user:4711:r--,group::rwx,mask::rwx,other::rwx");
  EXPECT_EQ(AclText(share / "brief.txt", ACL_TYPE_ACCESS),
            "user::rw-,group::rw-,mask::rw-,other::rw-");
  // The subfolder's default ACL comes from its own access ACL, which had no named entry.
  EXPECT_EQ(AclText(share / "unter", ACL_TYPE_DEFAULT),
            "user::rwx,group::rwx,mask::rwx,other::rwx");
  // Only the owner and other entries of the deeper file are checked.
  EXPECT_EQ(AclText(share / "unter" / "tief.txt", ACL_TYPE_ACCESS).substr(0, 9), "user::rw-");
  EXPECT_NE(AclText(share / "unter" / "tief.txt", ACL_TYPE_ACCESS).find("other::rw-"),
            std::string::npos);

  // A file created later inherits through the default ACL, whatever the umask says.
  mode_t old = ::umask(077);
  // With a default ACL present, the umask of 077 is ignored. The requested 0666 is limited by the
  // inherited rwx entries instead, which gives 0666 rather than 0600.
  int fd = ::open((share / "neu.txt").c_str(), O_CREAT | O_WRONLY, 0666);
  ::umask(old);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat((share / "neu.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(FileAclTest, TheWalkNeitherFollowsLinksNorLeavesTheFolder) {
  fs::path share = root_ / "Daten", outside = root_ / "draussen";
  fs::create_directories(share);
  fs::create_directories(outside);
  // Mode 0700, so that a change by the walk would show in the outside folder's ACL.
  fs::permissions(outside, fs::perms::owner_all);
  fs::create_directory_symlink(outside, share / "link");
  const std::string before = AclText(outside, ACL_TYPE_ACCESS);
  ASSERT_EQ(acl_.UpdateBelow(share.string(), WithEveryoneFullControl), kSuccess);
  EXPECT_EQ(AclText(outside, ACL_TYPE_ACCESS), before);
  // No default ACL appears, so the walk did not pass through the link.
  EXPECT_EQ(AclText(outside, ACL_TYPE_DEFAULT), "");
}

TEST_F(FileAclTest, FailuresCarryWindowsCodesAndAReason) {
  std::ofstream(root_ / "datei") << "x";
  FileAcls acls;
  std::string reason;
  // A missing file gives code 2, and its name appears in the reason.
  EXPECT_EQ(acl_.Read((root_ / "fehlt").string(), acls, &reason), kFileNotFound);
  EXPECT_NE(reason.find("fehlt"), std::string::npos) << reason;
  // A path that goes through a plain file gives code 3, not 2.
  EXPECT_EQ(acl_.Read((root_ / "datei" / "x").string(), acls), kPathNotFound);
  EXPECT_EQ(acl_.UpdateBelow((root_ / "fehlt").string(), WithEveryoneFullControl), kFileNotFound);

  // A named entry without a mask is no valid ACL; the folder keeps what it had.
  const std::string before = AclText(root_, ACL_TYPE_ACCESS);
  // A named user entry without a mask entry.
  FileAcls invalid{true,
                   {E(AclTag::UserObj, kAclAll), E(AclTag::User, r, 4711), E(AclTag::GroupObj, r),
                    E(AclTag::Other, 0)},
                   {}};
  EXPECT_EQ(acl_.Write(root_.string(), invalid, &reason), kInvalidAcl);
  // The reason is in German.
  EXPECT_NE(reason.find("gesetzt"), std::string::npos) << reason;
  EXPECT_EQ(AclText(root_, ACL_TYPE_ACCESS), before);
}

TEST(SystemFolders, TheSystemIsRefusedUnderEveryNameAndDataFoldersPass) {
  testing::TempFolder temp;
  fs::create_directory_symlink("/usr/share", temp.Path() / "verweis");
  fs::create_directories(temp.Path() / "Praxis");
  for (const std::string path : {"/", "/etc", "/etc/", "/usr/share", "/usr/../etc", "/var/lib",
                                 "/lib", "/proc/self", "/srv", "/srv/andere"}) {
    // Only paths that exist on this machine are checked, since a missing path gives "".
    if (fs::exists(path)) {
      EXPECT_NE(SystemFolderReason(path), "") << path;
    }
  }
  // The link is resolved first, and the reason names the folder it reaches, in parentheses.
  EXPECT_NE(SystemFolderReason(temp.File("verweis")).find("(/usr/share)"), std::string::npos);
  // A data folder, a missing path and /tmp lie outside the system folders.
  for (const std::string& path : {temp.File("Praxis"), temp.File("fehlt"), std::string("/tmp")})
    EXPECT_EQ(SystemFolderReason(path), "") << path;
}

}  // namespace
}  // namespace platform
