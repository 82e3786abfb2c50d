#include "renderer/web_engine_setup.h"

#include "renderer/web_engine_module.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QStringList>
#include <QSurfaceFormat>
#include <QThread>

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

// Qt's shared GL context, which the browser reads as it starts; exported by Qt Gui, declared in a
// private header only.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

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

// The browser's graphics while deferred: the stand-in context that holds their place, and who waits
// for the real one.
struct DeferredGraphics {
  QOpenGLContext* standIn = nullptr;
  bool starting = false;
  bool settled = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

DeferredGraphics& graphics() {
  static DeferredGraphics instance;
  return instance;
}

// Makes the context the browser shares on this thread, or nothing where OpenGL does not work.
QOpenGLContext* makeSharedContext() {
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (context->create()) return context;
  delete context;
  return nullptr;
}

// Puts the made context (or, without OpenGL, nothing: the browser then draws its pages without the
// GPU) in the stand-in's place and lets the waiting views go on. Runs on the UI thread.
void adoptGraphics(QOpenGLContext* context) {
  DeferredGraphics& g = graphics();
  if (context) {
    qt_gl_set_global_share_context(context);
    // The browser's views share their contexts only with the attribute set. Set this late, Qt warns
    // that it was meant for the start; that is the point here, so the warning is not passed on.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
      const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
      QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
      qInstallMessageHandler(previous);
    }
  }
  g.settled = true;
  g.starting = false;
  auto waiting = std::move(g.waiting);
  for (auto& [receiver, ready] : waiting)
    if (receiver) ready();
}

// Makes the shared context on a thread of its own (loading the GL stack is the slow part) and hands
// it to the UI thread; where the platform makes contexts on the UI thread only, it is made there. The
// same thread maps the browser's module, the other slow part of a first web view.
void startGraphics() {
  DeferredGraphics& g = graphics();
  g.starting = true;
  QThread* uiThread = QCoreApplication::instance()->thread();
  struct Outcome {
    QOpenGLContext* context = nullptr;
    bool uiThreadOnly = false;
  };
  auto outcome = std::make_shared<Outcome>();
  QThread* worker = QThread::create([outcome, uiThread] {
    preloadWebEngineModule();
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
      outcome->uiThreadOnly = true;
      return;
    }
    outcome->context = makeSharedContext();
    if (outcome->context) outcome->context->moveToThread(uiThread);
  });
  QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), [worker, outcome] {
    worker->deleteLater();
    adoptGraphics(outcome->uiThreadOnly ? makeSharedContext() : outcome->context);
  });
  worker->start();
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

void deferWebEngineGraphics() {
  DeferredGraphics& g = graphics();
  if (g.standIn || qt_gl_global_share_context()) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
  // Never made, so it holds no GL resources; the browser finds it in place and makes no context of
  // its own as the application starts.
  g.standIn = new QOpenGLContext;
  qt_gl_set_global_share_context(g.standIn);
}

bool webEngineGraphicsReady() {
  const DeferredGraphics& g = graphics();
  return !g.standIn || g.settled;
}

bool webEngineGraphicsUseOpenGL() {
  QOpenGLContext* context = qt_gl_global_share_context();
  return context && context->isValid();
}

void whenWebEngineGraphicsReady(QObject* receiver, std::function<void()> ready) {
  if (webEngineGraphicsReady()) {
    ready();
    return;
  }
  DeferredGraphics& g = graphics();
  g.waiting.emplace_back(receiver, std::move(ready));
  if (!g.starting) startGraphics();
}

}  // namespace korvane
