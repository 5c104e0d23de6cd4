/*
 * Tests CLumoDlg against a working HTML browser view that loads a temporary medium folder holding
 * bin/language.xml, layout.html and style.css. Fakes record the window's titles, moves and
 * results, the message boxes, and the open and current-directory calls. Make wires these into
 * LumoServices and builds a new dialog in dlg_, and Start also runs OnInitDialog. Clicks, key
 * presses and context-menu requests go through the view, which raises the dialog's browser events.
 * Case-table tests reset the shared fakes for each case, because the fixture lives across all the
 * iterations.
 */
#include "setup/start_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/fake_dialogs.h"
#include "platform/libxml/html_browser_view.h"
#include "platform/testing/temp_folder.h"
#include "setup/testing/fake_system.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using platform::DialogCall;

using testing::FakePower;
using testing::FakeProbe;

// Keeps every call in order, so tests can compare whole sequences of titles, moves and end
// results; screenHeight is the value the dialog uses to place the window.
class FakeWindow : public LumoWindow {
 public:
  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void SetIcons() override { iconsSet = true; }
  int PrimaryScreenHeight() override { return screenHeight; }
  void MoveWindow(int top, int width, int height) override {
    moves.push_back({top, width, height});
  }
  void EndDialog(int result) override { results.push_back(result); }

  struct Move {
    int top, width, height;
    bool operator==(const Move&) const = default;
  };
  std::vector<std::string> titles;
  std::vector<Move> moves;
  std::vector<int> results;
  int screenHeight = 1024;
  bool iconsSet = false;
};

// The element search for one id fails, as a broken page would make it.
class FailingSearchView : public platform::BrowserViewWrapper {
 public:
  using BrowserViewWrapper::BrowserViewWrapper;
  // Only the search for failingId fails with E_FAIL; every other id goes on to the wrapped view,
  // so the set-up meets one broken lookup among working ones.
  long FindElement(const std::string& id) override {
    return id == failingId ? platform::E_FAIL : target().FindElement(id);
  }
  std::string failingId;
};

// Caption ids 1000, 1020, 1040, 1060 and 1080 belong to the Start, B, C, D and OK buttons. The
// launch tests show that the id after a caption is its target and the next one its close flag. Ids
// 1041, 1061 and 1062 are absent, which lets the tests reach the fallback to the key text. Swedish
// has only two entries, and the tests expect English for the others.
constexpr const char* kLanguageXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Medium><Language>
  <Str_1><de>Terminplaner</de><en>Scheduler</en><fr>Planificateur</fr></Str_1>
  <Str_1000><de>Installieren</de><en>Install</en><fr>Installer</fr><se>Installera</se></Str_1000>
  <Str_1001><de>Installation/setup.sh</de><en>Installation/setup-en.sh</en><fr>Installation\setup-fr.sh</fr></Str_1001>
  <Str_1002><de>0</de><en>true</en><fr>1</fr></Str_1002>
  <Str_1020><de>Handbuch</de><en>Manual</en></Str_1020>
  <Str_1021><en></en></Str_1021>
  <Str_1022><en>01</en></Str_1022>
  <Str_1040><de>Prüfen</de><en>Check</en></Str_1040>
  <Str_1042><en>1</en></Str_1042>
  <Str_1060><de>Liesmich</de><en>Readme</en></Str_1060>
  <Str_1080><de>Beenden</de><en>Exit</en><se>Avsluta</se></Str_1080>
  <Str_1200><de>layout.html fehlt</de><en>layout.html is missing</en><fr>layout.html manque</fr></Str_1200>
  <Str_1300><de>Nicht unterstützt.</de><en>Not supported.</en></Str_1300>
  <Str_1310><de>Bitte aktualisieren.</de><en>Please update.</en></Str_1310>
  <Str_9999><de>Seite kaputt</de><en>Page broken</en></Str_9999>
</Language></Medium>)";

// The set-up replaces each Btn_*_Label text, so "page ..." means a label was left alone. The
// page's title becomes the second window title, and the linked style.css gives the size the window
// is moved to.
constexpr const char* kLayout = R"(<html><head><title>Startseite</title>
<link rel="stylesheet" href="style.css"></head><body>
<div id="layout" class="lay_image"></div>
<button id="ButtonStart"></button><span id="Btn_Start_Label">page start</span>
<button id="ButtonB"></button><span id="Btn_B_Label">page b</span>
<button id="ButtonC"></button><span id="Btn_C_Label">page c</span>
<button id="ButtonD"></button><span id="Btn_D_Label">page d</span>
<button id="ButtonOK"></button><span id="Btn_OK_Label">page ok</span>
<a id="ButtonCancel">x</a><a id="ButtonHelp">?</a><a id="ButtonRestart">R</a>
<a id="En">EN</a><a id="De">DE</a><a id="Fr">FR</a><a id="Se">SE</a>
</body></html>)";

class LumoDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteMedium(); }
  void TearDown() override { dlg_.reset(); }
  void WriteMedium() {
    Write("bin/language.xml", kLanguageXml);
    Write("layout.html", kLayout);
    Write("style.css", "body { width: 640px; height: 480px; margin: 0 }\n");
  }

  void Write(const std::string& name, const std::string& text) { temp_.Write(name, text); }

  // A null browser means the fixture's view_. The refusal cases pass a new view for each case, and
  // the failing-search test passes its wrapper. Both callbacks only record their argument.
  CLumoDlg& Make(platform::BrowserView* browser = nullptr) {
    LumoServices services{
        dialogs_,
        browser != nullptr ? *browser : view_,
        window_,
        probe_,
        power_,
        [this](const std::string& path) { opened_.push_back(path); },
        [this](const std::string& folder) { currentDirectories_.push_back(folder); }};
    dlg_ = std::make_unique<CLumoDlg>(std::move(services), folder_.string());
    return *dlg_;
  }
  // Starts the launcher and expects it to come up.
  CLumoDlg& Start() {
    CLumoDlg& dlg = Make();
    // EXPECT rather than ASSERT: a refused start is reported, but the test goes on with the
    // dialog.
    EXPECT_TRUE(dlg.OnInitDialog());
    return dlg;
  }
  std::string Text(const std::string& id) {
    std::string text;
    // Reads from view_ itself, never through a wrapper, and names the id when the read fails.
    EXPECT_EQ(view_.GetElementText(id, text), platform::kBrowserOk) << id;
    return text;
  }
  // The dialog adds the '/' that folder_ lacks, so any path it reports is compared against this
  // form.
  std::string Folder() const { return folder_.string() + "/"; }

  platform::testing::TempFolder temp_{"kalivo-medium"};
  // Declared after temp_, so the reference binds to a folder that already exists.
  const fs::path& folder_ = temp_.Path();
  platform::FakeDialogs dialogs_;
  platform::HtmlBrowserView view_;
  FakeWindow window_;
  FakeProbe probe_;
  FakePower power_;
  std::vector<std::string> opened_;
  std::vector<std::string> currentDirectories_;
  std::unique_ptr<CLumoDlg> dlg_;
};

TEST_F(LumoDlgTest, RefusalsShowTheirMessageAndEndWithOk) {
  struct Case {
    const char* name;
    const char* locale;
    bool removeLanguageFile;
    bool removeLayout;
    int major, minor, servicePack;
    std::string text;
    int style;
    std::string caption;
  };
  const int error = platform::mbCritical, info = platform::mbInformation;
  // Each case expects exactly one box and the OK result. French gets French text, and Swedish gets
  // the English text. The missing layout's message and the caption come from the language file
  // (Str_1200, and Str_1 plus " Setup"). German locales other than 0407 are refused. Version 5.1
  // with service pack 1 joins Str_1300 and Str_1310 with a blank line.
  const Case cases[] = {
      {"French, no language file", "040c", true, false, 6, 2, 0,
       "Le fichier de langue n'a pas pu être chargé. L'application est terminée.", error, ""},
      {"Swedish, no language file", "041d", true, false, 6, 2, 0,
       "The language file couldn't be loaded. The application will be closed.", error, ""},
      {"French, no layout.html", "040c", false, true, 6, 2, 0, "layout.html manque", error,
       "Planificateur Setup"},
      {"Austrian German", "0c07", false, false, 6, 2, 0,
       "Es liegt kein deutsches Betriebssystem vor.\r\nBitte kontaktieren Sie Ihren "
       "Servicepartner.",
       error, "Terminplaner Setup"},
      {"Swiss German", "0807", false, false, 6, 2, 0,
       "Es liegt kein deutsches Betriebssystem vor.\r\nBitte kontaktieren Sie Ihren "
       "Servicepartner.",
       error, "Scheduler Setup"},
      {"XP SP1", "0407", false, false, 5, 1, 1, "Nicht unterstützt.\r\n\r\nBitte aktualisieren.",
       info, "Terminplaner Setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have removed a file, so the medium is written again first.
    WriteMedium();
    if (c.removeLanguageFile) fs::remove(folder_ / "bin/language.xml");
    if (c.removeLayout) fs::remove(folder_ / "layout.html");
    probe_.localeText = c.locale;
    probe_.version = {c.major, c.minor, static_cast<std::uint16_t>(c.servicePack), 1, 0};
    dialogs_.Clear();
    window_ = FakeWindow{};
    // A new view for each case lets the empty Address() show that the refused dialog never
    // navigated.
    platform::HtmlBrowserView view;
    CLumoDlg& dlg = Make(&view);
    EXPECT_FALSE(dlg.OnInitDialog());
    ASSERT_EQ(dialogs_.calls().size(), 1u);
    EXPECT_EQ(dialogs_.calls()[0].text, c.text);
    EXPECT_EQ(dialogs_.calls()[0].style, c.style);
    EXPECT_EQ(dialogs_.calls()[0].caption, c.caption);
    EXPECT_EQ(window_.results, std::vector<int>{kResultOk});
    EXPECT_EQ(view.Address(), "") << "no page may be shown";
    // The view is local to the iteration and the dialog refers to it, so the dialog has to go
    // before the view does.
    dlg_.reset();
  }
}

// Only Str_1000 exists, so the product name falls back to its key, and the title is built from
// that key.
TEST_F(LumoDlgTest, MissingProductNameShowsItsKey) {
  Write("bin/language.xml", "<Language><Str_1000><en>Install</en></Str_1000></Language>");
  CLumoDlg& dlg = Start();
  EXPECT_EQ(dlg.ProductName(), "Str_1");
  EXPECT_EQ(dlg.Title(), "Str_1 Setup");
}

TEST_F(LumoDlgTest, StartShowsThePlaceholderThenSetsUpTheLayoutPage) {
  CLumoDlg& dlg = Start();
  EXPECT_TRUE(dialogs_.calls().empty());
  EXPECT_FALSE(dlg.Ended());
  EXPECT_EQ(dlg.Checks().at("OS"), 1);
  // Titles come in order: the placeholder's, the loaded page's own title element, and last the
  // product title from the language file.
  EXPECT_EQ(window_.titles,
            (std::vector<std::string>{"Setup Start", "Startseite", "Terminplaner Setup"}));
  EXPECT_TRUE(window_.iconsSet);
  EXPECT_FALSE(view_.ScrollBarsVisible());
  EXPECT_EQ(view_.Address(), Folder() + "layout.html");

  std::string cls;
  view_.GetElementClass("layout", cls);
  // FakeProbe's locale 0407 makes "de" the language, and the set-up appends it to the layout's
  // class.
  EXPECT_EQ(cls, "lay_image_de");
  EXPECT_EQ(Text("Btn_Start_Label"), "Installieren");
  EXPECT_EQ(Text("Btn_B_Label"), "Handbuch");
  EXPECT_EQ(Text("Btn_C_Label"), "Prüfen");
  EXPECT_EQ(Text("Btn_D_Label"), "Liesmich");
  EXPECT_EQ(Text("Btn_OK_Label"), "Beenden");

  // (1024 - 480) / 5 = 108, once only.
  EXPECT_EQ(window_.moves, (std::vector<FakeWindow::Move>{{108, 640, 480}}));
  EXPECT_EQ(currentDirectories_, std::vector<std::string>{Folder()});
  // A second completed document after sizing succeeded must not move the window again.
  view_.NavigateToFile(Folder() + "layout.html");
  EXPECT_EQ(window_.moves.size(), 1u);
}

// (768 - 1000) / 5 = -46.4 gives -46, where rounding down would give -47. The rule's selector is
// #fenster, not body, and its size is still used.
TEST_F(LumoDlgTest, TopTruncatesTowardZero) {
  Write("style.css", "#fenster { height: 1000px; width: 900px }");
  window_.screenHeight = 768;
  Start();
  EXPECT_EQ(window_.moves, (std::vector<FakeWindow::Move>{{-46, 900, 1000}}));
}

// With no stylesheet no size is found, no box is shown and Sized stays false. The next completed
// document tries again: (1024 - 600) / 5 = 84.8 gives 84.
TEST_F(LumoDlgTest, SizingFailureIsSilentAndRetriedAtTheNextDocument) {
  fs::remove(folder_ / "style.css");
  CLumoDlg& dlg = Start();
  EXPECT_FALSE(dlg.Sized());
  EXPECT_TRUE(window_.moves.empty());
  EXPECT_TRUE(dialogs_.calls().empty());

  Write("style.css", "body { width: 800px; height: 600px }");
  view_.NavigateToFile(Folder() + "layout.html");
  EXPECT_TRUE(dlg.Sized());
  EXPECT_EQ(window_.moves, (std::vector<FakeWindow::Move>{{84, 800, 600}}));
}

// Only the first rule is read, and because it has no size the later html rule is never used; the
// window still counts as sized.
TEST_F(LumoDlgTest, FirstRuleWithoutSizeCountsAsSizedWithoutMoving) {
  Write("style.css", "body { margin: 0 }\nhtml { width: 640px; height: 480px }");
  CLumoDlg& dlg = Start();
  EXPECT_TRUE(dlg.Sized());
  EXPECT_TRUE(window_.moves.empty());
}

// Without a "layout" element the set-up ends with Str_9999 in the information style, the product
// caption and the OK result.
TEST_F(LumoDlgTest, PageWithoutLayoutElementGivesMessage9999) {
  Write("layout.html", "<html><body><button id=\"ButtonOK\"></button></body></html>");
  CLumoDlg& dlg = Make();
  EXPECT_FALSE(dlg.OnInitDialog());
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].text, "Seite kaputt");
  EXPECT_EQ(dialogs_.calls()[0].style, platform::mbInformation);
  EXPECT_EQ(dialogs_.calls()[0].caption, "Terminplaner Setup");
  EXPECT_EQ(window_.results, std::vector<int>{kResultOk});
}

// The failing ButtonC search does not stop the set-up. Labels D and OK still get their text while
// C keeps the page's, and only then is the 9999 box shown; no move follows.
TEST_F(LumoDlgTest, FailedButtonSearchFailsAfterAllCaptionsWereTried) {
  FailingSearchView failing(view_);
  failing.failingId = "ButtonC";
  CLumoDlg& dlg = Make(&failing);
  EXPECT_FALSE(dlg.OnInitDialog());
  EXPECT_EQ(Text("Btn_D_Label"), "Liesmich");
  EXPECT_EQ(Text("Btn_OK_Label"), "Beenden");
  EXPECT_EQ(Text("Btn_C_Label"), "page c");
  ASSERT_EQ(dialogs_.calls().size(), 1u);
  EXPECT_EQ(dialogs_.calls()[0].text, "Seite kaputt");
  EXPECT_TRUE(window_.moves.empty());
}

// An absent button is not a failure: its label stays as the page has it and the start succeeds.
// The language switch skips it the same way.
TEST_F(LumoDlgTest, AbsentButtonsLeaveTheirLabelsAsThePageHasThem) {
  std::string page = kLayout;
  for (const char* id : {"<button id=\"ButtonD\"></button>", "<button id=\"ButtonOK\"></button>"})
    page.erase(page.find(id), std::string(id).size());
  Write("layout.html", page);
  CLumoDlg& dlg = Start();
  EXPECT_FALSE(dlg.Ended());
  EXPECT_EQ(Text("Btn_C_Label"), "Prüfen");
  EXPECT_EQ(Text("Btn_D_Label"), "page d");
  EXPECT_EQ(Text("Btn_OK_Label"), "page ok");
  dlg.SwitchLanguage(1033);
  EXPECT_EQ(Text("Btn_C_Label"), "Check");
  EXPECT_EQ(Text("Btn_D_Label"), "page d");
}

// Swedish texts replace Start and OK. Str_1020 has no Swedish entry, so the English "Manual"
// replaces the German text. The layout class and the window title stay as the start set them.
TEST_F(LumoDlgTest, LanguageSwitchChangesCaptionsButNotPictureOrTitle) {
  CLumoDlg& dlg = Start();
  ASSERT_TRUE(view_.Click("Se"));
  EXPECT_EQ(dlg.LanguageCode(), "se");
  EXPECT_EQ(Text("Btn_Start_Label"), "Installera");
  EXPECT_EQ(Text("Btn_B_Label"), "Manual");
  EXPECT_EQ(Text("Btn_OK_Label"), "Avsluta");
  std::string cls;
  view_.GetElementClass("layout", cls);
  EXPECT_EQ(cls, "lay_image_de");
  EXPECT_EQ(window_.titles.back(), "Terminplaner Setup");
  EXPECT_FALSE(dlg.Ended());
}

TEST_F(LumoDlgTest, LaunchItemsOpenTheirTargetAndCloseOnlyOnFlag1) {
  struct Case {
    const char* name;
    const char* languageSwitch;  // element clicked first, or nullptr
    const char* click;
    std::string opened;
    bool closes;
  };
  const std::string folder = Folder();
  // Only the flag text "1" closes the window; "0", "true", "01" and a missing flag do not. Targets
  // are joined to the medium folder, and the French backslash comes out as '/'. An empty target
  // opens the folder itself, and a missing one opens a path named by its key.
  const Case cases[] = {
      {"German target, flag 0", nullptr, "ButtonStart", folder + "Installation/setup.sh", false},
      {"label acts as its button", nullptr, "Btn_Start_Label", folder + "Installation/setup.sh",
       false},
      {"French target and flag", "Fr", "ButtonStart", folder + "Installation/setup-fr.sh", true},
      {"flag true does not close", "En", "ButtonStart", folder + "Installation/setup-en.sh", false},
      {"empty target opens the folder; flag 01 does not close", "En", "Btn_B_Label", folder, false},
      {"missing target text opens its key; flag 1 closes", nullptr, "ButtonC", folder + "Str_1041",
       true},
      {"missing target and flag", nullptr, "ButtonD", folder + "Str_1061", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so opened_ and results hold only this case; Start replaces the earlier
    // dialog.
    window_ = FakeWindow{};
    opened_.clear();
    CLumoDlg& dlg = Start();
    if (c.languageSwitch != nullptr) {
      ASSERT_TRUE(view_.Click(c.languageSwitch));
    }
    ASSERT_TRUE(view_.Click(c.click));
    EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
    EXPECT_EQ(dlg.Ended(), c.closes);
    if (c.closes) {
      EXPECT_EQ(window_.results, std::vector<int>{kResultOk});
    }
  }
}

TEST_F(LumoDlgTest, HelpOpensTheSameManualInEveryLanguage) {
  Start();
  for (const char* language : {"De", "En", "Fr", "Se"}) {
    ASSERT_TRUE(view_.Click(language));
    ASSERT_TRUE(view_.Click("ButtonHelp"));
  }
  EXPECT_EQ(opened_, std::vector<std::string>(4, Folder() + "Support/Doku/Setup.pdf"));
  EXPECT_FALSE(dlg_->Ended());
}

TEST_F(LumoDlgTest, RestartAsksForTheRebootAndClosesEvenWhenRefused) {
  // A nonzero answer makes FakePower report a reason. Either way the restart is asked for once,
  // the window ends with OK and no box appears.
  for (long answer : {0L, 5L}) {
    window_ = FakeWindow{};
    power_ = FakePower{};
    power_.answer = answer;
    Start();
    ASSERT_TRUE(view_.Click("ButtonRestart"));
    EXPECT_EQ(power_.calls, 1);
    EXPECT_EQ(window_.results, std::vector<int>{kResultOk});
    EXPECT_TRUE(dialogs_.calls().empty());
  }
}

TEST_F(LumoDlgTest, OkAndCancelCloseWithTheirResult) {
  Start();
  ASSERT_TRUE(view_.Click("ButtonCancel"));
  EXPECT_EQ(window_.results, std::vector<int>{kResultCancel});
  view_.Click("ButtonOK");  // the window has ended: nothing more happens
  EXPECT_EQ(window_.results, std::vector<int>{kResultCancel});

  // A new window and dialog, so the OK click reaches a dialog that has not ended.
  window_ = FakeWindow{};
  Start();
  ASSERT_TRUE(view_.Click("ButtonOK"));
  EXPECT_EQ(window_.results, std::vector<int>{kResultOk});
}

TEST_F(LumoDlgTest, HostSwallowsReloadAndBackKeysAndTheContextMenu) {
  Start();
  // True from PressKey means the host kept the key away from the page.
  EXPECT_TRUE(view_.PressKey(kKeyF5));
  EXPECT_TRUE(view_.PressKey(kKeyBackspace));
  EXPECT_FALSE(view_.PressKey(13));
  EXPECT_FALSE(view_.PressKey('A'));
  EXPECT_TRUE(view_.RequestContextMenu());
}

TEST(ModeCodeTest, FirstArgumentGivesTheModeCode) {
  // Only the first argument counts, and letters are compared without case. An argument without the
  // slash, even an empty one, gives 4.
  const std::pair<std::vector<std::string>, int> cases[] = {{{}, 0},
                                                            {{"/install"}, 1},
                                                            {{"/UPDATE"}, 2},
                                                            {{"/Silent", "/install"}, 6},
                                                            {{"/support"}, 10},
                                                            {{"install"}, 4},
                                                            {{""}, 4}};
  for (const auto& [args, code] : cases) EXPECT_EQ(ModeCodeFor(args), code);
}

}  // namespace
}  // namespace setup
