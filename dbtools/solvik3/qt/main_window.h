#pragma once
// The Qt view of frmMain: a fixed-size window laid out as the original dialog (positions and
// sizes in twips / 15 = pixels). It renders the model and forwards every event to it; it holds
// no state of its own beyond the widgets.

#include <QDialog>

#include "dbtools/solvik3/main_window.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace solvik3::qt {

class FrmMainWindow : public QDialog, public frmMainView {
  Q_OBJECT

 public:
  // The model must outlive the window. The constructor calls the model's Start; Form_Load is
  // the caller's (so that it runs once the window can show the error box's owner).
  explicit FrmMainWindow(frmMain& model, QWidget* parent = nullptr);
  ~FrmMainWindow() override;

  // frmMainView
  void GridChanged() override;
  void RowChanged(int row) override;
  void StateChanged() override;
  void Progress(int n, int m, const std::string& name) override;
  void CloseRequested() override;

  // For tests: the widgets by their names in the original window.
  QTableWidget* fg() const { return fg_; }
  QPushButton* cmdRunTest() const { return cmdRunTest_; }
  QPushButton* cmdShowReport() const { return cmdShowReport_; }
  QPushButton* cmdEnde() const { return cmdEnde_; }
  QPushButton* cmdBuildDB() const { return cmdBuildDB_; }
  QToolButton* cmdToggleTests() const { return cmdToggleTests_; }
  QLabel* lblBaseInfo() const { return lblBaseInfo_; }
  QLabel* lblInfo() const { return lblInfo_; }

  static int Px(int twips) { return (twips + 7) / 15; }

 protected:
  void reject() override;  // Escape
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RenderRow(int row);
  void RenderAllRows();
  void ApplyBusyCursor(bool busy);

  frmMain& model_;
  QTableWidget* fg_ = nullptr;
  QToolButton* cmdToggleTests_ = nullptr;
  QPushButton* cmdRunTest_ = nullptr;
  QPushButton* cmdShowReport_ = nullptr;
  QPushButton* cmdEnde_ = nullptr;
  QPushButton* cmdBuildDB_ = nullptr;
  QLabel* lblBaseInfo_ = nullptr;
  QLabel* lblInfo_ = nullptr;
  bool syncing_ = false;  // the view itself moves the current cell
  bool cursorOverridden_ = false;
  bool closing_ = false;
};

// Runs the window for `model` in the running QApplication until it is closed: Start, show,
// Form_Load, event loop. Returns the event loop's result.
int RunWindow(frmMain& model);

}  // namespace solvik3::qt
