// The module's entry: the browser with Qt WebEngine, and its one shared profile.
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "webengine/qt_web_page.h"

#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <malloc.h>

namespace korvane::webengine {

namespace {

class QtWebEngine : public WebEngine {
 public:
  void acquireProfile() override {
    if (!profile_) {
      configureWebEngine();
      // No storage name: off the record, nothing written to disk.
      auto* profile = new QWebEngineProfile;
      profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
      profile->setHttpCacheMaximumSize(kWebViewHttpCacheBytes);
      profile->setSpellCheckEnabled(false);
      profile->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
      profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
      profile_ = profile;
      holders_ = 0;
    }
    ++holders_;
  }

  void releaseProfile() override {
    if (holders_ <= 0 || --holders_ > 0 || !profile_) return;
    // Its pages are gone: the profile's browser-side state goes now, and the freed heap goes back to
    // the system once the engine has finished its own clean-up.
    delete profile_;
    QTimer::singleShot(0, [] { malloc_trim(0); });
  }

  bool profileAlive() const override { return !profile_.isNull(); }

  WebPage* createPage(QWidget* parent, std::function<bool(const QUrl&, WebResource)> grants) override {
    acquireProfile();
    auto* page = new QtWebPage(profile_, parent, std::move(grants));
    // The page holds the profile as long as it lives.
    QObject::connect(page, &QObject::destroyed, [this] { releaseProfile(); });
    return page;
  }

  void addOpenGLAnchor(QWidget* window) override {
    auto* anchor = new QOpenGLWidget(window);
    anchor->setAttribute(Qt::WA_DontShowOnScreen);
    anchor->hide();
  }

 private:
  QPointer<QWebEngineProfile> profile_;
  int holders_ = 0;
};

}  // namespace

}  // namespace korvane::webengine

extern "C" Q_DECL_EXPORT korvane::WebEngine* korvaneWebEngine() {
  static korvane::webengine::QtWebEngine engine;
  return &engine;
}
