/*
 * Tests the console dialogs through transcripts, plus the recording fake, the choice from the
 * environment, the wrapper and the process default. Console tests feed fixed input through string
 * streams and compare every written character. Hints follow the "> " on the same line, because
 * input is not echoed. Tests that register a factory or change the title undo it at their end,
 * since both are process-wide state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/console_dialogs.h"
#include "platform/dialogs.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/scoped_env.h"

namespace platform {
namespace {

struct Transcript {
  // in and out are declared before dialogs, so they are constructed first and the references
  // ConsoleDialogs keeps point to live streams.
  std::istringstream in;
  std::ostringstream out;
  ConsoleDialogs dialogs{in, out};
  explicit Transcript(const std::string& input) : in(input) {}
};

TEST(ConsoleDialogsTest, MessageBoxTranscript) {
  // "vielleicht" is no answer and draws the hint; "Ja" is lowered to "ja" and answers Yes. Yes is
  // marked as the default because no default-button bit is set.
  Transcript t("vielleicht\nJa\n");
  EXPECT_EQ(t.dialogs.MsgBox("Erste Zeile\r\nZweite Zeile", mbYesNoCancel + mbQuestion, "Solvik3"),
            mrYes);
  EXPECT_EQ(t.out.str(),
            "[Solvik3] (icon: question; buttons: YesNoCancel)\n"
            "Erste Zeile\n"
            "Zweite Zeile\n"
            "Antworten: j = ja (Vorgabe), n = nein, a = abbrechen\n"
            "> Bitte antworten Sie mit ja, nein oder abbrechen (leer: ja).\n"
            "> ");
}

TEST(ConsoleDialogsTest, ExtraButtonAnswersByWordOrLetter) {
  // Four lines feed three boxes. In the first, "x" is rejected and "P" answers by its letter. Then
  // "probelauf" answers the second box by its word, and "nein" answers the third.
  Transcript t("x\nP\nprobelauf\nnein\n");
  const int style = mbYesNoCancel + mbCritical;
  EXPECT_EQ(t.dialogs.MsgBoxWithButton("Reparieren?", style, "&Probelauf", "S"), mrExtraButton);
  EXPECT_EQ(t.out.str(),
            "[S] (icon: critical; buttons: YesNoCancel)\n"
            "Reparieren?\n"
            "Antworten: j = ja (Vorgabe), n = nein, a = abbrechen, p = probelauf\n"
            "> Bitte antworten Sie mit ja, nein, abbrechen oder probelauf (leer: ja).\n"
            "> ");
  EXPECT_EQ(t.dialogs.MsgBoxWithButton("?", style, "&Probelauf"), mrExtraButton);
  EXPECT_EQ(t.dialogs.MsgBoxWithButton("?", style, "&Probelauf"), mrNo);
  // A first letter that answers a standard button is no answer for the extra one.
  Transcript n("n\nneu\n");
  EXPECT_EQ(n.dialogs.MsgBoxWithButton("?", style, "Neu"), mrNo);
  EXPECT_NE(n.out.str().find("Antworten: j = ja (Vorgabe), n = nein, a = abbrechen, neu\n"),
            std::string::npos)
      << n.out.str();
  EXPECT_EQ(n.dialogs.MsgBoxWithButton("?", style, "Neu"), mrExtraButton);

  FakeDialogs fake;
  fake.QueueMsgBox(mrExtraButton);
  // The fake records the extra button text as passed, including the "&".
  EXPECT_EQ(fake.MsgBoxWithButton("?", style, "&Probelauf"), mrExtraButton);
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(fake.calls()[0].extraButton, "&Probelauf");
}

// A question whose answer changes data marks no default and takes no empty line; the window's
// default button stays what the style says.
TEST(ConsoleDialogsTest, RequiredAnswerIsAskedAgainOnAnEmptyLine) {
  const int style = mbYesNoCancel + mbCritical + mbDefaultButton2 + mbAnswerRequired;
  // The first line is empty and the second holds only blanks. Both trim to nothing and are asked
  // again, then "j" answers.
  Transcript t("\n  \nj\n");
  EXPECT_EQ(t.dialogs.MsgBoxWithButton("Reparieren?", style, "&Probelauf", "S"), mrYes);
  EXPECT_EQ(t.out.str(),
            "[S] (icon: critical; buttons: YesNoCancel)\n"
            "Reparieren?\n"
            "Antworten: j = ja, n = nein, a = abbrechen, p = probelauf; ohne Vorgabe, bitte eine "
            "Antwort eingeben\n"
            "> Diese Frage ändert Daten und braucht eine Antwort: ja, nein, abbrechen oder "
            "probelauf.\n"
            "> Diese Frage ändert Daten und braucht eine Antwort: ja, nein, abbrechen oder "
            "probelauf.\n"
            "> ");
  EXPECT_EQ(DefaultButton(style), mrNo);
  // End of input still cancels.
  Transcript end("\n");
  // The empty line is asked again, then input ends and Cancel is returned.
  EXPECT_EQ(end.dialogs.MsgBox("?", style), mrCancel);
  // An OK-only box lists no answers.
  Transcript ok("\n");
  // There is only one word, so no answers line is printed; the empty line chooses the single OK
  // button.
  EXPECT_EQ(ok.dialogs.MsgBox("Fertig.", mbInformation, "S"), mrOK);
  EXPECT_EQ(ok.out.str(), "[S] (icon: information; buttons: OK)\nFertig.\n> ");
}

TEST(ConsoleDialogsTest, EmptyCaptionShowsTheApplicationTitle) {
  std::string saved = ApplicationTitle();
  SetApplicationTitle("Linkfix");
  Transcript t("\n");
  EXPECT_EQ(t.dialogs.MsgBox("Fertig.", mbInformation), mrOK);
  // The title is restored before the output is checked, so a failed check does not leave it
  // changed for later tests.
  SetApplicationTitle(saved);
  EXPECT_EQ(t.out.str(), "[Linkfix] (icon: information; buttons: OK)\nFertig.\n> ");
}

TEST(ConsoleDialogsTest, HeaderNamesIconsAndButtons) {
  struct Case {
    int style;
    const char* header;
  };
  const Case cases[] = {
      {mbOKOnly, "(icon: none; buttons: OK)"},
      {mbOKCancel + mbCritical, "(icon: critical; buttons: OKCancel)"},
      {mbYesNo + mbExclamation, "(icon: warning; buttons: YesNo)"},
      {mbYesNoCancel + mbInformation, "(icon: information; buttons: YesNoCancel)"},
      {mbRetryCancel + mbQuestion, "(icon: question; buttons: RetryCancel)"},
      {mbAbortRetryIgnore + mbCritical, "(icon: critical; buttons: AbortRetryIgnore)"},
  };
  for (const Case& c : cases) {
    Transcript t("\n");
    t.dialogs.MsgBox("x", c.style, "C");
    const std::string shown = std::string("[C] ") + c.header + "\nx\n";
    // Only the header and text are compared, since the rest of the output depends on the button
    // set.
    EXPECT_EQ(t.out.str().substr(0, shown.size()), shown) << c.style;
  }
}

TEST(ConsoleDialogsTest, AnswerWords) {
  struct Case {
    int style;
    const char* input;
    MsgBoxResult expected;
  };
  // Blanks and case are ignored and a trailing CR is removed. "nein" in an OK/Cancel box matches
  // no button, so the next empty line answers with the default, OK. "jaja" is no word, and the end
  // of input that follows gives Cancel.
  const Case cases[] = {
      {mbYesNoCancel, "j\n", mrYes},
      {mbYesNoCancel, "ja\n", mrYes},
      {mbYesNoCancel, "Y\n", mrYes},
      {mbYesNoCancel, " YES \n", mrYes},
      {mbYesNoCancel, "n\n", mrNo},
      {mbYesNoCancel, "Nein\n", mrNo},
      {mbYesNoCancel, "no\r\n", mrNo},
      {mbYesNoCancel, "a\n", mrCancel},
      {mbYesNoCancel, "ABBRECHEN\n", mrCancel},
      {mbYesNoCancel, "c\n", mrCancel},
      {mbYesNoCancel, "cancel\n", mrCancel},
      // empty line = default button
      {mbYesNoCancel, "\n", mrYes},
      {mbYesNoCancel + mbDefaultButton2, "\n", mrNo},
      {mbYesNoCancel + mbDefaultButton3, "\n", mrCancel},
      {mbYesNo + mbDefaultButton3, "\n", mrYes},  // beyond the set: first button
      {mbOKCancel + mbDefaultButton2, "  \n", mrCancel},
      // end of input = Cancel, OK for an OK-only box
      {mbYesNoCancel, "", mrCancel},
      {mbOKCancel, "", mrCancel},
      {mbYesNo, "", mrCancel},
      {mbOKOnly, "", mrOK},
      {mbAbortRetryIgnore, "", mrAbort},
      // words for other buttons
      {mbOKCancel, "ok\n", mrOK},
      {mbOKCancel, "ja\n", mrOK},
      {mbOKOnly, "abbrechen\n", mrOK},
      {mbRetryCancel, "w\n", mrRetry},
      {mbRetryCancel, "retry\n", mrRetry},
      {mbAbortRetryIgnore, "a\n", mrAbort},
      {mbAbortRetryIgnore, "ignorieren\n", mrIgnore},
      // a word for a button the box lacks is asked again
      {mbYesNo, "abbrechen\nn\n", mrNo},
      {mbOKCancel, "nein\n\n", mrOK},
      {mbYesNo, "x\njaja\n", mrCancel},
  };
  for (const Case& c : cases) {
    Transcript t(c.input);
    EXPECT_EQ(t.dialogs.MsgBox("Frage", c.style, "T"), c.expected)
        << "style " << c.style << " input '" << c.input << "'";
  }
}

TEST(ConsoleDialogsTest, SuccessiveDialogsReadOneLineEach) {
  Transcript t("n\nj\n");
  EXPECT_EQ(t.dialogs.MsgBox("1", mbYesNo, "T"), mrNo);
  EXPECT_EQ(t.dialogs.MsgBox("2", mbYesNo, "T"), mrYes);
  // The two lines are used up, so the third box meets end of input and a Yes/No box answers
  // Cancel.
  EXPECT_EQ(t.dialogs.MsgBox("3", mbYesNo, "T"), mrCancel);
}

TEST(ConsoleDialogsTest, ChoiceTranscriptAndAnswers) {
  const std::vector<std::string> options{"Datensätze löschen", "Umschreiben auf 'Dr. A'",
                                         "Umschreiben auf 'Dr. B'"};
  {
    // "0" is out of range and "zwei" is no number, so each draws the hint; "3" is accepted.
    Transcript t("0\nzwei\n3\n");
    EXPECT_EQ(t.dialogs.Choose("Reparaturmodus wählen", "Wie?", options), 3);
    EXPECT_EQ(t.out.str(),
              "[Reparaturmodus wählen] (choice: 1-3)\n"
              "Wie?\n"
              "1) Datensätze löschen\n"
              "2) Umschreiben auf 'Dr. A'\n"
              "3) Umschreiben auf 'Dr. B'\n"
              "> Bitte eine Nummer von 1 bis 3 eingeben (leer: abbrechen).\n"
              "> Bitte eine Nummer von 1 bis 3 eingeben (leer: abbrechen).\n"
              "> ");
  }
  struct Case {
    const char* input;
    int expected;
  };
  // In one case "4", "-1" and "1x" are all rejected and input then ends, giving -1. In another,
  // "+1" is rejected because the number parse takes no plus sign, so "2" answers.
  for (const Case& c : {Case{"1\n", 1}, Case{" 2 \r\n", 2}, Case{"\n", -1}, Case{"", -1},
                        Case{"abbrechen\n", -1}, Case{"4\n-1\n1x\n", -1}, Case{"+1\n2\n", 2}}) {
    Transcript t(c.input);
    EXPECT_EQ(t.dialogs.Choose("T", "Q", options), c.expected) << c.input;
  }
  Transcript none("1\n");
  // With no options the dialog returns at once and the "1" line stays unread.
  EXPECT_EQ(none.dialogs.Choose("T", "Q", {}), -1);
}

TEST(ConsoleDialogsTest, InputBox) {
  {
    Transcript t("  Server 1 \r\n");
    // Leading and trailing blanks are kept; only the CR of the CR LF is removed.
    EXPECT_EQ(t.dialogs.InputBox("Adresse:", "Linkfix", "http://x/"), "  Server 1 ");
    EXPECT_EQ(t.out.str(), "[Linkfix] (input; default: http://x/)\nAdresse:\n> ");
  }
  {
    Transcript t("\n");
    EXPECT_EQ(t.dialogs.InputBox("Adresse:", "Linkfix", "http://x/"), "http://x/");
  }
  {
    Transcript t("");
    EXPECT_EQ(t.dialogs.InputBox("Adresse:", "Linkfix"), std::nullopt);
    // At end of input a line end follows the prompt.
    EXPECT_EQ(t.out.str(), "[Linkfix] (input)\nAdresse:\n> \n");
  }
}

TEST(FakeDialogsTest, RecordsCallsAndAnswersFromQueues) {
  FakeDialogs fake;
  // One answer is queued per kind. The second call of each kind finds its queue empty and gets the
  // default: the style's default button, the default text, or -1.
  fake.QueueMsgBox(mrNo);
  fake.QueueInput(std::nullopt);
  fake.QueueChoice(2);
  EXPECT_EQ(fake.MsgBox("Sicher?", mbYesNo + mbQuestion, "Cap"), mrNo);
  EXPECT_EQ(fake.MsgBox("Noch einmal?", mbYesNoCancel + mbDefaultButton2), mrNo);  // default
  EXPECT_EQ(fake.InputBox("Name:", "T", "vorgabe"), std::nullopt);
  EXPECT_EQ(fake.InputBox("Name:", "T", "vorgabe"), "vorgabe");  // default
  EXPECT_EQ(fake.Choose("Wahl", "Welche?", {"a", "b"}), 2);
  EXPECT_EQ(fake.Choose("Wahl", "Welche?", {"a", "b"}), -1);  // default

  // Calls answered by default are recorded too, six in all.
  ASSERT_EQ(fake.calls().size(), 6u);
  const DialogCall& first = fake.calls()[0];
  EXPECT_EQ(first.kind, DialogCall::Kind::MsgBox);
  EXPECT_EQ(first.text, "Sicher?");
  EXPECT_EQ(first.style, mbYesNo + mbQuestion);
  EXPECT_EQ(first.caption, "Cap");
  const DialogCall& input = fake.calls()[2];
  EXPECT_EQ(input.kind, DialogCall::Kind::InputBox);
  EXPECT_EQ(input.defaultText, "vorgabe");
  auto choices = fake.CallsOf(DialogCall::Kind::Choose);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].caption, "Wahl");
  EXPECT_EQ(choices[0].text, "Welche?");
  EXPECT_EQ(choices[0].options, (std::vector<std::string>{"a", "b"}));
}

TEST(DialogsSelectionTest, ChoosesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> ui, display, wayland, qpa;
    DialogsKind expected;
  };
  // An empty DISPLAY counts as unset, and a forced value wins over every display variable in any
  // case. An unrecognised forced value is ignored, so DISPLAY decides.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, DialogsKind::Console},
      {std::nullopt, ":0", std::nullopt, std::nullopt, DialogsKind::Qt},
      {std::nullopt, "", std::nullopt, std::nullopt, DialogsKind::Console},
      {std::nullopt, std::nullopt, "wayland-0", std::nullopt, DialogsKind::Qt},
      {std::nullopt, std::nullopt, std::nullopt, "offscreen", DialogsKind::Qt},
      {"console", ":0", "wayland-0", "xcb", DialogsKind::Console},
      {"QT", std::nullopt, std::nullopt, std::nullopt, DialogsKind::Qt},
      {"unsinn", ":0", std::nullopt, std::nullopt, DialogsKind::Qt},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env;
    env.Set("KALIVO_UI", c.ui)
        .Set("DISPLAY", c.display)
        .Set("WAYLAND_DISPLAY", c.wayland)
        .Set("QT_QPA_PLATFORM", c.qpa);
    EXPECT_EQ(ChooseDialogsKind(), c.expected)
        << c.ui.value_or("-") << " " << c.display.value_or("-");
  }
}

std::unique_ptr<Dialogs> MakeFake() { return std::make_unique<FakeDialogs>(); }

TEST(DialogsSelectionTest, QtWithoutRegisteredToolkitFallsBackToConsole) {
  testing::ScopedEnv env;
  env.Set("KALIVO_UI", "qt");
  RegisterGuiDialogs(nullptr);
  // Qt is forced but no factory is registered, so the console form is made.
  EXPECT_NE(dynamic_cast<ConsoleDialogs*>(MakeDialogs().get()), nullptr);
  RegisterGuiDialogs(&MakeFake);
  EXPECT_NE(dynamic_cast<FakeDialogs*>(MakeDialogs().get()), nullptr);
  env.Set("KALIVO_UI", "console");
  EXPECT_NE(dynamic_cast<ConsoleDialogs*>(MakeDialogs().get()), nullptr);
  // The factory is removed so that later tests do not make fakes from it.
  RegisterGuiDialogs(nullptr);
}

// Every call of each kind, with the extra button that a hand-made forwarder once dropped.
void AskEveryKind(Dialogs& d) {
  d.MsgBox("Weiter?", mbYesNo, "S");
  d.MsgBoxWithButton("Reparieren?", mbYesNoCancel, "&Probelauf", "S");
  d.InputBox("Code:", "S", "1234");
  d.Choose("S", "Welche?", {"eins", "zwei"});
}

// Plain MsgBox and MsgBoxWithButton are both recorded as Kind::MsgBox; only extraButton tells them
// apart.
void ExpectEveryKind(const FakeDialogs& fake) {
  using Kind = DialogCall::Kind;
  ASSERT_EQ(fake.calls().size(), 4u);
  EXPECT_EQ(fake.calls()[0].kind, Kind::MsgBox);
  EXPECT_EQ(fake.calls()[0].extraButton, "");
  EXPECT_EQ(fake.calls()[1].kind, Kind::MsgBox);
  EXPECT_EQ(fake.calls()[1].extraButton, "&Probelauf");
  EXPECT_EQ(fake.calls()[2].kind, Kind::InputBox);
  EXPECT_EQ(fake.calls()[2].defaultText, "1234");
  EXPECT_EQ(fake.calls()[3].kind, Kind::Choose);
  EXPECT_EQ(fake.calls()[3].options, (std::vector<std::string>{"eins", "zwei"}));
}

TEST(DialogsWrapperTest, ForwardsEveryCallToItsCurrentTarget) {
  FakeDialogs first, second;
  DialogsWrapper wrapper(first);
  AskEveryKind(wrapper);
  ExpectEveryKind(first);
  // Only later calls go to the new target; the four earlier calls stay recorded on first.
  wrapper.SetTarget(second);
  second.QueueMsgBox(mrExtraButton);
  EXPECT_EQ(wrapper.MsgBoxWithButton("?", mbYesNo, "&Probelauf"), mrExtraButton);
  EXPECT_EQ(first.calls().size(), 4u);
  EXPECT_EQ(second.calls().size(), 1u);

  // A test overrides one call; the others stay forwarded.
  struct NoInput : DialogsWrapper {
    using DialogsWrapper::DialogsWrapper;
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string&) override {
      return std::nullopt;
    }
  } noInput(first);
  EXPECT_EQ(noInput.InputBox("Code:", "S", ""), std::nullopt);
  // Choose is still forwarded, and with no answer queued, first returns -1. InputBox was not
  // forwarded, so first counts just one more call: five.
  EXPECT_EQ(noInput.Choose("S", "?", {"a"}), -1);
  EXPECT_EQ(first.calls().size(), 5u);
}

TEST(DialogsDefaultTest, ScopesSendTheProcessBoxesToTheirTargetAndNest) {
  FakeDialogs outer, inner;
  {
    DefaultDialogsScope useOuter(outer);
    Dialogs::Default().MsgBox("eins");
    {
      DefaultDialogsScope useInner(inner);
      DefaultDialogsScope useItself(Dialogs::Default());  // would forward to itself: no change
      AskEveryKind(Dialogs::Default());
    }
    // After the inner scope ends, the outer target receives the boxes again.
    Dialogs::Default().MsgBox("zwei");
  }
  ExpectEveryKind(inner);
  ASSERT_EQ(outer.calls().size(), 2u);
  EXPECT_EQ(outer.calls()[0].text, "eins");
  EXPECT_EQ(outer.calls()[1].text, "zwei");
}

// Count and keep the fakes the factory makes, so the test can see when and how often Default()
// makes its implementation.
int g_defaultsMade = 0;
FakeDialogs* g_defaultFake = nullptr;
std::unique_ptr<Dialogs> MakeDefaultFake() {
  auto fake = std::make_unique<FakeDialogs>();
  g_defaultFake = fake.get();
  ++g_defaultsMade;
  return fake;
}

// No other test of this program shows a box through Dialogs::Default() outside a scope, so its
// first box is here.
TEST(DialogsDefaultTest, MadeAtTheFirstBoxOnceAndForwardsEveryCall) {
  testing::ScopedEnv env;
  env.Set("KALIVO_UI", "qt");
  // Registered before the first box, since the implementation is made only once; what is
  // registered afterwards no longer matters to Default().
  RegisterGuiDialogs(&MakeDefaultFake);
  Dialogs& dialogs = Dialogs::Default();
  EXPECT_EQ(&dialogs, &Dialogs::Default());
  // Asking for Default() shows no box, so nothing is made yet.
  EXPECT_EQ(g_defaultsMade, 0);
  AskEveryKind(dialogs);
  // Four calls of four kinds made one implementation.
  EXPECT_EQ(g_defaultsMade, 1);
  ASSERT_NE(g_defaultFake, nullptr);
  ExpectEveryKind(*g_defaultFake);
  // Removing the factory leaves the implementation already made in place.
  RegisterGuiDialogs(nullptr);
}

}  // namespace
}  // namespace platform
