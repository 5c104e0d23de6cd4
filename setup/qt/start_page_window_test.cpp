// The start page of the demo medium in the real browser, without a display: it loads, takes its
// captions, picture class and size, follows clicks made in the page, swallows F5 and the
// context menu, and is saved as a picture for a person to look at.

#include "setup/qt/start_page_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWebEngineView>

#include <filesystem>
#include <functional>

#include "platform/testing/fake_dialogs.h"
#include "setup/testing/fake_system.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The browser engine (a system library, not built with the sanitizer) deletes some of its own
// objects through a base class of another size, and leaves its own allocations to the end of the
// process; that is its code, not ours, and would fail this test in the sanitizer build.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif
#endif

namespace setup::qt {
namespace {

// Forwards to the model and counts what the host was asked.
class CountingEvents : public platform::BrowserEvents {
 public:
  explicit CountingEvents(CLumoDlg& dlg) : dlg_(dlg) {}
  void DocumentComplete(const std::string& address) override { dlg_.DocumentComplete(address); }
  void ElementClicked(const std::string& id) override { dlg_.ElementClicked(id); }
  bool KeyDown(int key) override {
    keys.push_back(key);
    return dlg_.KeyDown(key);
  }
  bool ContextMenuRequested() override {
    ++menus;
    return dlg_.ContextMenuRequested();
  }
  std::vector<int> keys;
  int menus = 0;

 private:
  CLumoDlg& dlg_;
};

// Spins the event loop until the condition holds; generous, for a loaded machine.
bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 90000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

class LumoWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::qt::PrepareWebEngine();
    static int argc = 1;
    static char name[] = "start_page_window_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static QApplication* app_;
};
QApplication* LumoWindowTest::app_ = nullptr;

TEST_F(LumoWindowTest, DemoMediumInTheBrowser) {
  const std::string medium = KALIVO_MEDIUM_DIR;
  ASSERT_TRUE(std::filesystem::exists(medium + "/layout.html"));
  LumoWindowQt window;
  platform::FakeDialogs dialogs;
  testing::FakeProbe probe;
  testing::FakePower power;
  std::vector<std::string> opened;
  LumoServices services{dialogs,
                        window.browser(),
                        window,
                        probe,
                        power,
                        [&](const std::string& path) { opened.push_back(path); },
                        [](const std::string&) {}};
  CLumoDlg dlg(std::move(services), medium);
  ASSERT_TRUE(dlg.OnInitDialog());
  window.show();
  platform::qt::WebEngineBrowserView& browser = window.browser();
  CountingEvents events(dlg);
  browser.SetEvents(&events);

  ASSERT_TRUE(WaitUntil([&] { return dlg.Sized(); })) << "the page never set up";
  EXPECT_TRUE(dialogs.CallsOf(platform::DialogCall::Kind::MsgBox).empty());
  EXPECT_EQ(window.windowTitle().toStdString(), "KALIVO Setup");
  EXPECT_EQ(window.width(), 720);
  EXPECT_EQ(window.height(), 480);
  std::string cls, text;
  EXPECT_EQ(browser.GetElementClass("layout", cls), platform::kBrowserOk);
  EXPECT_EQ(cls, "lay_image_de");
  EXPECT_EQ(browser.GetElementText("Btn_B_Label", text), platform::kBrowserOk);
  EXPECT_EQ(text, "Handbuch zum Medium lesen");

  // A click made in the page reaches the model through the bridge.
  browser.RunScript("document.getElementById('Se').click()");
  ASSERT_TRUE(WaitUntil([&] {
    browser.GetElementText("Btn_OK_Label", text);
    return text == "Avsluta";
  }));
  browser.GetElementClass("layout", cls);
  EXPECT_EQ(cls, "lay_image_de");

  QWidget* page = window.browser().widget()->focusProxy();
  ASSERT_NE(page, nullptr);
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10),
                         page->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(page, &f5);
  QCoreApplication::sendEvent(page, &back);
  QCoreApplication::sendEvent(page, &menu);
  EXPECT_EQ(events.keys, (std::vector<int>{116, 8}));
  EXPECT_EQ(events.menus, 1);

  const std::string shot = std::string(KALIVO_SCREENSHOT_DIR) + "/setup-startseite.png";
  // Let the compositor draw the switched captions and the new size before the picture.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(window.grab().save(QString::fromStdString(shot)));

  browser.RunScript("document.getElementById('Btn_C_Label').click()");
  ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{medium + "/Liesmich/LasMig.txt"});

  browser.RunScript("document.getElementById('Btn_OK_Label').click()");
  ASSERT_TRUE(WaitUntil([&] { return dlg.Ended(); }));
  EXPECT_EQ(dlg.Result(), kResultOk);
  EXPECT_EQ(power.calls, 0);
}

}  // namespace
}  // namespace setup::qt
