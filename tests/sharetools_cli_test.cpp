// Freigabe and Shareon as the installation runs them: the built programs against a private Samba
// usershare configuration and temporary folders. Shares are checked with Samba's own `net`,
// folder permissions with libacl.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/acl_text.h"
#include "platform/testing/private_samba.h"
#include "platform/testing/private_smbd.h"
#include "platform/testing/program_run.h"
#include "platform/testing/scoped_env.h"
#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::AclText;

using cli::Read;
using Result = platform::testing::ProgramResult;

// Each test gets a private Samba usershare setup; folder_ is a folder named with a blank, missing_
// a path that is never created here.
class ShareToolsCli : public ::testing::Test {
 protected:
  ShareToolsCli() {
    // Boxes in the console form, answered by the end of input (OK), even where the test
    // environment names a Qt platform.
    env_.Set("KALIVO_UI", "console");
    // The blank in the name checks that the path travels as one argument.
    folder_ = samba_.MakeFolder("Praxis Daten");
    missing_ = samba_.Root() / "fehlt";
  }

  // Runs the program with exactly these arguments (no shell), standard input empty.
  Result Run(const char* program, const std::vector<std::string>& args) {
    // The program path is argv[0]; the arguments follow unchanged.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testing::RunProgram(argv);
  }

  // Used by the Shareon tests, which compare ACL text and need POSIX ACLs on the temporary folder.
  void SkipWithoutAcls() {
    if (!platform::testing::AclsSupported(samba_.Root()))
      GTEST_SKIP() << "The temporary folder is on a file system without POSIX ACLs";
  }

  platform::testing::PrivateSamba samba_;
  platform::testing::ScopedEnv env_;
  fs::path folder_, missing_;
};

// The usage box in console form; tests compare it as a prefix of standard output.
constexpr const char* kUsageBox =
    "[Freigabe-Tool] (icon: information; buttons: OK)\nFreigabe.exe\n";
// The box for a share name with umlauts or special characters; it comes with exit 11.
constexpr const char* kUmlautBox =
    "[Freigabe-Tool] (icon: none; buttons: OK)\nDer Freigabename enthält Umlaute oder "
    "Sonderzeichen\nDie Freigabe konnte nicht erteilt werden!\n";

// The lower-case option -rw works; the share keeps the given case "[Daten]", is found as "daten",
// and grants everyone (S-1-1-0) full access (F) without guests.
TEST_F(ShareToolsCli, FreigabeSharesAFolderForFullAccess) {
  Result r = Run(FREIGABE_EXE, {"-rw", folder_.string(), "Daten", "Praxis Daten"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(samba_.NetInfo("daten"),
            "[Daten]\npath=" + folder_.string() +
                "\ncomment=Praxis Daten\nusershare_acl=S-1-1-0:F,\nguest_ok=n\n\n");
}

// -R gives everyone read access (R); without a comment argument the comment is empty.
TEST_F(ShareToolsCli, FreigabeSharesReadOnlyAndRemovesAgain) {
  Result r = Run(FREIGABE_EXE, {"-R", folder_.string(), "Lesen"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(samba_.NetInfo("lesen").find("comment=\nusershare_acl=S-1-1-0:R,"), std::string::npos)
      << samba_.NetInfo("lesen");

  // The same name again fails now, where the original reported success.
  r = Run(FREIGABE_EXE, {"-RW", folder_.string(), "LESEN"});
  // Exit 4 for a name in use, compared without regard to case, and the existing share keeps its
  // read-only right.
  EXPECT_EQ(r.exit, 4);
  EXPECT_NE(r.err.find("besteht bereits"), std::string::npos) << r.err;
  EXPECT_NE(samba_.NetInfo("lesen").find("S-1-1-0:R"), std::string::npos);

  // After -d no share is stored.
  r = Run(FREIGABE_EXE, {"-d", "Lesen"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(samba_.StoredShares(), 0);
  // Nothing left to remove: done all the same, and said so.
  r = Run(FREIGABE_EXE, {"-D", "Lesen"});
  // -D removes too; a missing share still exits 0 and says on standard output that there is
  // nothing to remove.
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out,
            "Freigabe: Die Freigabe \"Lesen\" besteht nicht; es gibt nichts zu entfernen.\n");
}

TEST_F(ShareToolsCli, FreigabeRefusalsShowTheirBoxAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out;  // the box in console form, or nothing
    std::string err;  // the reason on standard error, or nothing
  } cases[] = {
      {{"-RW", folder_.string(), "Mädchen"}, 11, kUmlautBox, ""},
      {{"-RW", missing_.string(), "Daten"},
       3,
       "",
       "Freigabe: Der Ordner \"" + missing_.string() +
           "\" existiert nicht; die Freigabe wurde nicht eingerichtet.\n"},
      {{"-RW"}, 2, "", "Freigabe: Nach -RW fehlt der Pfad.\n"},
      {{}, 0, kUsageBox, ""},
      {{"-RW", "", "Daten"},
       3,
       "",
       "Freigabe: Der Pfad ist leer; die Freigabe wurde nicht eingerichtet.\n"},
      {{"-X", missing_.string()}, 0, kUsageBox, ""},
      {{"-X", missing_.string(), "Größe"}, 11, kUmlautBox, ""},
      {{"-RW", folder_.string(), std::string(250, 'n')},
       2,
       kUsageBox,
       "Freigabe: Ein Argument ist zu lang (die Option höchstens 19, jedes andere höchstens 249 "
       "Zeichen); es wurde nichts geändert.\n"},
  };
  // Umlauts give exit 11 with their box; a missing or empty path exits 3; -RW without a path exits
  // 2; no arguments or the unknown -X show usage with exit 0, but -X with an umlaut name shows the
  // umlaut box; a 250-character name, one above 249, exits 2.
  for (const Case& c : cases) {
    Result r = Run(FREIGABE_EXE, c.args);
    const std::string what =
        c.args.empty() ? "(keine)" : c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : "");
    EXPECT_EQ(r.exit, c.exit) << what << r.err;
    // Only the start of the output is compared, as the box may be followed by more console output.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << what;
    // Where no box is expected, standard output must be empty.
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
    EXPECT_EQ(r.err, c.err) << what;
  }
  // No refused call may leave a share behind.
  EXPECT_EQ(samba_.StoredShares(), 0);

  // The help names the variable KALIVO_SMB_CONF.
  Result help = Run(FREIGABE_EXE, {"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("KALIVO_SMB_CONF"), std::string::npos);
}

TEST_F(ShareToolsCli, ShareonGrantsEverybodyFullControlAndSharesTheFolder) {
  SkipWithoutAcls();
  fs::create_directories(folder_ / "Briefe");
  std::ofstream(folder_ / "Briefe" / "brief.txt") << "x";
  // The file starts with owner read and write only, so the rights below come from Shareon.
  fs::permissions(folder_ / "Briefe" / "brief.txt", fs::perms::owner_read | fs::perms::owner_write);

  // The extra fourth argument does not stop the run; the third becomes the comment.
  Result r = Run(SHAREON_EXE, {folder_.string(), "Daten", "Praxisdaten", "vierter"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(samba_.NetInfo("daten"),
            "[Daten]\npath=" + folder_.string() +
                "\ncomment=Praxisdaten\nusershare_acl=S-1-1-0:F,\nguest_ok=n\n\n");
  // Everyone gets rwx in the access and default ACL of the folder, and the subfolder gets the same
  // default.
  const std::string everybody = "user::rwx,group::rwx,mask::rwx,other::rwx";
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), everybody);
  EXPECT_EQ(AclText(folder_, ACL_TYPE_DEFAULT), everybody);
  EXPECT_EQ(AclText(folder_ / "Briefe", ACL_TYPE_DEFAULT), everybody);
  // The file gets rw- for everyone, without execute.
  EXPECT_EQ(AclText(folder_ / "Briefe" / "brief.txt", ACL_TYPE_ACCESS),
            "user::rw-,group::rw-,mask::rw-,other::rw-");
}

TEST_F(ShareToolsCli, ShareonFailuresAndTheirMessages) {
  SkipWithoutAcls();
  // Two arguments are too few: exit 1 and the usage on standard error, ending in two blanks
  // without a line break.
  Result r = Run(SHAREON_EXE, {folder_.string(), "Daten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "Fehlende Argumente.\nAufruf: shareon.exe <\"pfad\"> <\"name\"> <\"kommentar\">  ");

  // A missing path fails while reading its rights; the messages follow each other without
  // separators, and no share is created.
  r = Run(SHAREON_EXE, {missing_.string(), "Daten", "Praxisdaten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "GetNamedSecurityInfo Fehler! \nDie Zugriffsrechte von \"" + missing_.string() +
                       "\" können nicht gelesen werden (No such file or directory).\nFehler beim "
                       "Erzeugen der Dateiberechtigungen!Fehler beim Erzeugen der Freigabe!");
  EXPECT_EQ(samba_.StoredShares(), 0);

  // A name in use: refused before any right changes, the share stays as it was.
  fs::path other = samba_.MakeFolder("Andere");
  // Freigabe puts the name "Daten" on another folder first.
  ASSERT_EQ(Run(FREIGABE_EXE, {"-R", other.string(), "Daten"}).exit, 0);
  // Owner-only rights, so a change to rwx for everyone would show against the snapshot.
  fs::permissions(folder_, fs::perms::owner_all);
  const std::string before = AclText(folder_, ACL_TYPE_ACCESS);
  // "daten" collides with "Daten" regardless of case.
  r = Run(SHAREON_EXE, {folder_.string(), "daten", "Praxisdaten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "NetShareAdd Fehler \nDie Freigabe \"daten\" besteht bereits.\nFehler beim Erzeugen "
            "der Freigabe!");
  EXPECT_EQ(AclText(folder_, ACL_TYPE_ACCESS), before);
  // The existing share still points to the other folder.
  EXPECT_NE(samba_.NetInfo("daten").find("path=" + other.string() + "\n"), std::string::npos);
}

// The rights of the folder and of everything in it, as one text to compare.
std::string TreeAcls(const fs::path& folder) {
  // First line: the folder's access and default ACL; then one line per entry, relative path and
  // access ACL, plus the default ACL for directories.
  std::string text =
      "/: " + AclText(folder, ACL_TYPE_ACCESS) + " | " + AclText(folder, ACL_TYPE_DEFAULT) + "\n";
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    text +=
        fs::relative(entry.path(), folder).string() + ": " + AclText(entry.path(), ACL_TYPE_ACCESS);
    if (entry.is_directory()) text += " | " + AclText(entry.path(), ACL_TYPE_DEFAULT);
    text += "\n";
  }
  return text;
}

// Each refusal must leave every ACL in the tree as it was.
TEST_F(ShareToolsCli, ShareonRefusesBeforeItChangesAnyRight) {
  SkipWithoutAcls();
  fs::create_directories(folder_ / "Briefe");
  std::ofstream(folder_ / "Briefe" / "brief.txt") << "x";
  fs::permissions(folder_ / "Briefe" / "brief.txt", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path file = folder_ / "Briefe" / "brief.txt";
  fs::path other = samba_.MakeFolder("Andere");
  // The name "Vergeben" is taken by another folder before the cases run.
  ASSERT_EQ(Run(FREIGABE_EXE, {"-R", other.string(), "Vergeben"}).exit, 0);
  // Snapshot of the whole tree's rights before any Shareon call.
  const std::string before = TreeAcls(folder_);

  struct Case {
    std::string path, name;
    std::string messages;
  } cases[] = {
      {file.string(), "Daten",
       "NetShareAdd Fehler \n\"" + file.string() +
           "\" ist kein Ordner.\nFehler beim Erzeugen der Freigabe!"},
      {folder_.string(), "VERGEBEN",
       "NetShareAdd Fehler \nDie Freigabe \"VERGEBEN\" besteht bereits.\nFehler beim Erzeugen "
       "der Freigabe!"},
      {folder_.string(), "a:b",
       "NetShareAdd Fehler \nDer Freigabename \"a:b\" ist leer oder enthält ein unzulässiges "
       "Zeichen (% < > * ? | / \\ + = ; : \" , oder ein Steuerzeichen).\nFehler beim Erzeugen "
       "der Freigabe!"},
      {"/", "Daten",
       "SetNamedSecurityInfo Fehler \n\"/\" ist das Wurzelverzeichnis; es wird nicht für jeden "
       "freigegeben.\nFehler beim Erzeugen der Dateiberechtigungen!Fehler beim Erzeugen der "
       "Freigabe!"},
  };
  // A file instead of a folder, a taken name in other case and a name with ':' are refused at the
  // share step, "/" at the rights step; all exit 1 with the exact messages.
  for (const Case& c : cases) {
    Result r = Run(SHAREON_EXE, {c.path, c.name, "Praxisdaten"});
    EXPECT_EQ(r.exit, 1) << c.path;
    EXPECT_EQ(r.err, c.messages) << c.path;
    EXPECT_EQ(TreeAcls(folder_), before) << c.path;
  }
  // A system folder under another name: the link is followed and refused.
  fs::create_directory_symlink("/etc", samba_.Root() / "einstellungen");
  // The link's target is reported, so the path is resolved before it is checked.
  Result r = Run(SHAREON_EXE, {(samba_.Root() / "einstellungen").string(), "Daten", "x"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("liegt in /etc"), std::string::npos) << r.err;
  // Only the "Vergeben" share exists, still on its folder.
  EXPECT_EQ(samba_.StoredShares(), 1);
  EXPECT_NE(samba_.NetInfo("vergeben").find("path=" + other.string() + "\n"), std::string::npos);
}

TEST_F(ShareToolsCli, ShareonPutsEveryRightBackWhenTheShareFailsAfterwards) {
  SkipWithoutAcls();
  fs::create_directories(folder_ / "Briefe" / "Alt");
  std::ofstream(folder_ / "Briefe" / "brief.txt") << "x";
  std::ofstream(folder_ / "Briefe" / "Alt" / "programm") << "x";
  fs::permissions(folder_ / "Briefe" / "brief.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(folder_ / "Briefe" / "Alt" / "programm", fs::perms::owner_all);
  // Briefe starts with owner all and group r-x, rights that differ from the file's and the
  // folder's.
  fs::permissions(folder_ / "Briefe",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string before = TreeAcls(folder_);

  // Samba's share manager refuses to add (its answer to everything else stays real).
  const fs::path bin = samba_.MakeFolder("bin");
  // Any call with the argument "add" fails with "kaputt" and exit 255; every other call runs
  // /usr/bin/net with the same arguments.
  std::ofstream(bin / "net")
      << "#!/bin/sh\n"
         "for a; do [ \"$a\" = add ] && { echo 'kaputt' >&2; exit 255; }; done\n"
         "exec /usr/bin/net \"$@\"\n";
  fs::permissions(bin / "net", fs::perms::owner_all);
  // Placed first on PATH so Shareon finds this net before the real one.
  env_.Set("PATH", bin.string() + ":" + std::getenv("PATH"));

  // Shareon grants the rights before adding the share, so when the add fails it must restore them;
  // the message says so and the tree snapshot must match.
  Result r = Run(SHAREON_EXE, {folder_.string(), "Daten", "Praxisdaten"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "NetShareAdd Fehler \nSamba hat die Freigabe \"Daten\" abgelehnt (kaputt).\nDie "
            "vorherigen Zugriffsrechte wurden wiederhergestellt.\nFehler beim Erzeugen der "
            "Freigabe!");
  EXPECT_EQ(TreeAcls(folder_), before);
  EXPECT_EQ(samba_.StoredShares(), 0);
}

// Shares as a client on the network sees them: Samba's own server and client, with an account
// and without one (anonymous, as a guest would come).
TEST_F(ShareToolsCli, OnlySignedInAccountsReachTheSharesAndReadOnlyStaysReadOnly) {
  SkipWithoutAcls();
  // Unavailable() returns the reason, or an empty string when Samba's server can run.
  if (std::string why = platform::testing::PrivateSmbd::Unavailable(); !why.empty())
    GTEST_SKIP() << why;
  // Voll gets -RW, Lesen -R and Offen Shareon.
  const fs::path full = samba_.MakeFolder("voll"), readOnly = samba_.MakeFolder("lesen"),
                 open = samba_.MakeFolder("offen");
  // Freigabe leaves the folder's own rights alone: these are open to the account already.
  fs::permissions(full, fs::perms::all);
  // Freigabe leaves rights alone, so the folder is opened here for the account.
  fs::permissions(readOnly, fs::perms::all);
  std::ofstream(readOnly / "da.txt") << "Inhalt";
  // Freigabe -RW and -R, run before the server starts.
  ASSERT_EQ(Run(FREIGABE_EXE, {"-RW", full.string(), "Voll"}).exit, 0);
  ASSERT_EQ(Run(FREIGABE_EXE, {"-R", readOnly.string(), "Lesen"}).exit, 0);
  Result shareon = Run(SHAREON_EXE, {open.string(), "Offen", "Praxisdaten"});
  ASSERT_EQ(shareon.exit, 0) << shareon.err;

  // Samba's server for the shares of samba_; Running() fails with its log.
  platform::testing::PrivateSmbd smbd(samba_);
  ASSERT_TRUE(smbd.Running()) << smbd.Log();
  const fs::path upload = samba_.Root() / "upload.txt";
  std::ofstream(upload) << "neu";
  // Uploads upload.txt as neu.txt into the share.
  const std::string put = "put " + upload.string() + " neu.txt";
  struct Case {
    std::string share;
    bool account;
    std::string command;
    bool allowed;
  } cases[] = {
      {"Voll", false, "ls", false},
      {"Voll", false, put, false},
      {"Lesen", false, "ls", false},
      {"Offen", false, "ls", false},
      {"Offen", false, put, false},
      {"Voll", true, put, true},
      {"Offen", true, put, true},
      {"Lesen", true, "get da.txt " + (samba_.Root() / "da").string(), true},
      {"Lesen", true, put, false},
  };
  // Without an account every command is refused, even ls; with one, put works on Voll and Offen
  // and get works on Lesen, but put there is refused.
  for (const Case& c : cases) {
    const auto r = smbd.Client(c.share, c.account, c.command);
    const std::string what = c.share + (c.account ? " mit Konto: " : " ohne Konto: ") + c.command;
    // smbclient ends with 0 after a refused put; the outcome shows in its words.
    const bool refused = r.exit != 0 || r.output.find("NT_STATUS_") != std::string::npos;
    EXPECT_EQ(!refused, c.allowed) << what << "\n" << r.output;
  }
  // The result on disk: neu.txt exists in Voll and Offen but not in Lesen.
  EXPECT_TRUE(fs::exists(full / "neu.txt"));
  EXPECT_TRUE(fs::exists(open / "neu.txt"));
  EXPECT_FALSE(fs::exists(readOnly / "neu.txt"));
  // The file downloaded from Lesen has the shared content.
  EXPECT_EQ(Read(samba_.Root() / "da"), "Inhalt");
}

}  // namespace
