#pragma once
// The start page in a real window: a Qt widget that hosts the WebEngine browser and lends the
// model its title, icon, size and end. LauncherGui is the toolkit's part of the program start.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "platform/qt/webengine_browser_view.h"
#include "setup/start_page.h"

class QApplication;

namespace setup::qt {

class LumoWindowQt : public QWidget, public LumoWindow {
 public:
  LumoWindowQt();
  platform::qt::WebEngineBrowserView& browser() { return *browser_; }

  void SetTitle(const std::string& title) override;
  void SetIcons() override;
  int PrimaryScreenHeight() override;
  void MoveWindow(int top, int width, int height) override;
  void EndDialog(int result) override;

  bool Ended() const { return ended_; }
  int Result() const { return result_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  platform::qt::WebEngineBrowserView* browser_;  // owned by this widget
  bool ended_ = false;
  int result_ = 0;
};

// The launcher's main icon: drawn, so that no image plugin is needed.
QIcon MainIcon();

class LauncherGui {
 public:
  // `argc` must outlive this object (Qt keeps a reference to it).
  LauncherGui(int& argc, char** argv);
  ~LauncherGui();
  platform::Dialogs& dialogs() { return *dialogs_; }

  // Shows the start page until it closes; false when it refused to run.
  bool RunStartPage(const std::string& launcherFolder, int modeCode,
                    std::function<void(const std::string&)> open);

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<platform::Dialogs> dialogs_;
};

}  // namespace setup::qt
