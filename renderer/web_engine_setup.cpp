#include "renderer/web_engine_setup.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <malloc.h>
#include <unistd.h>

namespace korvane {

namespace {

// The browser's sandbox off: it will not start as root with it.
constexpr char kNoSandbox[] = "--no-sandbox";
// Renderers start as fresh processes instead of forks of two resident zygote processes; Chromium
// allows it only without the sandbox.
constexpr char kNoZygote[] = "--no-zygote";
// Without it, renderers still fork from the sandboxed zygote, but the second, unsandboxed one stays
// away: the engine runs its network service and GPU work inside the program, so it has nothing to
// start, and a helper that would need it is started directly.
constexpr char kNoUnsandboxedZygote[] = "--no-unsandboxed-zygote";
// Every web view's page shares one renderer process, so that more views do not mean more processes.
constexpr char kOneRenderer[] = "--renderer-process-limit=1";
// Page script keeps a small young generation and favours size over speed; plugin pages are light.
constexpr char kJsFlags[] = "--js-flags=--optimize-for-size,--max-semi-space-size=1";

// The hidden widget that keeps a window ready for web views.
constexpr char kWebViewSurfaceAnchor[] = "webViewSurfaceAnchor";

// The switch's name: Chromium takes "-name", "--name" and "--name=value" alike.
QString switchName(const QString& flag) {
  QString name = flag.section(QLatin1Char('='), 0, 0);
  while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
  return name;
}

bool hasSwitch(const QStringList& flags, const QString& flag) {
  const QString name = switchName(flag);
  for (const QString& given : flags)
    if (given.startsWith(QLatin1Char('-')) && switchName(given) == name) return true;
  return false;
}

struct SharedProfile {
  QPointer<QWebEngineProfile> profile;
  int holders = 0;
};

SharedProfile& shared() {
  static SharedProfile instance;
  return instance;
}

}  // namespace

QString webEngineFlags(const QString& userFlags, bool sandboxDisabled, bool asRoot) {
  const QStringList given = userFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList flags = given;
  QStringList ours{QString::fromLatin1(kOneRenderer), QString::fromLatin1(kJsFlags)};
  const bool unsandboxed = sandboxDisabled || asRoot || hasSwitch(given, QString::fromLatin1(kNoSandbox));
  ours.prepend(QString::fromLatin1(unsandboxed ? kNoZygote : kNoUnsandboxedZygote));
  if (asRoot) ours.prepend(QString::fromLatin1(kNoSandbox));
  for (const QString& flag : ours)
    if (!hasSwitch(given, flag)) flags << flag;
  return flags.join(QLatin1Char(' '));
}

void configureWebEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  const bool sandboxDisabled = qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0;
  const QString flags = webEngineFlags(qEnvironmentVariable(kChromiumFlagsVariable), sandboxDisabled, ::geteuid() == 0);
  qputenv(kChromiumFlagsVariable, flags.toUtf8());
}

void prepareWindowForWebViews(QWidget* window) {
  if (!window || window->findChild<QOpenGLWidget*>(QString::fromLatin1(kWebViewSurfaceAnchor))) return;
  // Only windows of a desktop display are made anew for their first web view, and only where
  // OpenGL works at all; elsewhere (the offscreen platform, a display without OpenGL) the window stays
  // as it is.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) return;
  QOpenGLContext probe;
  if (!probe.create()) return;
  auto* anchor = new QOpenGLWidget(window);
  anchor->setObjectName(QString::fromLatin1(kWebViewSurfaceAnchor));
  anchor->setAttribute(Qt::WA_DontShowOnScreen);
  anchor->hide();
}

QWebEngineProfile* acquireWebViewProfile() {
  SharedProfile& s = shared();
  if (!s.profile) {
    configureWebEngine();
    // No storage name: off the record, nothing written to disk.
    auto* profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setHttpCacheMaximumSize(kWebViewHttpCacheBytes);
    profile->setSpellCheckEnabled(false);
    profile->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s.profile = profile;
    s.holders = 0;
  }
  ++s.holders;
  return s.profile;
}

void releaseWebViewProfile() {
  SharedProfile& s = shared();
  if (s.holders <= 0 || --s.holders > 0 || !s.profile) return;
  // Its pages are gone: the profile's browser-side state goes now, and the freed heap goes back to the
  // system once the engine has finished its own clean-up.
  delete s.profile;
  QTimer::singleShot(0, [] { malloc_trim(0); });
}

bool webViewProfileAlive() { return !shared().profile.isNull(); }

}  // namespace korvane
