/*
 * Hosts the start page in a real Qt window. LumoWindowQt is a widget whose WebEngine view always
 * fills it, and it carries out the LumoWindow calls of CLumoDlg: title, icon, screen height,
 * placement and end. LauncherGui creates the QApplication and the dialogs once. RunStartPage
 * builds a fresh window and CLumoDlg on every call, runs OnInitDialog, and then runs the event
 * loop until EndDialog leaves it.
 */
#include "setup/qt/start_page_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QWebEngineView>

#include "platform/file_system.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/system_power.h"
#include "platform/system_probe.h"

namespace setup::qt {

namespace {
// The dialog template's 400 x 270 dialog units at the usual 8-point font.
constexpr int kInitialWidth = 600;
constexpr int kInitialHeight = 440;
}  // namespace

// Draws the icon at four sizes: a rounded square with a corner radius of one fifth of its side and
// a bold white "K" two thirds as high. At 16 px that gives a radius of 3.2 and a 10 px letter, the
// size using integer division.
QIcon MainIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x20, 0xA4, 0xAE));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(size * 2 / 3);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

LumoWindowQt::LumoWindowQt() : browser_(new platform::qt::WebEngineBrowserView(this)) {
  setWindowTitle(QStringLiteral("Setup"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(kInitialWidth, kInitialHeight);
  // With no layout in place, the view is placed by hand here and again in every resizeEvent.
  browser_->widget()->setGeometry(rect());
}

void LumoWindowQt::resizeEvent(QResizeEvent*) { browser_->widget()->setGeometry(rect()); }

void LumoWindowQt::SetTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

void LumoWindowQt::SetIcons() { setWindowIcon(MainIcon()); }

int LumoWindowQt::PrimaryScreenHeight() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

void LumoWindowQt::MoveWindow(int top, int width, int height) {
  // The model picks only top, width and height; the window keeps its current x and becomes
  // visible.
  setGeometry(geometry().x(), top, width, height);
  show();
}

// Only the first result counts, and later calls, such as a close after the model already ended,
// change nothing. Leaving the loop with exit(0) returns control to RunStartPage; the result stays
// in result_ and is not the loop's code.
void LumoWindowQt::EndDialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  hide();
  QCoreApplication::exit(0);
}

void LumoWindowQt::closeEvent(QCloseEvent* event) {
  // The window's close button is the dialog's Cancel.
  EndDialog(kResultCancel);
  event->accept();
}

LauncherGui::LauncherGui(int& argc, char** argv) {
  // This preparation is done before the QApplication is created.
  platform::qt::PrepareWebEngine();
  app_ = std::make_unique<QApplication>(argc, argv);
  // Closing or hiding the window must not quit the application; the loop ends only through
  // EndDialog.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::qt::RegisterQtDialogs();
  dialogs_ = platform::MakeDialogs();
}

LauncherGui::~LauncherGui() = default;

bool LauncherGui::RunStartPage(const std::string& launcherFolder, int modeCode,
                               std::function<void(const std::string&)> open) {
  LumoWindowQt window;
  LumoServices services{*dialogs_,
                        window.browser(),
                        window,
                        platform::SystemProbe::Default(),
                        platform::SystemPower::Default(),
                        std::move(open),
                        [](const std::string& folder) {
                          platform::FileSystem::Default().SetCurrentFolder(folder);
                        }};
  CLumoDlg dlg(std::move(services), launcherFolder, modeCode);
  // A refusal or an early end during set-up returns without ever showing the window.
  if (!dlg.OnInitDialog()) return !dlg.Refused();
  window.show();
  // When the dialog already ended, exit ran while no loop was running and would not stop a later
  // exec, which would then block.
  if (!window.Ended()) app_->exec();
  return !dlg.Refused();
}

}  // namespace setup::qt
