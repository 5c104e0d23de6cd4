// The Linkfix window, headless: layout, what it shows, typing an address and pressing Enter,
// Escape, and a failing correction. Saves a screenshot of the loaded window.

#include "dbtools/linkfix/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dbtools/linkfix/test_fixture.h"

namespace linkfix::qt {
namespace {

namespace fs = std::filesystem;

// QApplication keeps references to argc and argv for as long as it lives, so they have static
// storage.
int argc_ = 1;
char arg0_[] = "linkfix_qt_test";
char* argv_[] = {arg0_, nullptr};

class LinkfixWindowViewTest : public testing::LinkfixTest {
 protected:
  static void SetUpTestSuite() {
    // Without a display the tests use the offscreen platform; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only one QApplication can exist per process, so the whole suite shares one.
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  static void TearDownTestSuite() { app_.reset(); }

  LinkfixWindowViewTest() {
    MakeDb(40);
    twice = AddLink(std::string("::QMURL::weiter?ziel=::QMURL::a.pdf"));
    once = AddLink(std::string("::QMURL::c.pdf"));
    registry = {{testing::kServer, "qm-server"}, {testing::kPort, "8080"}};
    model = std::make_unique<frmMain>(Services());
    window = std::make_unique<FrmMainWindow>(*model);
    window->show();
    model->Form_Load();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  ~LinkfixWindowViewTest() override {
    // The window goes first because its destructor calls SetView(nullptr) on the model, so the
    // model must still be alive.
    window.reset();
    model.reset();
  }

  // Lets the queued close of the window happen.
  void Settle() {
    // A few passes of the event loop let the zero-timeout close queued by CloseRequested run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  static std::unique_ptr<QApplication> app_;
  std::unique_ptr<frmMain> model;
  std::unique_ptr<FrmMainWindow> window;
  std::int32_t twice = 0, once = 0;
};

std::unique_ptr<QApplication> LinkfixWindowViewTest::app_;

TEST_F(LinkfixWindowViewTest, LaysOutTheControlsAndShowsHintAndAddress) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kalivo Pelisto URL Korrektur"));
  // Every expected size and rectangle here is a twip layout value after Px.
  EXPECT_EQ(window->size(), QSize(655, 324));
  struct Case {
    QWidget* widget;
    QRect geometry;
  };
  const Case cases[] = {
      {window->fraURL(), QRect(4, 4, 633, 269)},
      {window->lblHint(), QRect(12, 16, 605, 233)},
      {window->lblHeader(), QRect(12, 216, 589, 13)},
      {window->txtBaseURL(), QRect(12, 232, 605, 25)},
      {window->cmdOk(), QRect(8, 284, 91, 25)},
      {window->cmdCancel(), QRect(104, 284, 91, 25)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->objectName().toStdString();
  // The hint sits inside the frame, so its rectangle is relative to the frame.
  EXPECT_EQ(window->lblHint()->parentWidget(), window->fraURL());

  EXPECT_EQ(window->txtBaseURL()->text(), QStringLiteral("http://qm-server:8080/"));
  const QString hint = window->lblHint()->text();
  EXPECT_TRUE(
      hint.startsWith(QStringLiteral("Dieses Programm korrigiert Pelisto-Dokumenten-URLs")));
  EXPECT_TRUE(hint.contains(QStringLiteral("zu können.\n\nDie unten angegebene Basis-URL")))
      << hint.toStdString();
  // The model's CRLF breaks must arrive as LF only.
  EXPECT_FALSE(hint.contains(QLatin1Char('\r')));
  EXPECT_EQ(window->lblHint()->palette().color(QPalette::WindowText),
            window->palette().color(QPalette::Highlight));
  EXPECT_EQ(window->font().family(), QStringLiteral("Verdana"));
  EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 8.25);
  EXPECT_EQ(window->lblHeader()->font().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(window->lblHeader()->buddy(), window->txtBaseURL());
  EXPECT_EQ(window->cmdOk()->text(), QStringLiteral("OK"));
  EXPECT_EQ(window->cmdCancel()->text(), QStringLiteral("Abbrechen"));
  EXPECT_TRUE(window->cmdOk()->isDefault());

  // The screenshot folder comes from the build definition KALIVO_SCREENSHOT_DIR.
  const fs::path shot = fs::path(KALIVO_SCREENSHOT_DIR) / "linkfix_window.png";
  ASSERT_TRUE(window->grab().save(QString::fromStdString(shot.string())));
  // Loading with links to correct shows no message box.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LinkfixWindowViewTest, TypingAnAddressAndEnterCorrectsAndCloses) {
  window->txtBaseURL()->setFocus();
  // Selecting everything first makes the typed keys replace the address; the key clicks fire
  // textEdited, and Return triggers the default OK button.
  window->txtBaseURL()->selectAll();
  QTest::keyClicks(window->txtBaseURL(), QStringLiteral("http://neu:81/"));
  QTest::keyClick(window->txtBaseURL(), Qt::Key_Return);
  Settle();
  EXPECT_TRUE(model->Closed());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Link(once).ToString(), "http://neu:81/c.pdf");
  // Both placeholders in the link are replaced, including the one inside the query string.
  EXPECT_EQ(Link(twice).ToString(), "http://neu:81/weiter?ziel=http://neu:81/a.pdf");
  // A successful correction ends with exactly one information box.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, platform::mbInformation);
}

TEST_F(LinkfixWindowViewTest, AFailedCorrectionKeepsTheWindowAndEscapeCancels) {
  // The trigger makes the update of `once` fail, so OK shows one critical box naming cmdOk_Click
  // and the window stays open.
  FailUpdateOf(once);
  QTest::mouseClick(window->cmdOk(), Qt::LeftButton);
  Settle();
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].style, platform::mbCritical);
  EXPECT_TRUE(Boxes()[0].text.find("[frmMain.cmdOk_Click]") != std::string::npos);

  // Escape goes through reject to cmdCancel_Click, which closes; the refused link still holds its
  // placeholder.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  Settle();
  EXPECT_TRUE(model->Closed());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Link(once).ToString(), "::QMURL::c.pdf");
}

}  // namespace
}  // namespace linkfix::qt
