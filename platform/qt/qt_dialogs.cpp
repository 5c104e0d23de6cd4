/*
 * Implements the Dialogs interface with Qt widgets. Each call builds a modal dialog on the stack,
 * runs it with exec() and maps the clicked control back to a result value. All texts pass through
 * FromUtf8, and an empty caption falls back to ApplicationTitle(). Message boxes take their icon
 * from the style bits, and their buttons and default button from MsgBoxButtons and DefaultButton;
 * the labels come from one table. RegisterQtDialogs hands MakeQtDialogs to RegisterGuiDialogs.
 */
#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform::qt {

namespace {

// The size is passed explicitly, so the whole string is converted, embedded NULs included, and
// CRLF line ends become single breaks: "a\r\nb" becomes "a\nb".
QString FromUtf8(const std::string& s) {
  QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QString Caption(const std::string& caption) {
  return FromUtf8(caption.empty() ? ApplicationTitle() : caption);
}

struct ButtonInfo {
  MsgBoxResult result;
  QMessageBox::StandardButton standard;
  const char* text;
};

// Maps a result to its Qt standard button and German label, with & marking the keyboard mnemonic;
// a result not in the table gets the OK entry. Cancel and Abort both show Abbrechen.
const ButtonInfo& InfoOf(MsgBoxResult r) {
  static const ButtonInfo kButtons[] = {
      {mrOK, QMessageBox::Ok, "OK"},
      {mrCancel, QMessageBox::Cancel, "Abbrechen"},
      {mrAbort, QMessageBox::Abort, "Abbrechen"},
      {mrRetry, QMessageBox::Retry, "&Wiederholen"},
      {mrIgnore, QMessageBox::Ignore, "&Ignorieren"},
      {mrYes, QMessageBox::Yes, "&Ja"},
      {mrNo, QMessageBox::No, "&Nein"},
  };
  for (const ButtonInfo& b : kButtons)
    if (b.result == r) return b;
  return kButtons[0];
}

QMessageBox::Icon IconOf(int style) {
  // Only the bits of the 0xF0 mask choose the icon, so the other bits of style do not affect it; a
  // value not listed gives no icon.
  switch (style & 0xF0) {
    case mbCritical: return QMessageBox::Critical;
    case mbQuestion: return QMessageBox::Question;
    case mbExclamation: return QMessageBox::Warning;
    case mbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

QtDialogs::QtDialogs() {
  // argc_ and argv_ are members because QApplication keeps referring to them after construction;
  // they are declared before ownApp_ and so outlive it.
  if (QApplication::instance() == nullptr) ownApp_ = std::make_unique<QApplication>(argc_, argv_);
}

QtDialogs::~QtDialogs() = default;

MsgBoxResult QtDialogs::MsgBox(const std::string& text, int style, const std::string& caption) {
  return MsgBoxWithButton(text, style, {}, caption);
}

MsgBoxResult QtDialogs::MsgBoxWithButton(const std::string& text, int style,
                                         const std::string& extraButton,
                                         const std::string& caption) {
  QMessageBox box;
  box.setWindowTitle(Caption(caption));
  box.setText(FromUtf8(text));
  box.setIcon(IconOf(style));
  const std::vector<MsgBoxResult> results = MsgBoxButtons(style);
  std::vector<QPushButton*> buttons;
  // buttons is kept parallel to results, so index i maps a clicked button back to its result.
  for (MsgBoxResult r : results) {
    const ButtonInfo& info = InfoOf(r);
    QPushButton* b = box.addButton(info.standard);
    b->setText(QString::fromUtf8(info.text));
    buttons.push_back(b);
  }
  const MsgBoxResult defaultResult = DefaultButton(style);
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] == defaultResult) box.setDefaultButton(buttons[i]);
    // Cancel or Abort becomes the escape button, and so does the single button of a one-button
    // box; for Yes/No neither applies and Qt's own choice stays.
    if (results[i] == mrCancel || results.size() == 1 || results[i] == mrAbort)
      box.setEscapeButton(buttons[i]);
  }
  QPushButton* extra = nullptr;
  if (!extraButton.empty()) extra = box.addButton(FromUtf8(extraButton), QMessageBox::ActionRole);
  box.exec();
  // The extra button is checked first, then each standard button, by pointer.
  if (extra != nullptr && box.clickedButton() == extra) return mrExtraButton;
  for (size_t i = 0; i < results.size(); ++i)
    if (box.clickedButton() == buttons[i]) return results[i];
  // When no button of ours was clicked, a one-button box answers OK, a box led by Abort answers
  // Abort, and any other box answers Cancel.
  return results.size() == 1 ? mrOK : results.front() == mrAbort ? mrAbort : mrCancel;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText) {
  QInputDialog dialog;
  dialog.setWindowTitle(Caption(title));
  dialog.setLabelText(FromUtf8(prompt));
  dialog.setTextValue(FromUtf8(defaultText));
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
  // Anything but Accepted, such as Cancel, Escape or closing the window, means no answer.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

int QtDialogs::Choose(const std::string& title, const std::string& question,
                      const std::vector<std::string>& options) {
  // Children on the stack are destroyed before the dialog and leave it cleanly.
  QDialog dialog;
  dialog.setWindowTitle(Caption(title));
  QVBoxLayout layout(&dialog);
  QLabel label(FromUtf8(question));
  label.setWordWrap(true);
  layout.addWidget(&label);
  QListWidget list;
  list.setObjectName(QStringLiteral("options"));
  for (const std::string& option : options) list.addItem(FromUtf8(option));
  // The first option starts selected, so OK works at once; with no options OK stays disabled.
  if (!options.empty()) list.setCurrentRow(0);
  layout.addWidget(&list);
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton* ok = buttons.button(QDialogButtonBox::Ok);
  ok->setText(QStringLiteral("OK"));
  ok->setEnabled(!options.empty());
  buttons.button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  layout.addWidget(&buttons);
  QObject::connect(&buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(&buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(&list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // Clearing the selection (row -1) disables OK again.
  QObject::connect(&list, &QListWidget::currentRowChanged, &dialog,
                   [ok](int row) { ok->setEnabled(row >= 0); });
  // Returns the 1-based row, so the third option gives 3; a cancel or no selection gives -1.
  if (dialog.exec() != QDialog::Accepted || list.currentRow() < 0) return -1;
  return list.currentRow() + 1;
}

std::unique_ptr<Dialogs> MakeQtDialogs() { return std::make_unique<QtDialogs>(); }

void RegisterQtDialogs() { RegisterGuiDialogs(&MakeQtDialogs); }

}  // namespace platform::qt
