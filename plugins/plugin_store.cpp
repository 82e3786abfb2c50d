// The plugin store of PluginHost: plugins.json in the support directory, written through one save
// chain per host and mirrored into the profile preference "plugins".
#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>

namespace korvane {

namespace {

// Copies of a damaged store are "plugins.json.corrupt-<microseconds>".
constexpr char kCorruptCopyInfix[] = ".corrupt-";
constexpr char kCopyKept[] = "Plugin store copy kept: ";
constexpr char kCopyAlreadyKept[] = "Plugin store copy already kept: ";
constexpr char kCopyFailed[] = "Plugin store copy failed: ";

// The stored text when it is a JSON array, else the reason it is not.
std::optional<QString> arrayText(const QByteArray& bytes, QString* why) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    *why = QStringLiteral("not valid UTF-8");
    return std::nullopt;
  }
  const auto decoded = parseJson(text.toStdString());
  if (!decoded) {
    *why = QStringLiteral("not valid JSON");
    return std::nullopt;
  }
  if (!decoded->is_array()) {
    *why = QStringLiteral("not a JSON array");
    return std::nullopt;
  }
  return text;
}

}  // namespace

QString PluginHost::pluginStoreFile() const {
  return QDir(supportDirectory()).filePath(QString::fromLatin1(kPluginStoreFileName));
}

QString PluginHost::encodeInstalledPlugins() const {
  Json list = Json::array();
  for (const auto& plugin : installedPlugins_) list.push_back(installedPluginToJson(*plugin));
  return QString::fromStdString(dumpCompact(list));
}

QCoro::Task<> PluginHost::writePluginStoreFile(QString text) {
  // Written to a temporary file beside plugins.json and renamed over it; a failed write leaves
  // the previous file as it was.
  co_await writeUtf8FileAsync(pluginStoreFile(), text.toUtf8(), true);
}

QCoro::Task<> PluginHost::savePlugins() {
  QPointer<PluginHost> self(this);
  auto previous = saveChain_;
  auto step = std::make_shared<SharedResult<>>();
  saveChain_ = step;
  if (previous && !previous->isDone()) {
    try {
      co_await SharedResult<>::wait(previous);
    } catch (...) {
      // A failed earlier save does not stop this one.
    }
  }
  if (!self) {
    step->fail(std::make_exception_ptr(AppException(std::string("Plugin host is gone."))));
    co_return;
  }
  try {
    // The installed list of this moment, not of the moment the save was asked for.
    const QString text = encodeInstalledPlugins();
    co_await writePluginStoreFile(text);
    co_await writePreferenceInBackground(profilePreferenceKey(QString::fromLatin1(kPluginsPreferenceName)), text);
  } catch (...) {
    auto error = std::current_exception();
    step->fail(error);
    std::rethrow_exception(error);
  }
  step->complete();
}

void PluginHost::keepUnreadableCopy(const QByteArray& content) {
  if (content.trimmed().isEmpty()) return;
  const QString store = pluginStoreFile();
  // One copy per damaged content: a damaged file read at every start is not copied at every start.
  if (const QString kept = identicalCopyOf(store, QString::fromLatin1(kCorruptCopyInfix), content); !kept.isEmpty()) {
    logLine(QString::fromLatin1(kCopyAlreadyKept) + kept);
    return;
  }
  const QString copy = store + QString::fromLatin1(kCorruptCopyInfix) + QString::number(nowMicros());
  try {
    writeUtf8File(copy, content, true);
    logLine(QString::fromLatin1(kCopyKept) + copy);
  } catch (...) {
    logLine(QString::fromLatin1(kCopyFailed) + copy + QStringLiteral(": ") + QString::fromStdString(currentErrorText()));
  }
}

QCoro::Task<std::optional<QString>> PluginHost::readPluginStore() {
  QPointer<PluginHost> self(this);
  const QString path = pluginStoreFile();
  QFile file(path);
  if (file.exists()) {
    QString why;
    if (!file.open(QIODevice::ReadOnly)) {
      why = file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      if (auto text = arrayText(bytes, &why)) co_return text;
      // Keep what the user had before a fallback or a later save replaces it.
      keepUnreadableCopy(bytes);
    }
    logLine(QStringLiteral("Plugin store unreadable: %1: %2").arg(path, why));
  }

  Preferences preferences;
  const std::optional<QString> mirrored =
      preferences.getString(profilePreferenceKey(QString::fromLatin1(kPluginsPreferenceName)));
  if (!mirrored) co_return std::nullopt;
  QString ignored;
  if (arrayText(mirrored->toUtf8(), &ignored)) {
    try {
      co_await writePluginStoreFile(*mirrored);  // one-time migration back to the file
    } catch (...) {
    }
    if (!self) co_return mirrored;
  }
  co_return mirrored;
}

}  // namespace korvane
