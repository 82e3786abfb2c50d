#pragma once
// The built-in plugin sync: installs the plugins of the asset bundle on first start, replaces an
// installed built-in whose source changed (keeping the user's enabled flag), removes the plugins that
// must never be installed, records which installed plugins are built-in, and applies the start
// preset once per preference profile.

#include "core/json.h"
#include "plugins/builtin_plugin_assets.h"

#include <QCoro/QCoroTask>

#include <set>
#include <string>

namespace korvane {

class PluginHost;

inline constexpr const char* kExcludedBuiltInPluginIds[] = {
    "bluetooth-test-plugin", "device-software-tools-plugin", "network-diagnostics-plugin",
    "platform-system-plugin", "productivity-files-plugin"};

inline constexpr const char* kCriticalPluginIds[] = {
    "draggable-panels-test-plugin",       "core-request-composer",      "request-tabs-plugin",
    "variable-importer-plugin",           "collection-import-hierarchy-plugin",
    "collection-export-hierarchy-plugin", "curl-code-samples-plugin",   "curl-import-plugin",
    "starter-app-studio",                 "live-theme-colour-picker-plugin"};

inline constexpr const char* kStarterHubPluginId = "first-launch-starter-hub";
inline constexpr const char* kThemePluginId = "live-theme-colour-picker-plugin";
inline constexpr const char* kStartPresetPreference = "bundled_plugin_preset_rest_client_light_20260820_v3";
inline constexpr const char* kRefreshCriticalCommand = "core.plugin.refreshCritical";

bool isExcludedBuiltInPlugin(const std::string& id);
bool isCriticalPlugin(const std::string& id);

// The theme values the start preset writes under "live-theme-colour-picker-plugin".
Json startPresetThemeValues();

// One sync; fails when a built-in source fails to parse or a save or the preference store fails.
QCoro::Task<> refreshCriticalPlugins(PluginHost* host, AssetBundle bundle = resourceAssetBundle());

// The sync followed by the timer registration; never fails: a failure is logged and written to the
// plugin data entry "lastPluginRuntimeError". Matches PluginHost::BackgroundSync, so the start-up
// code installs it with host->setBackgroundSync(refreshCriticalPluginsInBackground).
QCoro::Task<> refreshCriticalPluginsInBackground(PluginHost* host);
QCoro::Task<> refreshCriticalPluginsInBackground(PluginHost* host, AssetBundle bundle);

}  // namespace korvane
