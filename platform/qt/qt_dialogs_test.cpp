/*
 * Drives the Qt dialogs from inside their own modal event loops. A ModalDriver polls for the
 * active modal widget and acts on it by reading labels, clicking a button or typing a key, so each
 * Dialogs call returns as if a user had answered. The fixture's QtDialogs member makes sure a
 * QApplication exists before any widget is built. The last test checks that registration makes
 * MakeDialogs build QtDialogs when KALIVO_UI is qt.
 */
#include "platform/qt/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/testing/scoped_env.h"

namespace platform::qt {
namespace {

// Runs `act` once on the modal dialog as soon as one is shown, while this object lives.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    // The timer fires inside the dialog's exec() loop; it is stopped before act_ runs, so act_ is
    // called once even if act_ itself spins the loop.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        timer_.stop();
        act_(w);
      }
    });
    // Polls every 10 ms until a modal widget appears. The driver must exist before the dialog
    // call, because that call blocks.
    timer_.start(10);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
};

// Returns the first push button whose text matches exactly, including the & mnemonic, or nullptr
// if none does.
QPushButton* ButtonWithText(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  QtDialogs dialogs;  // creates the application the first test needs
};

TEST_F(QtDialogsTest, MessageBoxButtonsIconAndAnswer) {
  QString title, text;
  QStringList buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  ModalDriver driver([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    // Answers No; the texts gathered above are checked after MsgBox returns.
    ButtonWithText(w, "&Nein")->click();
  });
  EXPECT_EQ(dialogs.MsgBox("Sind Sie sicher?\r\nWirklich?", mbYesNoCancel + mbQuestion, "Solvik3"),
            mrNo);
  EXPECT_EQ(title, "Solvik3");
  // The CRLF in the input arrives as a single line feed.
  EXPECT_EQ(text, "Sind Sie sicher?\nWirklich?");
  EXPECT_EQ(icon, QMessageBox::Question);
  // Sorted, so the test does not depend on the order in which Qt lays out the buttons.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
}

TEST_F(QtDialogsTest, EnterTakesTheDefaultButtonEscapeCancels) {
  struct Case {
    int style;
    Qt::Key key;
    MsgBoxResult expected;
  };
  // Escape on an OK-only box answers OK because the only button of a one-button box is made the
  // escape button; with mbDefaultButton2, Return picks the second button, No.
  const Case cases[] = {
      {mbYesNoCancel + mbDefaultButton2, Qt::Key_Return, mrNo},
      {mbYesNo, Qt::Key_Return, mrYes},
      {mbYesNoCancel, Qt::Key_Escape, mrCancel},
      {mbOKOnly + mbInformation, Qt::Key_Escape, mrOK},
  };
  for (const Case& c : cases) {
    // A fresh driver is made for each case, because each driver acts only once.
    ModalDriver driver([key = c.key](QWidget* w) { QTest::keyClick(w, key); });
    EXPECT_EQ(dialogs.MsgBox("x", c.style, "T"), c.expected) << c.style;
  }
}

TEST_F(QtDialogsTest, InputBox) {
  ModalDriver driver([](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textValue(), "http://qm/");
    d->setTextValue("http://server:8080/");
    d->accept();
  });
  EXPECT_EQ(dialogs.InputBox("Adresse:", "Linkfix", "http://qm/"), "http://server:8080/");
  // A second driver for the second call, since the first one has already stopped.
  ModalDriver cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialogs.InputBox("Adresse:", "Linkfix", "x"), std::nullopt);
}

TEST_F(QtDialogsTest, ChoiceDialog) {
  const std::vector<std::string> options{"Datensätze löschen", "Umschreiben auf 'Dr. A'",
                                         "Umschreiben auf 'Dr. B'"};
  QStringList shown;
  ModalDriver driver([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("options");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    EXPECT_EQ(list->currentRow(), 0);
    // Selects the third row, so Choose reports 3.
    list->setCurrentRow(2);
    ButtonWithText(w, "OK")->click();
  });
  EXPECT_EQ(dialogs.Choose("Reparaturmodus wählen", "Wie?", options), 3);
  EXPECT_EQ(shown, (QStringList{"Datensätze löschen", "Umschreiben auf 'Dr. A'",
                                "Umschreiben auf 'Dr. B'"}));
  ModalDriver cancel([](QWidget* w) { ButtonWithText(w, "Abbrechen")->click(); });
  EXPECT_EQ(dialogs.Choose("T", "Q", options), -1);
}

TEST(QtDialogsRegistrationTest, MakeDialogsGivesQtOnceRegistered) {
  platform::testing::ScopedEnv env;
  env.Set("KALIVO_UI", "qt");
  RegisterQtDialogs();
  auto d = MakeDialogs();
  EXPECT_NE(dynamic_cast<QtDialogs*>(d.get()), nullptr);
  RegisterGuiDialogs(nullptr);
}

}  // namespace
}  // namespace platform::qt
