#include "renderer/web_engine_setup.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <malloc.h>

namespace korvane {

namespace {

// Renderers start as fresh processes instead of forks of two resident zygote processes; Chromium
// allows it only without the sandbox.
constexpr char kNoZygote[] = "--no-zygote";
// Every web view's page shares one renderer process, so that more views do not mean more processes.
constexpr char kOneRenderer[] = "--renderer-process-limit=1";
// Page script keeps a small young generation and favours size over speed; plugin pages are light.
constexpr char kJsFlags[] = "--js-flags=--optimize-for-size,--max-semi-space-size=1";

bool hasSwitch(const QStringList& flags, const QString& flag) {
  const QString name = flag.section(QLatin1Char('='), 0, 0);
  for (const QString& given : flags)
    if (given == name || given.startsWith(name + QLatin1Char('='))) return true;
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

QString webEngineFlags(const QString& userFlags, bool sandboxDisabled) {
  const QStringList given = userFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList flags = given;
  QStringList ours{QString::fromLatin1(kOneRenderer), QString::fromLatin1(kJsFlags)};
  if (sandboxDisabled || given.contains(QStringLiteral("--no-sandbox"))) ours.prepend(QString::fromLatin1(kNoZygote));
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
