#pragma once
// The plugin directory scan: finds a plugins directory (the given one, or the first existing of a
// fixed list of fallbacks), lists its ".js" files with their size, readability and whether they are
// installed, and answers with the "setPluginData" action that stores the listing under
// "pluginDirectoryScan". It writes nothing itself.

#include "core/json.h"
#include "plugins/plugin_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace korvane {

inline constexpr const char* kPluginDirectoryScanKey = "pluginDirectoryScan";
inline constexpr const char* kPluginDirectoryScanTitle = "Plugin Directory Scan";
inline constexpr const char* kNoPluginsDirectory = "No plugins directory found. Current directory: ";
inline constexpr const char* kPluginFileExceedsLimit = "Plugin file exceeds 512 KB limit.";

// The directories tried, in order: the given one (when not blank), the generated-plugins directory,
// then the relative and current-directory fallbacks.
QStringList pluginScanCandidates(const QString& given);

// Whether a listed file is the file of an installed plugin: its name is "<id>.js", letter case aside
// (the file "Scan-One.JS" is the plugin "scan-one"; "old-scan-one.js" is not).
bool isInstalledPluginFile(const QString& path, const std::vector<InstalledPluginPtr>& installed);

struct PluginScan {
  Json action;              // the setPluginData or showMessage action
  QString scannedDirectory;  // the directory listed; empty when none existed
};

// Fails with the file system's error when the chosen directory cannot be listed.
QCoro::Task<PluginScan> scanPluginDirectory(std::vector<InstalledPluginPtr> installed, QString given);

}  // namespace korvane
