// Freigabe and Shareon as the installation runs them: the built programs against a private Samba
// usershare configuration and temporary folders. Shares are checked with Samba's own `net`,
// folder permissions with libacl.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/acl_text.h"
#include "platform/testing/private_samba.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::AclText;

using Result = platform::testing::ProgramResult;

class ShareToolsCli : public ::testing::Test {
 protected:
  ShareToolsCli() {
    // Boxes in the console form, answered by the end of input (OK), even where the test
    // environment names a Qt platform.
    env_.Set("KALIVO_UI", "console");
    folder_ = samba_.MakeFolder("Praxis Daten");
    missing_ = samba_.Root() / "fehlt";
  }

  // Runs the program with exactly these arguments (no shell), standard input empty.
  Result Run(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testing::RunProgram(argv);
  }

  void SkipWithoutAcls() {
    if (!platform::testing::AclsSupported(samba_.Root()))
      GTEST_SKIP() << "The temporary folder is on a file system without POSIX ACLs";
  }

  platform::testing::PrivateSamba samba_;
  platform::testing::ScopedEnv env_;
  fs::path folder_, missing_;
};

constexpr const char* kUsageBox =
    "[Freigabe-Tool] (icon: information; buttons: OK)\nFreigabe.exe\n";
constexpr const char* kUmlautBox =
    "[Freigabe-Tool] (icon: none; buttons: OK)\nDer Freigabename enthält Umlaute oder "
    "Sonderzeichen\nDie Freigabe konnte nicht erteilt werden!\n";

TEST_F(ShareToolsCli, FreigabeSharesAFolderForFullAccess) {
  Result r = Run(FREIGABE_EXE, {"-rw", folder_.string(), "Daten", "Praxis Daten"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(samba_.NetInfo("daten"),
            "[Daten]\npath=" + folder_.string() +
                "\ncomment=Praxis Daten\nusershare_acl=S-1-1-0:F,\nguest_ok=y\n\n");
}

TEST_F(ShareToolsCli, FreigabeSharesReadOnlyAndRemovesAgain) {
  Result r = Run(FREIGABE_EXE, {"-R", folder_.string(), "Lesen"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(samba_.NetInfo("lesen").find("comment=\nusershare_acl=S-1-1-0:R,"), std::string::npos)
      << samba_.NetInfo("lesen");

  // The same name again fails now, where the original reported success.
  r = Run(FREIGABE_EXE, {"-RW", folder_.string(), "LESEN"});
  EXPECT_EQ(r.exit, 4);
  EXPECT_NE(r.err.find("besteht bereits"), std::string::npos) << r.err;
  EXPECT_NE(samba_.NetInfo("lesen").find("S-1-1-0:R"), std::string::npos);

  r = Run(FREIGABE_EXE, {"-d", "Lesen"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(samba_.StoredShares(), 0);
  r = Run(FREIGABE_EXE, {"-D", "Lesen"});
  EXPECT_EQ(r.exit, 4);
  EXPECT_NE(r.err.find("existiert nicht"), std::string::npos) << r.err;
}

TEST_F(ShareToolsCli, FreigabeRefusalsShowTheirBoxAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out;  // the box in console form, or nothing
  } cases[] = {
      {{"-RW", folder_.string(), "Mädchen"}, 11, kUmlautBox},
      {{"-RW", missing_.string(), "Daten"}, 3, ""},
      {{"-RW"}, 2, ""},
      {{}, 0, kUsageBox},
      {{"-RW", "", "Daten"}, 3, ""},
      {{"-X", missing_.string()}, 0, kUsageBox},
      {{"-X", missing_.string(), "Größe"}, 11, kUmlautBox},
      {{"-RW", folder_.string(), std::string(250, 'n')}, 2, kUsageBox},
  };
  for (const Case& c : cases) {
    Result r = Run(FREIGABE_EXE, c.args);
    const std::string what =
        c.args.empty() ? "(keine)" : c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : "");
    EXPECT_EQ(r.exit, c.exit) << what << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << what;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
  }
  EXPECT_EQ(samba_.StoredShares(), 0);

  Result help = Run(FREIGABE_EXE, {"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("KALIVO_SMB_CONF"), std::string::npos);
}

TEST_F(ShareToolsCli, ShareonGrantsEverybodyFullControlAndSharesTheFolder) {
  SkipWithoutAcls();
  fs::create_directories(folder_ / "Briefe");
  std::ofstream(folder_ / "Briefe" / "brief.txt") << "x";
  fs::permissions(folder_ / "Briefe" / "brief.txt", fs::perms::owner_read | fs::perms::owner_write);

  Result r = Run(SHAREON_EXE, {folder_.string(), "Daten", "Praxisdaten", "vierter"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(samba_.NetInfo("daten"),
            "[Daten]\npath=" + folder_.string() +
                "\ncomment=Praxisdaten\nusershare_acl=S-1-1-0:F,\nguest_ok=y\n\n");
  const std::string everybody = "user::rwx,group::rwx,mask::rwx,other::rwx";
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), everybody);
  EXPECT_EQ(AclText(folder_, ACL_TYPE_DEFAULT), everybody);
  EXPECT_EQ(AclText(folder_ / "Briefe", ACL_TYPE_DEFAULT), everybody);
  EXPECT_EQ(AclText(folder_ / "Briefe" / "brief.txt", ACL_TYPE_ACCESS),
            "user::rw-,group::rw-,mask::rw-,other::rw-");
}

TEST_F(ShareToolsCli, ShareonFailuresAndTheirMessages) {
  SkipWithoutAcls();
  Result r = Run(SHAREON_EXE, {folder_.string(), "Daten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "Fehlende Argumente.\nAufruf: shareon.exe <\"pfad\"> <\"name\"> <\"kommentar\">  ");

  r = Run(SHAREON_EXE, {missing_.string(), "Daten", "Praxisdaten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(
      r.err,
      "GetNamedSecurityInfo Fehler! \nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim "
      "Erzeugen der Freigabe!");
  EXPECT_EQ(samba_.StoredShares(), 0);

  // An existing name: the permissions are set all the same, the share stays as it was.
  fs::path other = samba_.MakeFolder("Andere");
  ASSERT_EQ(Run(FREIGABE_EXE, {"-R", other.string(), "Daten"}).exit, 0);
  fs::permissions(folder_, fs::perms::owner_all);
  r = Run(SHAREON_EXE, {folder_.string(), "daten", "Praxisdaten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "NetShareAdd Fehler \nFehler beim Erzeugen der Freigabe!");
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), "user::rwx,group::rwx,mask::rwx,other::rwx");
  EXPECT_NE(samba_.NetInfo("daten").find("path=" + other.string() + "\n"), std::string::npos);
}

}  // namespace
