/*
 * Tests for ParseFirstStyleRule and HtmlBrowserView. A table of style sheet texts checks which
 * rule the parser reads and when it gives up. The fixture writes pages into a temporary folder and
 * records every event the view raises. Each view test loads a document with NavigateToFile or
 * ShowHtml first, because element calls work on the last loaded document.
 */
#include "platform/libxml/html_browser_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(FirstStyleRuleTest, ReadsWidthAndHeightOfTheFirstRuleOnly) {
  struct Case {
    const char* css;
    bool ok;
    std::optional<std::string> width, height;
  };
  // In the first case only the first rule counts, so "#x" is ignored. The second skips a comment
  // and a leading @charset, reads mixed-case names and drops "!important". In the third, the first
  // rule has no size, so both stay empty although the call returns true. The fourth has an empty
  // width value and no closing brace. The last two start with an @-rule or hold no rule, and both
  // return false.
  const Case cases[] = {
      {"body { width: 640px; height: 480px }\n#x { width: 1px }", true, "640px", "480px"},
      {"/* Fenster */ @charset \"utf-8\";\nhtml,body{HEIGHT:1000px ; Width : 50em !important}",
       true, "50em", "1000px"},
      {"body { margin: 0 }\nbody { width: 640px; height: 480px }", true, std::nullopt,
       std::nullopt},
      {"body { width: ; height: 480px", true, std::nullopt, "480px"},
      {"@import url(other.css);\nbody { width: 640px; height: 480px }", false, std::nullopt,
       std::nullopt},
      {"  /* nur ein Kommentar */ ", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Both outputs are preset to "alt", so the checks prove that the parser resets them even when
    // it returns false.
    std::optional<std::string> width = "alt", height = "alt";
    EXPECT_EQ(ParseFirstStyleRule(c.css, width, height), c.ok) << c.css;
    EXPECT_EQ(width, c.width) << c.css;
    EXPECT_EQ(height, c.height) << c.css;
  }
}

class Recorder : public BrowserEvents {
 public:
  void DocumentComplete(const std::string& address) override { completed.push_back(address); }
  void ElementClicked(const std::string& id) override { clicked.push_back(id); }
  // Only key 116 is swallowed, which is what lets PressKey(116) return true and PressKey(65)
  // return false.
  bool KeyDown(int key) override { return key == 116; }
  bool ContextMenuRequested() override { return true; }
  std::vector<std::string> completed, clicked;
};

class HtmlBrowserViewTest : public ::testing::Test {
 protected:
  // The recorder is registered before anything loads, so the DocumentComplete raised inside
  // NavigateToFile and ShowHtml is captured.
  void SetUp() override { view_.SetEvents(&events_); }
  std::string Write(const std::string& name, const std::string& text) {
    return temp_.Write(name, text);
  }

  platform::testing::TempFolder temp_{"kalivo-html"};
  // This member is declared after temp_, so temp_ already exists when the reference binds to its
  // path.
  const fs::path& dir_ = temp_.Path();
  Recorder events_;
  // The view keeps a pointer to events_ and is declared after it, so the view is destroyed first.
  HtmlBrowserView view_;
};

// With no document loaded the calls return E_FAIL, not kBrowserAbsent.
TEST_F(HtmlBrowserViewTest, WithoutDocumentEverySearchFails) {
  EXPECT_EQ(view_.FindElement("layout"), platform::E_FAIL);
  EXPECT_EQ(view_.SetElementText("layout", "x"), platform::E_FAIL);
  std::optional<std::string> w, h;
  EXPECT_EQ(view_.FirstStyleRuleSize("style.css", w, h), platform::E_FAIL);
}

TEST_F(HtmlBrowserViewTest, ChangesElementsOfALoadedFileAndReportsItsAddress) {
  std::string page = Write("seite.html",
                           "<html><head><title>\n  Meine   Seite </title></head><body>"
                           "<div id=\"layout\" class=\"alt\"><p id=\"Btn_B_Label\">Alt "
                           "<b>fett</b></p></div></body></html>");
  view_.NavigateToFile(page);
  EXPECT_EQ(events_.completed, std::vector<std::string>{page});
  // The title's line break and runs of spaces collapse to single spaces, and both ends are
  // trimmed.
  EXPECT_EQ(view_.DocumentTitle(), "Meine Seite");

  EXPECT_EQ(view_.FindElement("layout"), kBrowserOk);
  // A missing id on a loaded page gives kBrowserAbsent, which differs from the no-document E_FAIL.
  EXPECT_EQ(view_.FindElement("ButtonB"), kBrowserAbsent);
  EXPECT_EQ(view_.SetElementClass("layout", "lay_image_de"), kBrowserOk);
  EXPECT_EQ(view_.SetElementText("Btn_B_Label", "Daten & <Sicherung>"), kBrowserOk);
  EXPECT_EQ(view_.SetElementText("ButtonB", "x"), kBrowserAbsent);

  std::string cls, text;
  ASSERT_EQ(view_.GetElementClass("layout", cls), kBrowserOk);
  EXPECT_EQ(cls, "lay_image_de");
  ASSERT_EQ(view_.GetElementText("Btn_B_Label", text), kBrowserOk);
  EXPECT_EQ(text, "Daten & <Sicherung>");  // literal text, no markup, old children gone
}

TEST_F(HtmlBrowserViewTest, StyleSheetResolvesAgainstTheDocumentsFolder) {
  Write("style.css", "body { width: 800px; height: 600px }");
  std::string page = Write("layout.html", "<html><body id=\"b\"></body></html>");
  view_.NavigateToFile(page);
  std::optional<std::string> w, h;
  ASSERT_EQ(view_.FirstStyleRuleSize("style.css", w, h), kBrowserOk);
  EXPECT_EQ(w, "800px");
  EXPECT_EQ(h, "600px");
  // A style sheet file that does not exist gives E_FAIL.
  EXPECT_EQ(view_.FirstStyleRuleSize("fehlt.css", w, h), platform::E_FAIL);
}

TEST_F(HtmlBrowserViewTest, ClickReportsTheInnermostClickableElement) {
  view_.ShowHtml(
      "<html><body><div id=\"ButtonB\"><span id=\"inner\"><i id=\"deep\">x</i></span></div>"
      "<p id=\"other\">y</p></body></html>",
      "res://test/1", dir_.string());
  EXPECT_EQ(events_.completed, std::vector<std::string>{"res://test/1"});
  // Ids are made clickable after the document is shown. "deep" climbs through "inner" to
  // "ButtonB", so both clicks report ButtonB. "other" has no clickable ancestor, so it returns
  // false and records nothing.
  view_.SetClickableIds({"ButtonB"});
  EXPECT_TRUE(view_.Click("deep"));
  EXPECT_TRUE(view_.Click("ButtonB"));
  EXPECT_FALSE(view_.Click("other"));
  EXPECT_FALSE(view_.Click("missing"));
  EXPECT_EQ(events_.clicked, (std::vector<std::string>{"ButtonB", "ButtonB"}));
  EXPECT_TRUE(view_.PressKey(116));
  EXPECT_FALSE(view_.PressKey(65));
}

}  // namespace
}  // namespace platform
