/*
 * Wraps a web engine view and its page behind the WebPage interface, and connects scripts in the
 * page to handlers on the application side. A script call arrives over the web channel at the
 * bridge object, which emits handlerCalled on the page; the answer goes back through reply with
 * the same token and id. Navigations and permission requests are decided by policy code before the
 * engine goes ahead. The view owns everything here, and the order in which its children are added
 * fixes the order of their destruction.
 */
#include "webengine/qt_web_page.h"

#include "core/debug_log.h"
#include "core/resource_text.h"
#include "renderer/web_view_node.h"
#include "renderer/web_view_policy.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <stdexcept>
#include <string>

namespace korvane::webengine {

namespace {

// The channel publishes the bridge under this name, so a script has to look it up by the same one.
constexpr char kBridgeObjectName[] = "korvanePageHandlers";
constexpr char kPageApiResource[] = ":/renderer/web_view_page_api.js";
constexpr char kBridgeResource[] = ":/renderer/web_view_bridge.js";
constexpr char kWebChannelResource[] = ":/qtwebchannel/qwebchannel.js";

// The world of the view's own bridge script: page scripts never run in it.
constexpr quint32 kBridgeWorld = QWebEngineScript::ApplicationWorld;

QString webChannelScript() {
  QFile file(QString::fromLatin1(kWebChannelResource));
  // Throwing stops the construction of the page, which would otherwise come up with a bridge
  // script lacking its channel library.
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string(kResourceMissing) + kWebChannelResource);
  return QString::fromUtf8(file.readAll());
}

QWebEngineScript topDocumentScript(const QString& name, const QString& source, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  // Runs before the document's own scripts, so what it defines is there when they start.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  // Only the top document gets the script; frames inside it do not.
  script.setRunsOnSubFrames(false);
  return script;
}

WebResource resourceOf(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaVideoCapture: return WebResource::camera;
    case QWebEnginePage::MediaAudioCapture: return WebResource::microphone;
    case QWebEnginePage::MediaAudioVideoCapture: return WebResource::cameraAndMicrophone;
    // Features without a case of their own still reach the grants callback, as other.
    default: return WebResource::other;
  }
}

}  // namespace

// Navigations go through shouldAllowWebNavigation, except the view's own load of its inline HTML,
// which Chromium makes as a data address.
class PolicyPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  // Set by loadHtml, and cleared by the first matching navigation or by loadUrl.
  bool inlineLoadPending = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // The exception is used up once: after this a data address has to pass the policy like any
    // other, until the next loadHtml.
    if (inlineLoadPending && isMainFrame && url.scheme() == QLatin1String("data")) {
      inlineLoadPending = false;
      return true;
    }
    if (shouldAllowWebNavigation(url)) return true;
    // Logs the scheme alone, which keeps the rest of the address out of the log.
    logDebug(QStringLiteral("%1 NAVIGATION CANCELLED scheme=%2").arg(kWebViewLogTag, url.scheme()));
    return false;
  }
};

// The object the bridge script reaches through the web channel.
class PageHandlerBridge : public QObject {
  Q_OBJECT
 public:
  explicit PageHandlerBridge(QtWebPage* page) : QObject(page), page_(page) {}

 public slots:
  // Has to be a public slot, as the web channel offers only public methods to scripts. It only
  // passes the call on; the answer comes later through replied.
  void call(const QString& token, int id, const QString& href, bool topFrame, const QString& argumentsJson) {
    emit page_->handlerCalled(token, id, href, topFrame, argumentsJson);
  }

 signals:
  void replied(const QString& token, int id, const QString& reply);

 private:
  QtWebPage* page_;
};

QtWebPage::QtWebPage(QWebEngineProfile* profile, QWidget* parent,
                     std::function<bool(const QUrl&, WebResource)> grants)
    : WebPage(nullptr) {
  view_ = new QWebEngineView(parent);
  // Becomes a child of the view before this object does, so the view deletes the page first.
  page_ = new PolicyPage(profile, view_);
  view_->setPage(page_);
  auto* channel = new QWebChannel(page_);
  bridge_ = new PageHandlerBridge(this);
  channel->registerObject(QString::fromLatin1(kBridgeObjectName), bridge_);
  // The channel's transport exists only in the bridge's world, so scripts in the main world cannot
  // open the channel directly.
  page_->setWebChannel(channel, kBridgeWorld);
  page_->scripts().insert(topDocumentScript(QStringLiteral("korvane-page-api"), resourceText(kPageApiResource),
                                            QWebEngineScript::MainWorld));
  // Library and bridge are joined into one source, so the library has run before the bridge code
  // starts. The line break keeps the end of one from running into the start of the other.
  page_->scripts().insert(topDocumentScript(QStringLiteral("korvane-bridge"),
                                            webChannelScript() + "\n" + resourceText(kBridgeResource), kBridgeWorld));
  QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, this,
                   [this, grants = std::move(grants)](const QUrl& origin, QWebEnginePage::Feature feature) {
                     // An empty grants callback means refusal.
                     const bool grant = grants && grants(origin, resourceOf(feature));
                     logDebug(QStringLiteral("%1 PERMISSION %2 feature=%3")
                                  .arg(kWebViewLogTag, grant ? QStringLiteral("GRANTED") : QStringLiteral("DENIED"))
                                  .arg(int(feature)));
                     page_->setFeaturePermission(origin, feature,
                                                 grant ? QWebEnginePage::PermissionGrantedByUser
                                                       : QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, this,
                   [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                     // A normal exit of the render process is not reported; crashes, kills and
                     // abnormal exits are.
                     if (status == QWebEnginePage::NormalTerminationStatus) return;
                     emit pageProcessEnded(int(status), exitCode);
                   });
  QObject::connect(page_, &QWebEnginePage::loadFinished, this, &WebPage::loadFinished);
  // This goes with the view, after its page: the bridge the page's channel talks to outlives the page.
  setParent(view_);
}

QWidget* QtWebPage::view() const { return view_; }

// The engine's inner widget receives the input and is set as the view's focus proxy; while there
// is none, the view itself is returned.
QWidget* QtWebPage::input() const { return view_->focusProxy() ? view_->focusProxy() : view_; }

void QtWebPage::loadHtml(const QString& html, const QUrl& baseUrl) {
  // Must be set before setHtml, whose data navigation would otherwise be put to the policy.
  page_->inlineLoadPending = true;
  page_->setHtml(html, baseUrl);
}

void QtWebPage::loadUrl(const QUrl& url) {
  // Withdraws an exception left by an earlier loadHtml, so that it cannot apply to this load.
  page_->inlineLoadPending = false;
  page_->load(url);
}

QUrl QtWebPage::url() const { return page_->url(); }

void QtWebPage::runJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
  // Runs in the main world, so the script sees the page's own globals. The result arrives
  // asynchronously, and done may be empty when the caller does not need it.
  page_->runJavaScript(script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant& value) {
    if (done) done(value);
  });
}

void QtWebPage::reply(const QString& token, int id, const QString& replyJson) {
  emit bridge_->replied(token, id, replyJson);
}

}  // namespace korvane::webengine

#include "qt_web_page.moc"
