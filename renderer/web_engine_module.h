#pragma once
// The embedded browser lives in a module of its own (libkorvane_webengine.so), opened with the first
// web view: the program starts without the browser's libraries, which are large and mapped for
// nothing until a plugin shows a page. The renderer talks to the module through these interfaces
// alone; the module implements them with Qt WebEngine.

#include <QObject>
#include <QString>

#include <functional>

class QUrl;
class QVariant;
class QWidget;

namespace korvane {

enum class WebResource;

// The variable that names the module's file, in place of the one beside the program's library.
inline constexpr char kWebEngineModuleVariable[] = "KORVANE_WEB_ENGINE_MODULE";
// The module's file name, beside the program's library in the build tree and after install.
inline constexpr char kWebEngineModuleFile[] = "libkorvane_webengine.so";
// The module's entry: `extern "C" korvane::WebEngine* korvaneWebEngine()`.
inline constexpr char kWebEngineModuleEntry[] = "korvaneWebEngine";
// The HTTP cache of the browser's shared profile, in memory only.
inline constexpr int kWebViewHttpCacheBytes = 8 * 1024 * 1024;
// What a web view node shows when the module cannot be opened; the rest of the program goes on.
inline constexpr char kWebEngineMissing[] =
    "This web page cannot be shown: the embedded browser could not be loaded.";

// One web view's page: the widget that shows it, the page, and the page's bridge to the node's
// handlers (window.korvane.callHandler in page script).
class WebPage : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The widget that shows the page.
  virtual QWidget* view() const = 0;
  // The widget of the view that takes the page's keys.
  virtual QWidget* input() const = 0;
  // Loads inline HTML; the navigation to its data address is the only one the policy does not judge.
  virtual void loadHtml(const QString& html, const QUrl& baseUrl) = 0;
  virtual void loadUrl(const QUrl& url) = 0;
  virtual QUrl url() const = 0;
  // Runs `script` in the page's own world; `done` gets its value on the UI thread.
  virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
  // Hands a handler reply (JSON text) to the document that made call `id`.
  virtual void reply(const QString& token, int id, const QString& replyJson) = 0;

 signals:
  void loadFinished(bool ok);
  // The page's process ended abnormally.
  void pageProcessEnded(int status, int exitCode);
  // Page script called a handler through the bridge.
  void handlerCalled(const QString& token, int id, const QString& href, bool topFrame, const QString& argumentsJson);
};

// The browser: one shared off-the-record profile, held by the views that use it, and their pages.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // The shared profile, made on first use; each holder releases it once, and it goes with the last.
  virtual void acquireProfile() = 0;
  virtual void releaseProfile() = 0;
  virtual bool profileAlive() const = 0;
  // A page of the shared profile, its view a child of `parent`; `grants` answers each device
  // permission a page asks for.
  virtual WebPage* createPage(QWidget* parent, std::function<bool(const QUrl&, WebResource)> grants) = 0;
  // Gives `window` a hidden OpenGL widget, so that its native window is made for OpenGL drawing.
  virtual void addOpenGLAnchor(QWidget* window) = 0;
};

// The browser module, opened on the first call; nothing when it cannot be opened (then
// webEngineLoadError() says why, once logged).
WebEngine* webEngine();
QString webEngineLoadError();
// Maps the module and the browser's libraries into the process without starting anything, so that a
// thread other than the UI thread can take the slow part (tens of milliseconds) of the first open.
// Safe on any thread; webEngine() still opens it (at once, then).
void preloadWebEngineModule();
// Whether the module is open in this process.
bool webEngineLoaded();
// Whether the shared profile exists right now (never before the module is open).
bool webViewProfileAlive();

}  // namespace korvane
