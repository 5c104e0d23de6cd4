#pragma once
// The Qt view of the Linkfix window: a fixed-size dialog laid out as the original (twips / 15 =
// pixels), centred on the screen. It renders the model and forwards every event to it.

#include <QDialog>

#include "dbtools/linkfix/main_window.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace linkfix::qt {

class FrmMainWindow : public QDialog, public frmMainView {
  Q_OBJECT

 public:
  // The model must outlive the window. Form_Load is the caller's.
  explicit FrmMainWindow(frmMain& model, QWidget* parent = nullptr);
  ~FrmMainWindow() override;

  // frmMainView
  void StateChanged() override;
  void CloseRequested() override;

  // For tests: the controls by their names in the original window.
  QFrame* fraURL() const { return fraURL_; }
  QLabel* lblHint() const { return lblHint_; }
  QLabel* lblHeader() const { return lblHeader_; }
  QLineEdit* txtBaseURL() const { return txtBaseURL_; }
  QPushButton* cmdOk() const { return cmdOk_; }
  QPushButton* cmdCancel() const { return cmdCancel_; }

  static int Px(int twips) { return (twips + 7) / 15; }

 protected:
  void reject() override;  // Escape
  void closeEvent(QCloseEvent* event) override;

 private:
  frmMain& model_;
  QFrame* fraURL_ = nullptr;
  QLabel* lblHint_ = nullptr;
  QLabel* lblHeader_ = nullptr;
  QLineEdit* txtBaseURL_ = nullptr;
  QPushButton* cmdOk_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
  bool closing_ = false;
};

// Shows the window for `model` in the running QApplication, runs Form_Load and the event loop
// until the window is closed.
void RunWindow(frmMain& model);

}  // namespace linkfix::qt
