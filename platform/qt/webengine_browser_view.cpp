/*
 * Connects a QWebEngineView to the BrowserView interface. Page queries and changes are built as
 * small scripts that RunScript runs in the application world; it blocks in a local event loop
 * until the answer comes or a minute passes. ElementScript turns those answers into kBrowserOk,
 * kBrowserAbsent or E_FAIL. In the other direction, InstallBridge injects qwebchannel.js plus a
 * click listener for the ids in clickable_, and click() forwards these clicks to the
 * BrowserEvents. Load completion, keys and context-menu requests also go to the events object,
 * which may be null.
 */
#include "platform/qt/webengine_browser_view.h"

#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdlib>

namespace platform::qt {

namespace {

// The channel transport is visible only in the world it is set for, so the channel, the bridge
// script and RunScript must all use this one.
constexpr auto kWorld = QWebEngineScript::ApplicationWorld;

// A text as a JavaScript string literal.
QString JsString(const std::string& text) {
  // Serializes a one-element JSON array and strips the brackets: a"b becomes ["a\"b"] and then
  // "a\"b", with the quotes included.
  QJsonArray wrapper{QString::fromStdString(text)};
  QString json = QString::fromUtf8(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
  return json.mid(1, json.size() - 2);
}

int VirtualKey(const QKeyEvent& key) {
  const int k = key.key();
  if (k == Qt::Key_Backspace) return 8;
  if (k == Qt::Key_Tab) return 9;
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return 13;
  if (k == Qt::Key_Escape) return 27;
  if (k == Qt::Key_Space) return 32;
  // F1..F12 map to the consecutive codes 112..123; digits and letters keep their Qt key value, and
  // any other key gives 0.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
  if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z)) return k;
  return 0;
}

}  // namespace

void PrepareWebEngine() {
  // The final setenv argument 0 leaves a value that is already set in the environment unchanged.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Qt requires this attribute to be set before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineBrowserView::WebEngineBrowserView(QWidget* parent)
    : QObject(parent), view_(new QWebEngineView(parent)), channel_(new QWebChannel(this)) {
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  // kalivoHost is the name the bridge script looks up in channel.objects.
  channel_->registerObject(QStringLiteral("kalivoHost"), this);
  view_->page()->setWebChannel(channel_, kWorld);
  connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
  // Keys and right clicks reach the widget inside the view (its focus proxy), which is created
  // later; watching the application sees them first.
  qApp->installEventFilter(this);
  // Installs the bridge with the still empty id list; SetClickableIds replaces it later.
  InstallBridge();
}

WebEngineBrowserView::~WebEngineBrowserView() { qApp->removeEventFilter(this); }

void WebEngineBrowserView::InstallBridge() {
  QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  channelScript.open(QIODevice::ReadOnly);
  QJsonArray ids;
  // The ids are built into the script text, so every change of clickable_ needs a new script.
  for (const std::string& id : clickable_) ids.append(QString::fromStdString(id));
  const QString ownScript =
      QStringLiteral(
          "(function() {"
          "  var clickable = %1;"
          "  new QWebChannel(qt.webChannelTransport, function(channel) {"
          "    var host = channel.objects.kalivoHost;"
          "    document.addEventListener('click', function(event) {"
          "      for (var node = event.target; node && node !== document; node = node.parentNode) {"
          "        if (node.id && clickable.indexOf(node.id) >= 0) { host.click(node.id); return; }"
          "      }"
          "    }, true);"
          "  });"
          "})();")
          .arg(QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact)));
  QWebEngineScript script;
  script.setName(QStringLiteral("kalivo-bridge"));
  // qwebchannel.js from Qt's resources must come first, because the code after it calls new
  // QWebChannel.
  script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + ownScript);
  // Runs once the DOM of each main-frame document is ready, and not in subframes.
  script.setInjectionPoint(QWebEngineScript::DocumentReady);
  script.setWorldId(kWorld);
  script.setRunsOnSubFrames(false);
  QWebEngineScriptCollection& scripts = view_->page()->scripts();
  // Any earlier kalivo-bridge script is removed first, so each page gets a single click listener.
  for (const QWebEngineScript& old : scripts.find(QStringLiteral("kalivo-bridge")))
    scripts.remove(old);
  scripts.insert(script);
}

void WebEngineBrowserView::SetClickableIds(const std::set<std::string>& ids) {
  clickable_ = ids;
  InstallBridge();
}

void WebEngineBrowserView::SetScrollBarsVisible(bool visible) {
  view_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, visible);
}

void WebEngineBrowserView::ShowHtml(const std::string& html, const std::string& address,
                                    const std::string& baseFolder) {
  builtInAddress_ = address;
  QString base = QString::fromStdString(baseFolder);
  if (!base.endsWith('/')) base += '/';
  // Kept so that OnLoadFinished can recognize the setHtml page, whose url may be this base.
  builtInBase_ = QUrl::fromLocalFile(base).toString();
  view_->setHtml(QString::fromStdString(html), QUrl::fromLocalFile(base));
}

void WebEngineBrowserView::NavigateToFile(const std::string& path) {
  view_->load(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void WebEngineBrowserView::OnLoadFinished(bool ok) {
  // A load cut short by the next navigation (the placeholder page by layout.html) completed no
  // document; reporting it would set up a page that is not there yet.
  if (events_ == nullptr || !ok) return;
  // Three cases: a local file other than the base reports its path; a data url or the base itself
  // reports the ShowHtml address; anything else reports the url as text.
  const QUrl url = view_->page()->url();
  std::string address;
  if (url.isLocalFile() && url.toString() != builtInBase_)
    address = url.toLocalFile().toStdString();
  else if (url.scheme() == QLatin1String("data") || url.toString() == builtInBase_)
    address = builtInAddress_;
  else
    address = url.toString().toStdString();
  events_->DocumentComplete(address);
}

QVariant WebEngineBrowserView::RunScript(const QString& script) {
  struct Answer {
    bool done = false;
    QVariant value;
  };
  // Shared, so the callback can still write to it if it arrives after this call has returned.
  auto answer = std::make_shared<Answer>();
  QEventLoop loop;
  // The QPointer becomes null when the loop is destroyed, so a late callback does not call quit on
  // an object that is gone.
  QPointer<QEventLoop> waiting(&loop);
  view_->page()->runJavaScript(script, kWorld, [answer, waiting](const QVariant& value) {
    answer->done = true;
    answer->value = value;
    if (waiting) waiting->quit();
  });
  // The callback may already have run, and then no loop is started.
  if (!answer->done) {
    // A page that never answers (renderer gone) must not hang the window for ever.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Keyboard and mouse input stays queued while waiting; other events, such as the script's
    // answer, are still processed.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // After a timeout done is still false, so the result is an invalid QVariant.
  return answer->done ? answer->value : QVariant();
}

std::string WebEngineBrowserView::DocumentTitle() {
  QVariant title = RunScript(QStringLiteral("document.title"));
  return title.toString().toStdString();
}

// Runs `body` with `e` bound to the element of that id. The script answers 1 for an absent
// element, otherwise [0, value].
long WebEngineBrowserView::ElementScript(const std::string& id, const QString& body,
                                         QVariant* value) {
  QVariant result = RunScript(
      QStringLiteral("(function(){ var e = document.getElementById(%1); if (!e) return 1; %2 })()")
          .arg(JsString(id), body));
  // An invalid result means the script failed or timed out.
  if (!result.isValid()) return platform::E_FAIL;
  if (result.typeId() != QMetaType::QVariantList) {
    // A plain 1 means the element is absent; any other answer that is not a list is a failure.
    return result.toInt() == 1 ? kBrowserAbsent : platform::E_FAIL;
  }
  QVariantList list = result.toList();
  // Only getters return a second entry; for setters value is left unchanged.
  if (value != nullptr && list.size() > 1) *value = list[1];
  return kBrowserOk;
}

long WebEngineBrowserView::FindElement(const std::string& id) {
  return ElementScript(id, QStringLiteral("return [0];"));
}

long WebEngineBrowserView::SetElementClass(const std::string& id, const std::string& className) {
  return ElementScript(id,
                       QStringLiteral("e.className = %1; return [0];").arg(JsString(className)));
}

long WebEngineBrowserView::SetElementText(const std::string& id, const std::string& text) {
  return ElementScript(id, QStringLiteral("e.innerText = %1; return [0];").arg(JsString(text)));
}

long WebEngineBrowserView::GetElementText(const std::string& id, std::string& text) {
  QVariant value;
  long rc = ElementScript(id, QStringLiteral("return [0, e.innerText];"), &value);
  if (rc == kBrowserOk) text = value.toString().toStdString();
  return rc;
}

long WebEngineBrowserView::GetElementClass(const std::string& id, std::string& className) {
  QVariant value;
  long rc = ElementScript(id, QStringLiteral("return [0, e.className];"), &value);
  if (rc == kBrowserOk) className = value.toString().toStdString();
  return rc;
}

long WebEngineBrowserView::FirstStyleRuleSize(const std::string& address,
                                              std::optional<std::string>& width,
                                              std::optional<std::string>& height) {
  width.reset();
  height.reset();
  const QUrl sheet = view_->page()->url().resolved(QUrl(QString::fromStdString(address)));
  if (!sheet.isLocalFile()) return platform::E_FAIL;
  QFile file(sheet.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) return platform::E_FAIL;
  const std::string css = QString::fromUtf8(file.readAll()).toStdString();
  // The browser's own style parser reads the sheet; @import is not allowed in a constructed
  // sheet and fails like a first rule without a style.
  QVariant result = RunScript(
      QStringLiteral("(function(){ try { var s = new CSSStyleSheet(); s.replaceSync(%1);"
                     " var r = s.cssRules[0]; if (!r || !r.style) return null;"
                     " return [r.style.width, r.style.height]; } catch (x) { return null; } })()")
          .arg(JsString(css)));
  // A null from the script, given for no rule, no style or a parse error, is not a list and fails.
  if (result.typeId() != QMetaType::QVariantList) return platform::E_FAIL;
  QVariantList values = result.toList();
  if (values.size() != 2) return platform::E_FAIL;
  // An empty string means the rule does not set the property, so that optional stays empty.
  if (!values[0].toString().isEmpty()) width = values[0].toString().toStdString();
  if (!values[1].toString().isEmpty()) height = values[1].toString().toStdString();
  return kBrowserOk;
}

void WebEngineBrowserView::click(const QString& elementId) {
  // The channel delivers inside the browser's message dispatch, where a page operation of the
  // handler could never get its answer; the click is handled from the event loop instead.
  QTimer::singleShot(0, this, [this, id = elementId.toStdString()] {
    // The id is copied into the deferred call, and clickable_ is checked again when that call
    // runs, so an id dropped in between is ignored.
    if (events_ != nullptr && clickable_.count(id) != 0) events_->ElementClicked(id);
  });
}

bool WebEngineBrowserView::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only the view and widgets inside it are handled; events for every other object in the
  // application pass on untouched.
  if (widget == nullptr || (widget != view_ && !view_->isAncestorOf(widget))) return false;
  if (event->type() == QEvent::KeyPress && events_ != nullptr) {
    // When the host returns true the key is consumed; without events_ keys go on to the browser.
    return events_->KeyDown(VirtualKey(*static_cast<QKeyEvent*>(event)));
  }
  if (event->type() == QEvent::ContextMenu) {
    // Without an events object the menu is swallowed; otherwise the host decides.
    return events_ == nullptr || events_->ContextMenuRequested();
  }
  return false;
}

}  // namespace platform::qt
