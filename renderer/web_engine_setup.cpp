#include "renderer/web_engine_setup.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <malloc.h>

// Qt's shared GL context, which the browser reads as it starts; exported by Qt Gui, declared in a
// private header only.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace korvane {

namespace {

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

// The context deferWebEngineGraphics put in place; never made, so it holds no GL resources.
QOpenGLContext*& standIn() {
  static QOpenGLContext* context = nullptr;
  return context;
}

// Replaces the stand-in with a real shared context, as the application would have made it at start.
// The contexts live as long as the program: the browser may use the shared one until it exits.
void startDeferredGraphics() {
  if (!standIn() || qt_gl_global_share_context() != standIn()) return;
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (!context->create()) {
    delete context;  // no GL here: the browser composes its pages without the GPU
    return;
  }
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

QString webEngineFlags(const QString& userFlags, bool sandboxDisabled) {
  const QStringList given = userFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList flags = given;
  QStringList ours{QString::fromLatin1(kOneRenderer), QString::fromLatin1(kJsFlags)};
  if (sandboxDisabled || hasSwitch(given, QStringLiteral("--no-sandbox"))) ours.prepend(QString::fromLatin1(kNoZygote));
  else ours.prepend(QString::fromLatin1(kNoUnsandboxedZygote));
  for (const QString& flag : ours)
    if (!hasSwitch(given, flag)) flags << flag;
  return flags.join(QLatin1Char(' '));
}

void configureWebEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  const bool sandboxDisabled = qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0;
  const QString flags = webEngineFlags(qEnvironmentVariable(kChromiumFlagsVariable), sandboxDisabled);
  qputenv(kChromiumFlagsVariable, flags.toUtf8());
}

void deferWebEngineGraphics() {
  if (standIn() || qt_gl_global_share_context()) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
  standIn() = new QOpenGLContext;
  qt_gl_set_global_share_context(standIn());
}

QWebEngineProfile* acquireWebViewProfile() {
  SharedProfile& s = shared();
  if (!s.profile) {
    configureWebEngine();
    startDeferredGraphics();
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
