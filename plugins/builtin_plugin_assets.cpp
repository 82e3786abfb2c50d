/*
 * Picks plugin sources out of a bundle of assets and reads them into memory. A bundle is a pair of
 * callbacks, one listing keys and one reading the text of a key; loadCriticalPluginAssets() drives
 * the pair and reads only keys that isCriticalPluginAsset() accepts. A failed listing or read
 * gives a log line and a shorter result, not an error for the caller.
 */
#include "plugins/builtin_plugin_assets.h"

#include "core/debug_log.h"

#include <QDirIterator>
#include <QFile>
#include <QUrl>

#include <map>

namespace korvane {

namespace {

constexpr const char* kAssetFolder = "critical plugins/";

}  // namespace

bool isCriticalPluginAsset(const QString& assetKey) {
  // Decoding comes first, so "critical%20plugins/a.JS" passes like its plain form, while "critical
  // plugins/backup/a.js" is refused.
  const QString key = QUrl::fromPercentEncoding(assetKey.toUtf8());
  if (!key.startsWith(QLatin1String(kAssetFolder))) return false;
  if (!key.toLower().endsWith(QLatin1String(".js"))) return false;
  const QStringList segments = key.split(QLatin1Char('/'));
  return !segments.contains(QStringLiteral("backup"));
}

AssetBundle resourceAssetBundle() {
  AssetBundle bundle;
  bundle.list = [](QString&) -> std::optional<QStringList> {
    QStringList keys;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) keys << it.next().mid(2);  // ":/critical plugins/x.js" -> "critical plugins/x.js"
    return keys;
  };
  bundle.load = [](const QString& key, QString& error) -> std::optional<QString> {
    // Decoded as in isCriticalPluginAsset(), so a key accepted in its encoded form also opens.
    QFile file(QStringLiteral(":/") + QUrl::fromPercentEncoding(key.toUtf8()));
    if (!file.open(QIODevice::ReadOnly)) {
      error = file.errorString();
      return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
  };
  return bundle;
}

std::vector<CriticalPluginAsset> loadCriticalPluginAssets(const AssetBundle& bundle) {
  std::map<QString, CriticalPluginAsset> byKey;
  QString error;
  std::optional<QStringList> keys = bundle.list ? bundle.list(error) : std::nullopt;
  if (!keys) {
    logLine(QStringLiteral("Critical plugin asset manifest unavailable: %1").arg(error));
  } else {
    QStringList wanted;
    for (const QString& key : *keys)
      if (isCriticalPluginAsset(key)) wanted << key;
    wanted.sort();
    for (const QString& key : wanted) {
      QString loadError;
      std::optional<QString> text = bundle.load(key, loadError);
      if (!text) {
        logLine(QStringLiteral("Critical plugin asset unreadable: %1: %2").arg(key, loadError));
        continue;
      }
      // The map keeps the key as listed, holds one entry for a repeated key and fixes the order of
      // the result.
      byKey[key] = CriticalPluginAsset{key, *text};
    }
  }
  if (byKey.empty()) logLine(QStringLiteral("No critical plugins found in filesystem or bundled assets."));
  std::vector<CriticalPluginAsset> assets;
  for (auto& [key, asset] : byKey) assets.push_back(std::move(asset));
  return assets;
}

}  // namespace korvane
