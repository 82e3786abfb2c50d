#pragma once
// The built-in plugins of the asset bundle: which asset keys are built-in plugin sources, and
// loading them as text. The sync that installs them is builtin_plugin_sync.h.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace korvane {

struct CriticalPluginAsset {
  QString path;     // the asset key as listed
  QString content;  // the source text
};

// Decoded from percent-encoding (UTF-8), the key starts with "critical plugins/", ends with ".js" in
// any letter case, and no "/"-separated segment is exactly "backup".
bool isCriticalPluginAsset(const QString& assetKey);

// Where the assets come from; the application's compiled-in resources by default. `list` gives the
// asset keys (nullopt with an error when the manifest is unavailable); `load` one asset's text.
struct AssetBundle {
  std::function<std::optional<QStringList>(QString& error)> list;
  std::function<std::optional<QString>(const QString& key, QString& error)> load;
};
AssetBundle resourceAssetBundle();

// The built-in plugin assets sorted by path. Never fails: problems are logged.
std::vector<CriticalPluginAsset> loadCriticalPluginAssets(const AssetBundle& bundle = resourceAssetBundle());

}  // namespace korvane
