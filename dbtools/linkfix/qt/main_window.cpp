/*
 * A fixed-size Qt dialog that shows a frmMain model and passes the user's actions to it. The
 * constructor builds the controls from twip positions converted by Px, connects text edits and
 * button clicks to the model, and only then registers itself as the model's view. The destructor
 * unregisters it. The model drives the window through StateChanged, which copies the hint and the
 * address, and through CloseRequested. The close button and Escape are both sent to the model's
 * cancel, and the window only really closes after CloseRequested has set closing_.
 */
#include "dbtools/linkfix/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace linkfix::qt {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFont PointFont(const char* family) {
  QFont f(QString::fromLatin1(family));
  f.setPointSizeF(8.25);
  return f;
}

// Px rounds with (twips + 7) / 15, so 9495 twips become 633 pixels.
QRect Place(const ControlPlace& p) {
  return QRect(FrmMainWindow::Px(p.left), FrmMainWindow::Px(p.top), FrmMainWindow::Px(p.width),
               FrmMainWindow::Px(p.height));
}

}  // namespace

FrmMainWindow::FrmMainWindow(frmMain& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(PointFont("Verdana"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Px(kFormSize.width), Px(kFormSize.height));

  fraURL_ = new QFrame(this);
  fraURL_->setObjectName(QStringLiteral("fraURL"));
  fraURL_->setFrameStyle(QFrame::Box | QFrame::Sunken);
  fraURL_->setGeometry(Place(kFraURL));

  lblHint_ = new QLabel(fraURL_);
  lblHint_->setObjectName(QStringLiteral("lblHint"));
  lblHint_->setGeometry(Place(kLblHint));
  lblHint_->setTextFormat(Qt::PlainText);
  lblHint_->setWordWrap(true);
  lblHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The hint is drawn in the palette's Highlight colour rather than the normal text colour.
  QPalette hintPalette = lblHint_->palette();
  hintPalette.setColor(QPalette::WindowText, hintPalette.color(QPalette::Highlight));
  lblHint_->setPalette(hintPalette);

  lblHeader_ = new QLabel(QString::fromUtf8(kHeaderText), fraURL_);
  lblHeader_->setObjectName(QStringLiteral("lblHeader"));
  lblHeader_->setGeometry(Place(kLblHeader));
  lblHeader_->setFont(PointFont("Tahoma"));

  txtBaseURL_ = new QLineEdit(fraURL_);
  txtBaseURL_->setObjectName(QStringLiteral("txtBaseURL"));
  txtBaseURL_->setGeometry(Place(kTxtBaseURL));
  // The buddy makes a mnemonic in the header text move focus to the address field.
  lblHeader_->setBuddy(txtBaseURL_);

  cmdOk_ = new QPushButton(QString::fromUtf8(kOkText), this);
  cmdOk_->setObjectName(QStringLiteral("cmdOk"));
  cmdOk_->setGeometry(Place(kCmdOk));
  // OK is the default button, so Enter in the address field clicks it; turning off autoDefault
  // keeps Cancel from becoming the default when it has focus.
  cmdOk_->setDefault(true);
  cmdCancel_ = new QPushButton(QString::fromUtf8(kCancelText), this);
  cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel_->setGeometry(Place(kCmdCancel));
  cmdCancel_->setAutoDefault(false);

  // textEdited fires only for user edits, not for setText, so StateChanged writing the field does
  // not echo back into the model.
  connect(txtBaseURL_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.SetBaseUrlText(text.toStdString()); });
  connect(cmdOk_, &QPushButton::clicked, this, [this] { model_.cmdOk_Click(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { model_.cmdCancel_Click(); });

  // Registration comes after every control exists, because the model may call StateChanged at
  // once.
  model_.SetView(this);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

FrmMainWindow::~FrmMainWindow() { model_.SetView(nullptr); }

void FrmMainWindow::StateChanged() {
  QString hint = Q(model_.Hint());
  // The model's CRLF line breaks become LF, so the label holds no '\r'.
  hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lblHint_->setText(hint);
  const QString text = Q(model_.BaseUrlText());
  // The text is only replaced when it differs, so the cursor and selection are not reset while the
  // user is typing.
  if (txtBaseURL_->text() != text) txtBaseURL_->setText(text);
}

void FrmMainWindow::CloseRequested() {
  // The close is queued with a zero timeout, so it runs after the model's current call has
  // returned; closing_ lets closeEvent accept that close.
  closing_ = true;
  QTimer::singleShot(0, this, [this] { close(); });
}

// Escape does not close directly; the model decides through its cancel handler.
void FrmMainWindow::reject() { model_.cmdCancel_Click(); }

void FrmMainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // A user close is refused here. If the model agrees to close, it calls CloseRequested, which
  // closes the window again with closing_ set.
  event->ignore();
  model_.cmdCancel_Click();
}

void RunWindow(frmMain& model) {
  FrmMainWindow window(model);
  window.show();
  // Form_Load runs after show. If it already closed the model, the event loop is skipped;
  // otherwise exec runs until the application quits, by default when its last window closes.
  model.Form_Load();
  if (model.Closed()) return;
  QApplication::exec();
}

}  // namespace linkfix::qt
