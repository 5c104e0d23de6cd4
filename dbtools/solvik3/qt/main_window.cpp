/*
 * Builds a fixed-size Qt dialog whose widgets are placed in twips, converted to pixels by Px, and
 * acts as a passive view of the frmMain model. Every button press, cell click, cell move, Escape
 * and close attempt is forwarded to the model, with grid rows shifted from Qt's 0-based to the
 * model's 1-based numbering. The model calls back through GridChanged, RowChanged, StateChanged,
 * Progress and CloseRequested. Each time, the window reads all text, ticks, icons and enabled
 * states from the model. The window closes only after CloseRequested; any other close attempt
 * becomes the model's end command.
 */
#include "dbtools/solvik3/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "dbtools/solvik3/qt/status_icons.h"

namespace solvik3::qt {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QFont WindowFont() {
  QFont f(QStringLiteral("Verdana"));
  f.setPointSizeF(8.25);
  return f;
}

// Monospace, so the dotted labels of the base info lines up in columns.
QFont BaseInfoFont() {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(8.25);
  f.setBold(true);
  return f;
}

// Converts all four values with Px's rounding; for example, Twips(4680, 0, 315, 240) gives the
// rectangle 312, 0, 21, 16.
QRect Twips(int left, int top, int width, int height) {
  return QRect(FrmMainWindow::Px(left), FrmMainWindow::Px(top), FrmMainWindow::Px(width),
               FrmMainWindow::Px(height));
}

QPushButton* Button(QWidget* parent, const char* text, QRect geometry) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setGeometry(geometry);
  return b;
}

}  // namespace

FrmMainWindow::FrmMainWindow(frmMain& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName(QStringLiteral("frmMain"));
  setFont(WindowFont());
  // Title and close button only: no minimize or maximize, matching the fixed size set next.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // The client area of the original 10605 x 10215 twips dialog frame.
  setFixedSize(Px(10605) - 8, Px(10215) - 26);

  auto* controlContainer = new QFrame(this);
  controlContainer->setObjectName(QStringLiteral("ControlContainer"));
  controlContainer->setGeometry(Twips(180, 120, 10275, 7695));

  // The grid starts empty; its rows come from the model through GridChanged.
  fg_ = new QTableWidget(0, kGridColumns, controlContainer);
  fg_->setObjectName(QStringLiteral("fg"));
  fg_->setGeometry(Twips(135, 135, 10005, 7425));
  QStringList headers;
  for (const char* h : kColumnHeaders) headers << QString::fromUtf8(h);
  fg_->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < kGridColumns; ++c) fg_->setColumnWidth(c, Px(kColumnWidthsTwips[c]));
  // Column 5 exists in the model's column numbering but is never shown, so the visible columns
  // keep indexes 0 to 4.
  fg_->setColumnHidden(5, true);
  fg_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fg_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  fg_->horizontalHeader()->setHighlightSections(false);
  fg_->horizontalHeader()->setFixedHeight(Px(255));
  fg_->verticalHeader()->setVisible(false);
  fg_->verticalHeader()->setDefaultSectionSize(Px(255));
  // Cells are never edited in place; ticks and repairs change only through the model's click
  // handlers.
  fg_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fg_->setSelectionMode(QAbstractItemView::SingleSelection);
  fg_->setSelectionBehavior(QAbstractItemView::SelectItems);
  fg_->setIconSize(QSize(14, 14));
  fg_->setWordWrap(false);
  // The five visible columns fill the grid; only the hidden sixth would need scrolling.
  fg_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without mouse tracking the viewport would get MouseMove only while a button is held, and the
  // hand pointer over repair links would never appear.
  fg_->viewport()->setMouseTracking(true);
  fg_->viewport()->installEventFilter(this);

  // Child of the grid rather than the frame, so its geometry is relative to the grid and it sits
  // in the header row; raise keeps it above the header.
  cmdToggleTests_ = new QToolButton(fg_);
  cmdToggleTests_->setObjectName(QStringLiteral("cmdToggleTests"));
  cmdToggleTests_->setGeometry(Twips(4680, 0, 315, 240));
  cmdToggleTests_->setIcon(QIcon(ToggleButtonPicture(Px(315), Px(240))));
  cmdToggleTests_->setIconSize(QSize(Px(315), Px(240)));
  cmdToggleTests_->setToolTip(
      QString::fromUtf8("Alle Tests an- oder ausschalten, soweit sinnvoll"));
  // NoFocus keeps keyboard focus in the grid when the button is clicked.
  cmdToggleTests_->setFocusPolicy(Qt::NoFocus);
  cmdToggleTests_->raise();

  auto* simpleContainer = new QFrame(this);
  simpleContainer->setObjectName(QStringLiteral("SimpleContainer"));
  simpleContainer->setGeometry(Twips(120, 7920, 5475, 1995));
  cmdRunTest_ = Button(simpleContainer, "&Tests durchführen", Twips(60, 60, 2565, 375));
  cmdShowReport_ = Button(simpleContainer, "&Report anzeigen", Twips(2700, 60, 2565, 375));
  cmdEnde_ = Button(simpleContainer, "&Beenden (ESC)", Twips(60, 540, 2565, 375));
  cmdBuildDB_ = Button(simpleContainer, "Solvik aufbauen", Twips(2700, 540, 2565, 375));
  cmdRunTest_->setObjectName(QStringLiteral("cmdRunTest"));
  cmdShowReport_->setObjectName(QStringLiteral("cmdShowReport"));
  // Started from a read-only medium the report goes to the state folder: the button says where.
  cmdShowReport_->setToolTip(QString::fromUtf8("Der Report steht in ") +
                             QString::fromStdString(model_.ReportPath()));
  cmdEnde_->setObjectName(QStringLiteral("cmdEnde"));
  cmdBuildDB_->setObjectName(QStringLiteral("cmdBuildDB"));
  // As default button, Return in the dialog presses Beenden.
  cmdEnde_->setDefault(true);
  // Stays hidden until StateChanged asks the model whether the build button applies.
  cmdBuildDB_->setVisible(false);

  lblBaseInfo_ = new QLabel(simpleContainer);
  lblBaseInfo_->setObjectName(QStringLiteral("lblBaseInfo"));
  lblBaseInfo_->setGeometry(Twips(120, 1020, 5175, 855));
  lblBaseInfo_->setFont(BaseInfoFont());
  lblBaseInfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lblInfo_ = new QLabel(this);
  lblInfo_->setObjectName(QStringLiteral("lblInfo"));
  lblInfo_->setGeometry(Twips(5820, 7920, 4575, 1935));
  lblInfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblInfo_->setWordWrap(true);
  lblInfo_->setTextFormat(Qt::PlainText);

  connect(cmdRunTest_, &QPushButton::clicked, this, [this] { model_.cmdRunTest_Click(); });
  connect(cmdShowReport_, &QPushButton::clicked, this, [this] { model_.cmdShowReport_Click(); });
  connect(cmdEnde_, &QPushButton::clicked, this, [this] { model_.cmdEnde_Click(); });
  connect(cmdBuildDB_, &QPushButton::clicked, this, [this] { model_.cmdBuildDB_Click(); });
  connect(cmdToggleTests_, &QToolButton::clicked, this, [this] { model_.cmdToggleTests_Click(); });
  // Qt rows are 0-based, the model's are 1-based; columns are passed unchanged.
  connect(fg_, &QTableWidget::cellClicked, this,
          [this](int row, int col) { model_.fg_Click(row + 1, col); });
  connect(fg_, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // Skipped while StateChanged itself moves the current cell, so the model is not told about a
    // change it made; row -1 means no current cell.
    if (!syncing_ && row >= 0) model_.fg_RowColChange(row + 1, col);
  });

  // The view is registered before Start, so the notifications Start sends already reach this
  // window and fill the grid and labels.
  model_.SetView(this);
  model_.Start();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// Unregisters so the model, which outlives the window, does not call a destroyed view, and pops
// any wait cursor still on the application stack.
FrmMainWindow::~FrmMainWindow() {
  model_.SetView(nullptr);
  ApplyBusyCursor(false);
}

void FrmMainWindow::GridChanged() {
  fg_->setRowCount(model_.RowCount());
  RenderAllRows();
}

void FrmMainWindow::RowChanged(int row) {
  // Resizes only when the model's row count differs, then redraws just the one row.
  if (fg_->rowCount() != model_.RowCount()) fg_->setRowCount(model_.RowCount());
  RenderRow(row);
}

void FrmMainWindow::RenderAllRows() {
  for (int r = 1; r <= model_.RowCount(); ++r) RenderRow(r);
}

void FrmMainWindow::RenderRow(int row) {
  // Row numbers are model numbers, 1 to RowCount; anything else is ignored.
  if (row < 1 || row > model_.RowCount()) return;
  const GridRow& m = model_.Row(row);
  const int r = row - 1;
  // Creates missing items on demand, enabled and selectable but not user-checkable, so a tick
  // changes only through the model.
  auto item = [&](int col) {
    QTableWidgetItem* it = fg_->item(r, col);
    if (!it) {
      it = new QTableWidgetItem();
      it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      fg_->setItem(r, col, it);
    }
    return it;
  };
  item(0)->setText(Q(m.test));
  QTableWidgetItem* tick = item(1);
  // Any non-zero tick counts as checked.
  tick->setData(Qt::CheckStateRole, m.tick != 0 ? Qt::Checked : Qt::Unchecked);
  item(2)->setText(Q(m.flags));
  QTableWidgetItem* status = item(3);
  status->setText(Q(m.status));
  const QString key = QString::fromLatin1(PictureKey(m.picture));
  // An empty key means no picture, and the cell gets an empty icon.
  status->setIcon(key.isEmpty() ? QIcon() : QIcon(StatusIcon(key, 14)));
  QTableWidgetItem* repair = item(4);
  repair->setText(Q(m.repair));
  QFont f = fg_->font();
  f.setUnderline(m.repairLink);
  repair->setFont(f);
  // Active repair links are blue and underlined; other repair text uses the palette's Dark brush.
  repair->setForeground(m.repairLink ? QBrush(Qt::blue) : fg_->palette().brush(QPalette::Dark));
}

void FrmMainWindow::StateChanged() {
  setWindowTitle(Q(model_.Caption()));
  cmdBuildDB_->setVisible(model_.BuildButtonVisible());
  lblBaseInfo_->setText(Q(model_.BaseInfo()));
  lblInfo_->setText(Q(model_.Info()));
  // Run stays governed by the model's own RunEnabled; the other commands are disabled while busy.
  const bool busy = model_.Busy();
  cmdRunTest_->setEnabled(model_.RunEnabled());
  cmdShowReport_->setEnabled(!busy);
  cmdBuildDB_->setEnabled(!busy);
  cmdToggleTests_->setEnabled(!busy);
  ApplyBusyCursor(busy);

  // The model's current row is 1-based; the cell is moved only when it exists and differs from the
  // grid's current cell.
  const int wantRow = model_.CurrentRow() - 1;
  const int wantCol = model_.CurrentCol();
  if (wantRow >= 0 && wantRow < fg_->rowCount() &&
      (fg_->currentRow() != wantRow || fg_->currentColumn() != wantCol)) {
    syncing_ = true;
    fg_->setCurrentCell(wantRow, wantCol);
    syncing_ = false;
  }
}

void FrmMainWindow::Progress(int, int, const std::string&) {
  lblInfo_->setText(Q(model_.Info()));
  // repaint paints immediately rather than waiting for the event loop, so progress shows during a
  // long run.
  lblInfo_->repaint();
}

void FrmMainWindow::CloseRequested() {
  closing_ = true;
  // The close is queued, so it happens after the model's current call has returned; closeEvent
  // then accepts because closing_ is set.
  QTimer::singleShot(0, this, [this] { close(); });
}

// Escape does not close the dialog directly; the model decides whether to end.
void FrmMainWindow::reject() { model_.cmdEnde_Click(); }

void FrmMainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // Any close not announced by CloseRequested is refused and handed to the model as the end
  // command.
  event->ignore();
  model_.cmdEnde_Click();
}

bool FrmMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fg_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* me = static_cast<QMouseEvent*>(event);
      const QModelIndex index = fg_->indexAt(me->position().toPoint());
      // Cells report the model's pointer choice; space outside any cell gets the default arrow.
      const MousePointer pointer = index.isValid()
                                       ? model_.fg_MouseMove(index.row() + 1, index.column())
                                       : MousePointer::Default;
      fg_->viewport()->setCursor(pointer == MousePointer::Hand ? Qt::PointingHandCursor
                                                               : Qt::ArrowCursor);
    } else if (event->type() == QEvent::Leave) {
      fg_->viewport()->setCursor(Qt::ArrowCursor);
    }
  }
  // Events are never consumed here, so the grid still handles every mouse move.
  return QDialog::eventFilter(watched, event);
}

// Qt's override cursors stack, so the flag keeps exactly one push matched by one pop, however
// often StateChanged repeats the same busy state.
void FrmMainWindow::ApplyBusyCursor(bool busy) {
  if (busy && !cursorOverridden_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorOverridden_ = true;
  } else if (!busy && cursorOverridden_) {
    QApplication::restoreOverrideCursor();
    cursorOverridden_ = false;
  }
}

int RunWindow(frmMain& model) {
  FrmMainWindow window(model);
  window.show();
  model.Form_Load();
  // If Form_Load already ended the program, the event loop is never entered and 0 is returned.
  if (model.ExitRequested()) return 0;
  return QApplication::exec();
}

}  // namespace solvik3::qt
