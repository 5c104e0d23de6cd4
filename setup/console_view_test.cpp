/*
 * Runs ConsoleView end to end over string streams. RunConsole builds a CLumoDlg from console
 * dialogs on the same streams, a fake probe, a fake power service and a launcher that records the
 * paths it opens. It feeds the input text and returns the output, the result, the opened paths and
 * the count of power calls. The fixture writes a language file and a page with a start button, an
 * English switch, restart and OK, so the list has four entries.
 */
#include "setup/console_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/console_dialogs.h"
#include "platform/testing/temp_folder.h"
#include "setup/testing/fake_system.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

struct Session {
  std::string output;
  int result;
  std::vector<std::string> opened;
  int restarts = 0;
};

// rebootAnswer is handed to the fake power service; the restart test passes 5 to get a refusal
// with a reason.
Session RunConsole(const fs::path& folder, const std::string& input, long rebootAnswer = 0) {
  std::istringstream in(input);
  std::ostringstream out;
  platform::HtmlBrowserView view;
  ConsoleView console(view, in, out);
  platform::ConsoleDialogs dialogs(in, out);
  testing::FakeProbe probe;
  testing::FakePower power;
  power.answer = rebootAnswer;
  Session session;
  LumoServices services{dialogs,
                        view,
                        console,
                        probe,
                        power,
                        [&](const std::string& path) { session.opened.push_back(path); },
                        [](const std::string&) {}};
  CLumoDlg dlg(std::move(services), folder.string());
  session.result = console.Run(dlg);
  session.output = out.str();
  session.restarts = power.calls;
  return session;
}

class ConsoleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Str_1 gives the title "Demo" (shown as "Demo Setup"), Str_1000 the start caption ("Los" in
    // German, "Go" in English) and Str_1001 the launch target "ziel", which exists only in "en".
    temp_.Write("bin/language.xml",
                "<Language><Str_1><en>Demo</en></Str_1><Str_1000><de>Los</de><en>Go</en></Str_1000>"
                "<Str_1001><en>ziel</en></Str_1001></Language>");
    temp_.Write("layout.html",
                "<html><body><div id=layout></div><button id=ButtonStart></button>"
                "<span id=Btn_Start_Label></span><a id=En></a><button "
                "id=ButtonOK>OK</button><button id=ButtonRestart></button></body></html>");
  }
  platform::testing::TempFolder temp_{"kalivo-console"};
  const fs::path& folder_ = temp_.Path();
};

TEST_F(ConsoleViewTest, ListsWhatThePageOffersAndClicksByNumberOrId) {
  // The input is traced as follows: "1" launches and opens folder/ziel, "en" switches the captions
  // to English so the list is shown again, "7" is past the four entries, "quatsch" is no id, and
  // "ButtonOK" ends with OK.
  Session s = RunConsole(folder_, "1\nen\n7\nquatsch\nButtonOK\n");
  EXPECT_NE(
      s.output.find("=== Demo Setup ===\n  1) Los [ButtonStart]\n  2) Sprache: Englisch [En]\n"
                    "  3) Rechner neu starten [ButtonRestart]\n  4) OK [ButtonOK]\n"),
      std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("  1) Go [ButtonStart]"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("Unbekannte Auswahl \"7\""), std::string::npos);
  EXPECT_NE(s.output.find("Unbekannte Auswahl \"quatsch\""), std::string::npos);
  // Exactly one path is opened: the language switch does not launch anything.
  EXPECT_EQ(s.opened, std::vector<std::string>{folder_.string() + "/ziel"});
  EXPECT_EQ(s.result, kResultOk);
}

TEST_F(ConsoleViewTest, RestartOnlyAfterAYesAndARefusalSaysWhy) {
  struct Case {
    std::string input;
    long rebootAnswer;
    int restarts;
    int result;
    const char* shown;  // after the question
  } cases[] = {
      {"3\n\nButtonOK\n", 0, 0, kResultOk, "> Kein Neustart.\n"},     // empty line: no
      {"3\nn\nButtonOK\n", 0, 0, kResultOk, "> Kein Neustart.\n"},
      {"ButtonRestart\n", 0, 0, kResultCancel, "> \nKein Neustart.\n"},  // end of input: no
      {"3\nj\n", 0, 1, kResultOk, "> "},
      {"3\nJa\n", 5, 1, kResultOk, "> Der Rechner wird nicht neu gestartet: Grund von logind.\n"},
  };
  for (const Case& c : cases) {
    Session s = RunConsole(folder_, c.input, c.rebootAnswer);
    const std::string question = "Rechner jetzt neu starten? (j/n)\n";
    const auto at = s.output.find(question);
    // Inside the loop, an ASSERT failure stops the whole test at the first case that lacks the
    // question.
    ASSERT_NE(at, std::string::npos) << c.input << s.output;
    EXPECT_EQ(s.output.substr(at + question.size(), std::string(c.shown).size()), c.shown)
        << c.input << s.output;
    EXPECT_EQ(s.restarts, c.restarts) << c.input;
    EXPECT_EQ(s.result, c.result) << c.input;
  }
}

TEST_F(ConsoleViewTest, EndOfInputCancels) {
  EXPECT_EQ(RunConsole(folder_, "").result, kResultCancel);
}

TEST_F(ConsoleViewTest, RefusalIsAConsoleMessage) {
  // Without layout.html the dialog refuses to start and shows the message through the console
  // dialogs. The text is the raw key Str_1200, because the language file has no such text, and no
  // list is printed.
  fs::remove(folder_ / "layout.html");
  Session s = RunConsole(folder_, "");
  EXPECT_EQ(s.output, "[Demo Setup] (icon: critical; buttons: OK)\nStr_1200\n> \n");
  EXPECT_EQ(s.result, kResultOk);
}

}  // namespace
}  // namespace setup
