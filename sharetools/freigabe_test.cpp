// Freigabe's command line: which box, which share operation and which exit code each call gives.
// The shares are recorded here; the real Samba shares are checked by the end-to-end test.

#include "sharetools/freigabe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/testing/fake_dialogs.h"
#include "platform/testing/temp_folder.h"

namespace sharetools {
namespace {

namespace fs = std::filesystem;
using platform::DialogCall;

// Records every share operation as one line and answers with a scripted result.
class RecordingShares : public platform::Shares {
 public:
  // Records name, path, comment and ACL separated by bars, adding "|gast" only for guest shares.
  long Add(const platform::ShareInfo& s, std::string* reason) override {
    calls.push_back("add " + s.name + "|" + s.path + "|" + s.comment + "|" + s.acl +
                    (s.guestOk ? "|gast" : ""));
    // Any non-zero scripted result also fills the reason that RunFreigabe passes on to err.
    if (result != 0 && reason != nullptr) *reason = "Grund der Freigabeverwaltung.";
    return result;
  }
  // CheckAdd always succeeds and is not recorded, because RunFreigabe never calls it.
  long CheckAdd(const platform::ShareInfo&, std::string*) override {
    return platform::share_result::kSuccess;
  }
  long Delete(std::string_view name, std::string* reason) override {
    calls.push_back("delete " + std::string(name));
    if (result != 0 && reason != nullptr) *reason = "Grund der Freigabeverwaltung.";
    return result;
  }
  // GetInfo reports every share as absent.
  long GetInfo(std::string_view, platform::ShareInfo&, std::string*) override {
    return platform::share_result::kNetNameNotFound;
  }
  std::vector<std::string> calls;
  long result = platform::share_result::kSuccess;
};

// Which message box a run showed: none, the usage box or the umlaut box.
enum class Box { None, Usage, Umlaut };

class FreigabeTest : public ::testing::Test {
 protected:
  // The folder to share is created on disk; missing_ is never created, so path checks can fail on
  // it.
  FreigabeTest() { fs::create_directories(folder_); }

  // Clears the dialog record, share calls and both streams first, so each run's checks see only
  // that run.
  int Run(const std::vector<std::string>& args, bool versionKnown = true) {
    dialogs_.Clear();
    shares_.calls.clear();
    out_.str("");
    err_.str("");
    FreigabeEnv env{dialogs_, shares_, out_, err_, versionKnown};
    return RunFreigabe(args, env);
  }

  // Expects at most one box with the tool's caption. The usage box is recognised by its opening
  // lines and style, the umlaut box by its full text and style, and any other box fails the text
  // expectation.
  Box ShownBox() const {
    const auto& calls = dialogs_.calls();
    if (calls.empty()) return Box::None;
    EXPECT_EQ(calls.size(), 1u);
    const DialogCall& call = calls[0];
    EXPECT_EQ(call.caption, "Freigabe-Tool");
    if (call.text.starts_with("Freigabe.exe\nProgramm zum Einrichten")) {
      EXPECT_EQ(call.style, platform::mbInformation);
      return Box::Usage;
    }
    EXPECT_EQ(call.text,
              "Der Freigabename enthält Umlaute oder Sonderzeichen\nDie Freigabe konnte nicht "
              "erteilt werden!");
    EXPECT_EQ(call.style, platform::mbOKOnly);
    return Box::Umlaut;
  }

  platform::testing::TempFolder temp_{"freigabe-test"};
  // The blank in the folder name checks that a path is passed through whole.
  const std::string folder_ = temp_.File("Praxis Daten");
  const std::string missing_ = temp_.File("fehlt");
  platform::FakeDialogs dialogs_;
  RecordingShares shares_;
  std::ostringstream out_, err_;
};

TEST_F(FreigabeTest, CommandLinesGiveTheirBoxShareOperationAndExitCode) {
  // The expected ACL strings for the full-control and read-only grants.
  const std::string full = "S-1-1-0:F", read = "S-1-1-0:R";
  // A refusal without a box of its own says why on standard error.
  const std::string noFolder = "Freigabe: Der Ordner \"" + missing_ +
                               "\" existiert nicht; die Freigabe wurde nicht eingerichtet.\n";
  // Each case gives the exit code, box, single recorded share call and err text. The second case
  // shows that a fifth argument is dropped and the comment is passed as given.
  struct Case {
    std::vector<std::string> args;
    int exit;
    Box box;
    std::string call;  // "" = no share operation
    std::string err = "";
  } cases[] = {
      {{"-rw", folder_, "Daten"}, 0, Box::None, "add Daten|" + folder_ + "||" + full},
      {{"-RW", folder_, "Daten", "Praxis Daten", "mehr"},
       0,
       Box::None,
       "add Daten|" + folder_ + "|Praxis Daten|" + full},
      {{"-r", folder_, "Lesen", "nur lesen"},
       0,
       Box::None,
       "add Lesen|" + folder_ + "|nur lesen|" + read},
      {{"-D", "Daten"}, 0, Box::None, "delete Daten"},
      // The second argument of -D is not checked for umlauts, its third one is.
      {{"-d", "Müll"}, 0, Box::None, "delete Müll"},
      {{"-D", "Daten", "Müll"}, 11, Box::Umlaut, ""},
      {{"-RW", folder_, "Mädchen"}, 11, Box::Umlaut, ""},
      {{"-RW", folder_, "GROSSE\xDF"}, 11, Box::Umlaut, ""},  // ß in the Windows code page
      {{"-RW", missing_, "Daten"}, 3, Box::None, "", noFolder},
      {{"-RW", missing_, "Mädchen"}, 3, Box::None, "", noFolder},  // the path is checked first
      {{"-R", "", "Daten"},
       3,
       Box::None,
       "",  // two blanks: an empty path
       "Freigabe: Der Pfad ist leer; die Freigabe wurde nicht eingerichtet.\n"},
      {{"-RW"}, 2, Box::None, "", "Freigabe: Nach -RW fehlt der Pfad.\n"},
      {{"-d"}, 2, Box::None, "", "Freigabe: Nach -d fehlt der Freigabename.\n"},
      {{"-RW", folder_}, 2, Box::None, "", "Freigabe: Der Freigabename fehlt.\n"},
      {{}, 0, Box::Usage, ""},
      {{"-?"}, 0, Box::Usage, ""},
      {{"-H", folder_, "Daten"}, 0, Box::Usage, ""},
      {{"--help", "x"}, 0, Box::Usage, ""},
      {{"-X", missing_}, 0, Box::Usage, ""},
      {{"-X", missing_, "Größe"}, 11, Box::Umlaut, ""},
      {{"-RWX", folder_, "Daten"}, 0, Box::Usage, ""},
  };
  for (const Case& c : cases) {
    std::string args;
    // Brackets make empty and blank arguments visible in failure messages.
    for (const std::string& a : c.args) args += "[" + a + "] ";
    EXPECT_EQ(Run(c.args), c.exit) << args;
    EXPECT_EQ(ShownBox(), c.box) << args;
    // A call makes at most one share operation.
    EXPECT_EQ(shares_.calls,
              c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << args;
    // err must match exactly, and stays empty where a case gives no text.
    EXPECT_EQ(err_.str(), c.err) << args;
  }
}

TEST_F(FreigabeTest, OverlongArgumentsAreRefusedBeforeAnythingElse) {
  // 249 characters is the longest allowed length and 250 the shortest refused.
  const std::string name249(249, 'n'), name250(250, 'n');
  EXPECT_EQ(Run({"-RW", folder_, name249}), 0);
  EXPECT_EQ(shares_.calls.size(), 1u);

  // Characters count, not bytes: 249 letters é are 498 bytes and still allowed.
  std::string accents;
  for (int i = 0; i < 249; ++i) accents += "é";
  EXPECT_EQ(Run({"-RW", folder_, accents}), 0);
  // Still one call, because Run clears the record before each run.
  EXPECT_EQ(shares_.calls.size(), 1u);

  struct Case {
    std::vector<std::string> args;
    bool versionKnown;
  } refused[] = {
      {{"-RW", folder_, name250}, true},
      {{"-RW", folder_, "Daten", name250}, true},
      {{"-RW", folder_ + "/" + name250, "Daten"}, true},
      {{"-RW" + std::string(17, ' '), folder_, "Daten"}, true},  // option of 20 characters
      {{"-RW", missing_, "Mädchen" + name250}, true},            // before the path and umlauts
      {{"-D", name250}, false},                                  // before the version
  };
  // Whatever else a call gets wrong, each refusal shows the usage box, writes the length message
  // and touches no share.
  for (const Case& c : refused) {
    EXPECT_EQ(Run(c.args, c.versionKnown), kFreigabeMissingArgument) << c.args.back().size();
    EXPECT_EQ(ShownBox(), Box::Usage);
    EXPECT_EQ(err_.str(),
              "Freigabe: Ein Argument ist zu lang (die Option höchstens 19, jedes andere "
              "höchstens 249 Zeichen); es wurde nichts geändert.\n");
    EXPECT_TRUE(shares_.calls.empty());
  }
  // A fifth argument is never used, so its length does not matter.
  EXPECT_EQ(Run({"-RW", folder_, "Daten", "", name250}), 0);
}

TEST_F(FreigabeTest, UnknownVersionEndsWithOneAndDoesNothing) {
  // An unknown version stops even a full, valid call.
  EXPECT_EQ(Run({"-RW", folder_, "Daten"}, false), kFreigabeNoVersion);
  EXPECT_EQ(Run({}, false), kFreigabeNoVersion);
  // ShownBox and err reflect the last run, the empty call.
  EXPECT_EQ(ShownBox(), Box::None);
  EXPECT_EQ(err_.str(),
            "Freigabe: Die Systemversion ist nicht abfragbar; es wurde nichts geändert.\n");
  EXPECT_TRUE(shares_.calls.empty());
}

TEST_F(FreigabeTest, AFailedShareOperationEndsWithFourAndItsReason) {
  // From here on, every recorded share operation answers with this code.
  shares_.result = platform::share_result::kDuplicateShare;
  EXPECT_EQ(Run({"-RW", folder_, "Daten"}), kFreigabeShareFailed);
  EXPECT_EQ(err_.str(),
            "Freigabe: Die Freigabe \"Daten\" konnte nicht eingerichtet werden. Grund der "
            "Freigabeverwaltung.\n");
  shares_.result = platform::share_result::kAccessDenied;
  // A failed removal also ends with 4, with its own wording.
  EXPECT_EQ(Run({"-D", "Daten"}), kFreigabeShareFailed);
  EXPECT_NE(err_.str().find("nicht entfernt"), std::string::npos) << err_.str();
  EXPECT_EQ(ShownBox(), Box::None);

  // Nothing to remove is no failure: an installer removes a share before it adds it again.
  shares_.result = platform::share_result::kNetNameNotFound;
  // The same scripted code is now treated as success for -D.
  EXPECT_EQ(Run({"-D", "Daten"}), kFreigabeOk);
  EXPECT_EQ(out_.str(),
            "Freigabe: Die Freigabe \"Daten\" besteht nicht; es gibt nichts zu entfernen.\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(FreigabeTest, HelpAloneIsWrittenWithoutABox) {
  // --help alone goes to out and never to a box.
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("Rückgabewerte"), std::string::npos);
  EXPECT_EQ(ShownBox(), Box::None);
}

TEST(FreigabeUmlauts, CharactersOfUtf8AndBytesOfTheWindowsCodePage) {
  // \xE4, \xC4 and \xFC are code-page bytes for ä, Ä and ü. The literal is split after \xE4 so
  // that "dc" is not read as more hex digits.
  for (const char* with : {"Ä", "xÖ", "Üy", "ß", "ä", "ö", "ü",
                           "M\xE4"
                           "dchen",
                           "\xC4", "\xFC"})
    EXPECT_TRUE(ContainsUmlaut(with)) << with;
  // Letters that share a lead byte with an umlaut in UTF-8 are no umlauts.
  for (const char* without : {"", "Daten", "Ā", "é", "ÿ", "Ő", "ŕ", "\xC3", "Caf\xE9"})
    EXPECT_FALSE(ContainsUmlaut(without)) << without;
}

}  // namespace
}  // namespace sharetools
