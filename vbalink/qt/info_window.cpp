/*
 * Implements the information window as a Qt widget. The factory makes sure a widget-capable
 * QApplication exists and then builds QtInfoWindow. QtInfoWindow is a dialog whose labels and
 * progress bar are placed in dialog units, converted to pixels through base units measured from
 * the dialog font. Render copies a state into the widgets and brings the window forward. Close
 * destroys the widget. ProcessEvents runs pending events only when the application is the
 * factory's own.
 */
#include "vbalink/qt/info_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

namespace vbalink {
namespace {

QFont SansSerif() {
  // The style hint lets Qt fall back to any sans-serif family when no font of this name exists.
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont TextFont(const InfoFont& spec, double dpiX) {
  QFont font = SansSerif();
  // A pixel size derived from points and the screen's horizontal DPI is used, so 12 points at 96
  // DPI gives 16 px.
  font.setPixelSize(FontPixelHeight(spec.points, dpiX));
  font.setWeight(static_cast<QFont::Weight>(spec.weight));
  font.setUnderline(spec.underline);
  return font;
}

QRect ToQRect(const DialogRect& r) { return QRect(r.x, r.y, r.width, r.height); }

class QtInfoWindow : public InfoWindowView {
 public:
  QtInfoWindow() : window_(std::make_unique<QWidget>()) {
    // A pop-up with caption and frame, without system menu or close button.
    window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window_->setObjectName(QStringLiteral("INFOANDWAIT_DLG"));
    QFont dialogFont = SansSerif();
    dialogFont.setPointSize(kDialogFontPoints);
    window_->setFont(dialogFont);
    const QFontMetrics metrics(dialogFont);
    // Measures the width of the 52 letters and the line height, which BaseUnitsFromFont turns into
    // the base units for every geometry below.
    const BaseUnits base = BaseUnitsFromFont(
        metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        metrics.height());
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the code assumes 96 DPI and skips centring.
    const double dpiX = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;

    // The labels and the bar are children of window_, so Qt deletes them with it. The raw pointers
    // are valid only while window_ exists.
    mainText_ = new QLabel(window_.get());
    mainText_->setObjectName(QStringLiteral("mainText"));
    progress_ = new QProgressBar(window_.get());
    progress_->setObjectName(QStringLiteral("progress"));
    subText_ = new QLabel(window_.get());
    subText_->setObjectName(QStringLiteral("subText"));
    for (QLabel* label : {mainText_, subText_}) {
      label->setAlignment(Qt::AlignCenter);
      label->setWordWrap(true);
      label->setTextFormat(Qt::PlainText);  // a macro's text is never markup
    }
    mainText_->setFont(TextFont(kMainTextFont, dpiX));
    subText_->setFont(TextFont(kSubTextFont, dpiX));
    // The range 0..100 matches the progress codes the model accepts.
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    mainText_->setGeometry(ToQRect(ToPixels(kMainTextRect, base)));
    progress_->setGeometry(ToQRect(ToPixels(kProgressRect, base)));
    subText_->setGeometry(ToQRect(ToPixels(kSubTextRect, base)));

    const DialogRect size = ToPixels(kWindowSize, base);
    window_->resize(size.width, size.height);
    if (screen != nullptr) {
      const QRect area = screen->geometry();
      // Centres the window on the primary screen's full geometry.
      window_->move(area.x() + (area.width() - size.width) / 2,
                    area.y() + (area.height() - size.height) / 2);
    }
  }

  ~QtInfoWindow() override {
    // A widget cannot outlive the application that runs it; after the caller's application has
    // gone, the window is left to the end of the process.
    if (QCoreApplication::instance() == nullptr) (void)window_.release();
  }

  void Render(const InfoWindowState& state) override {
    window_->setWindowTitle(QString::fromUtf8(state.caption));
    mainText_->setText(QString::fromUtf8(state.mainText));
    subText_->setText(QString::fromUtf8(state.subText));
    progress_->setValue(state.progress);
    if (!window_->isVisible()) window_->show();
    // To the front, but not kept above the caller's other windows.
    window_->raise();
    window_->activateWindow();
    // repaint paints at once instead of waiting for the event loop, so new texts appear even when
    // no events are processed between the macro's calls.
    mainText_->repaint();
    subText_->repaint();
  }

  // Deleting the widget also deletes its labels and its bar.
  void Close() override { window_.reset(); }

 private:
  std::unique_ptr<QWidget> window_;
  QLabel* mainText_ = nullptr;  // children of window_
  QProgressBar* progress_ = nullptr;
  QLabel* subText_ = nullptr;
};

// QApplication keeps references to these for its whole life.
int applicationArgc = 1;
char applicationName[] = "Vbalink";
char* applicationArgv[] = {applicationName, nullptr};

}  // namespace

QtInfoWindowFactory::QtInfoWindowFactory() = default;
QtInfoWindowFactory::~QtInfoWindowFactory() = default;

std::unique_ptr<InfoWindowView> QtInfoWindowFactory::Create() {
  // Creates an application only when the process has none. The factory keeps it, so it lives as
  // long as the factory.
  if (QCoreApplication::instance() == nullptr) {
    ownApplication_ = std::make_unique<QApplication>(applicationArgc, applicationArgv);
  }
  // A QCoreApplication or QGuiApplication cannot host widgets, so no view is made. The model then
  // reports that there is no window.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return std::make_unique<QtInfoWindow>();
}

void QtInfoWindowFactory::ProcessEvents() {
  // A caller's own application runs its own event loop, so only the factory's own application is
  // pumped here.
  if (ownApplication_) QCoreApplication::processEvents();
}

}  // namespace vbalink
