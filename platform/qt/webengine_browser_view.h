#pragma once
// The hosted browser for the real window: Qt WebEngine (Chromium). Page operations run as
// scripts in an isolated world (the page's own scripts cannot see or change them) and wait for
// their answer in a local event loop, so that the program sees the same synchronous calls as
// with the headless view. Clicks reach the program through a web channel; F5, Backspace and the
// context menu are offered to the host before the browser sees them.
//
// Thread rules: the Qt GUI thread only. Events arrive from the Qt event loop, also while a page
// operation waits for its answer.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

#include "platform/browser_view.h"

class QWebEngineView;
class QWidget;
class QWebChannel;

namespace platform::qt {

// Chromium refuses to start its sandbox as root; the launcher runs as root by design. Call
// before the QApplication is created.
void PrepareWebEngine();

class WebEngineBrowserView : public QObject, public BrowserView {
  Q_OBJECT

 public:
  explicit WebEngineBrowserView(QWidget* parent);
  ~WebEngineBrowserView() override;

  // The widget that shows the page; owned by the parent given to the constructor.
  QWebEngineView* widget() const { return view_; }

  void SetEvents(BrowserEvents* events) override { events_ = events; }
  void SetClickableIds(const std::set<std::string>& ids) override;
  void SetScrollBarsVisible(bool visible) override;
  void ShowHtml(const std::string& html, const std::string& address,
                const std::string& baseFolder) override;
  void NavigateToFile(const std::string& path) override;
  std::string DocumentTitle() override;
  long FindElement(const std::string& id) override;
  long SetElementClass(const std::string& id, const std::string& className) override;
  long SetElementText(const std::string& id, const std::string& text) override;
  long GetElementText(const std::string& id, std::string& text) override;
  long GetElementClass(const std::string& id, std::string& className) override;
  long FirstStyleRuleSize(const std::string& address, std::optional<std::string>& width,
                          std::optional<std::string>& height) override;

  // Runs a script in the isolated world and waits for its result (an invalid QVariant when it
  // failed or the page went away). For the program's own use and for tests.
  QVariant RunScript(const QString& script);

  // Called by the page's bridge script.
  Q_INVOKABLE void click(const QString& elementId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnLoadFinished(bool ok);
  void InstallBridge();
  long ElementScript(const std::string& id, const QString& body, QVariant* value = nullptr);

  QWebEngineView* view_;
  QWebChannel* channel_;
  BrowserEvents* events_ = nullptr;
  std::set<std::string> clickable_;
  std::string builtInAddress_;  // address reported for the ShowHtml content
  QString builtInBase_;
};

}  // namespace platform::qt
