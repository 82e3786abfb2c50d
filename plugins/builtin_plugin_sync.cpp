/*
 * Brings the host's installed plugins in line with the bundled sources, then stores and announces
 * the result if anything changed. refreshCriticalPlugins() drops excluded plugins, parses the
 * sources that differ from the installed ones, merges them by canonical id and applies the start
 * preset or a flag reset. The background variants wrap that run, add the timer registration and
 * turn an exception into a stored error entry. The host can be destroyed while a coroutine waits,
 * so a QPointer is checked after a wait before the host is used again.
 */
#include "plugins/builtin_plugin_sync.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"
#include "workspace/save_scheduler.h"
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_source.h"
#include "plugins/plugin_timers.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace korvane {

namespace {

template <std::size_t N>
bool listed(const char* const (&ids)[N], const std::string& id) {
  return std::any_of(std::begin(ids), std::end(ids), [&](const char* listedId) { return id == listedId; });
}

// Each built-in plugin enabled exactly when it is in the critical set; true when a flag changed.
bool resetBuiltInFlags(PluginHost& host, const std::set<std::string>& found) {
  bool changed = false;
  for (const auto& plugin : host.installedPlugins()) {
    // Plugins outside the bundle keep their flag; only ids collected by the running sync are
    // touched.
    if (!found.count(canonicalPluginId(plugin->manifest.id))) continue;
    const bool wanted = isCriticalPlugin(canonicalPluginId(plugin->manifest.id));
    if (plugin->enabled != wanted) {
      plugin->enabled = wanted;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool isExcludedBuiltInPlugin(const std::string& id) { return listed(kExcludedBuiltInPluginIds, id); }
bool isCriticalPlugin(const std::string& id) { return listed(kCriticalPluginIds, id); }

Json startPresetThemeValues() {
  return Json{{"primary", "#2563eb"},   {"secondary", "#0ea5e9"}, {"background", "#f1f5f9"},
              {"surface", "#ffffff"},   {"leftPanel", "#f1f5f9"}, {"mainPanel", "#ffffff"},
              {"rightPanel", "#f1f5f9"}, {"text", "#111827"},     {"rounded", true},
              {"studioVisible", true}};
}

QCoro::Task<> refreshCriticalPlugins(PluginHost* host, AssetBundle bundle) {
  QPointer<PluginHost> self(host);
  auto& installed = host->installedPlugins();
  // Has to be read before the merge below, which may install this very plugin and so hide that it
  // was absent.
  const bool starterHubBefore = host->findPlugin(kStarterHubPluginId) != nullptr;
  std::set<std::string> found;
  bool changed = false;

  const auto excluded = [](const InstalledPluginPtr& p) {
    return isExcludedBuiltInPlugin(canonicalPluginId(p->manifest.id));
  };
  if (std::any_of(installed.begin(), installed.end(), excluded)) {
    // Removal goes by id alone, whether or not the bundle holds the plugin, and runs first so that
    // no excluded plugin can match as unchanged below.
    std::erase_if(installed, excluded);
    changed = true;
  }

  // A built-in plugin installed with the very source it ships with is not checked again: that source
  // gave the manifest it has. The others are all handed to the script worker at once, which checks
  // them one after another without waiting for this thread in between (it is busy drawing at start).
  const std::vector<CriticalPluginAsset> assets = loadCriticalPluginAssets(bundle);
  // Both vectors run parallel to assets: for each index either the id is filled in or a check is
  // started, and an empty check is what marks the asset as unchanged.
  std::vector<std::string> unchangedIds(assets.size());
  std::vector<std::optional<QCoro::Task<InstalledPlugin>>> checks(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    std::string source = assets[i].content.toStdString();
    const std::string normalised = normalizePluginSource(source);
    // Installed sources are compared with the normalised text, while the parser is given the raw
    // one.
    const auto same = std::find_if(installed.begin(), installed.end(),
                                   [&](const InstalledPluginPtr& p) { return p->mainJs == normalised; });
    if (same != installed.end()) unchangedIds[i] = canonicalPluginId((*same)->manifest.id);
    else checks[i].emplace(parsePluginSource(std::move(source)));
  }

  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!checks[i]) {
      found.insert(unchangedIds[i]);
      continue;
    }
    // A parse failure is rethrown here and ends the sync before builtInPluginIds, the preset and
    // the save are reached, though plugins merged in earlier rounds stay in the host's list.
    InstalledPlugin parsed = co_await std::move(*checks[i]);
    if (!self) co_return;
    const std::string id = canonicalPluginId(parsed.manifest.id);
    // The id is known only after parsing, so a bundled plugin that must stay out is turned away
    // here, before it counts as found.
    if (isExcludedBuiltInPlugin(id)) continue;
    found.insert(id);

    // The search is made anew after each wait, since the list may have changed while this
    // coroutine was suspended.
    auto& list = host->installedPlugins();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const InstalledPluginPtr& p) { return canonicalPluginId(p->manifest.id) == id; });
    if (it == list.end()) {
      // A newcomer starts enabled only if it is critical: "starter-app-studio" arrives enabled,
      // "first-launch-starter-hub" arrives disabled.
      parsed.enabled = isCriticalPlugin(id);
      list.push_back(std::make_shared<InstalledPlugin>(std::move(parsed)));
      changed = true;
    } else if ((*it)->mainJs != parsed.mainJs) {
      // Replaced in place, keeping the user's choice of enabled.
      *it = std::make_shared<InstalledPlugin>(InstalledPlugin{parsed.manifest, parsed.mainJs, (*it)->enabled});
      changed = true;
    }
  }
  // Replaces the whole set, even when nothing else changed. A plugin whose asset could not be read
  // this time is missing from it.
  host->builtInPluginIds = found;

  Preferences preferences;
  const QString presetKey = profilePreferenceKey(QString::fromLatin1(kStartPresetPreference));
  const QVariant presetValue = preferences.value(presetKey);
  // A missing value and a stored false both mean the preset is still to be applied.
  const bool presetApplied = presetValue.isValid() && presetValue.toBool();
  if (!presetApplied) {
    // The reset stands left of || on purpose: with the operands swapped, an earlier change would
    // short-circuit it and the flags would stay as they were.
    changed = resetBuiltInFlags(*host, found) || changed;
    WorkspaceStore& store = host->store();
    store.setPluginDataEntry("starterExperienceMode", "rest", false);
    store.setPluginDataEntry(kThemePluginId, startPresetThemeValues(), false);
    scheduleSave(store);
    // Marked only after the flags and store entries are set, so an exception before this point
    // leaves the preset to be applied by a later sync.
    preferences.setValue(presetKey, true);
    preferences.sync();
  } else if (!starterHubBefore && found.count(kStarterHubPluginId)) {
    // With the preset already applied, the first arrival of the starter hub resets the flags of
    // the built-in plugins once more, which overrides the user's choices but leaves the theme
    // entries alone.
    changed = resetBuiltInFlags(*host, found) || changed;
  }

  if (!changed) co_return;
  // Commands are registered and the plugins saved before the app definition is rebuilt, and the
  // list is published last, once all three have succeeded.
  co_await host->registerAllPluginCommands();
  if (!self) co_return;
  co_await host->savePlugins();
  if (!self) co_return;
  co_await host->rebuildAppDefinition();
  if (!self) co_return;
  host->publishPluginList();
}

// A separate overload rather than a default argument, because a pointer to a function does not
// carry default arguments.
QCoro::Task<> refreshCriticalPluginsInBackground(PluginHost* host) {
  co_await refreshCriticalPluginsInBackground(host, resourceAssetBundle());
}

QCoro::Task<> refreshCriticalPluginsInBackground(PluginHost* host, AssetBundle bundle) {
  QPointer<PluginHost> self(host);
  try {
    co_await refreshCriticalPlugins(host, std::move(bundle));
    // The host may still exist but be disposed by now; no timers are registered for it then.
    if (!self || host->isDisposed()) co_return;
    co_await host->pluginTimers().registerPluginTimers();
  } catch (...) {
    // C++ forbids co_await inside a handler, so what follows must stay synchronous; the save is
    // only scheduled.
    const std::string error = currentErrorText();
    logLine(QStringLiteral("Background critical plugin refresh failed: %1").arg(QString::fromStdString(error)));
    if (!self) co_return;
    WorkspaceStore& store = host->store();
    // Works on a copy that keeps the other entries; data that is not an object is replaced by an
    // empty one so that a key can be set.
    Json data = store.pluginData.is_object() ? store.pluginData : Json::object();
    data["lastPluginRuntimeError"] =
        Json{{"message", error}, {"command", kRefreshCriticalCommand}, {"at", isoLocal(now())}};
    store.pluginData = std::move(data);
    scheduleSave(store);
  }
}

}  // namespace korvane
