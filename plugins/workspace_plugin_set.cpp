/*
 * Switches installed plugins on and off, either to match a starter mode or to match an explicit id
 * list, through a weakly held host. Applying a mode sets the flags, stores the mode and, if a flag
 * flipped, registers commands again, saves and publishes before a rebuild is scheduled. Applying
 * an id list only sets flags and publishes, so saving and rebuilding are separate calls.
 */
#include "plugins/workspace_plugin_set.h"

#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/save_scheduler.h"
#include "workspace/starter_modes.h"
#include "workspace/workspace_store.h"

#include <algorithm>
#include <set>

namespace korvane {
namespace {

constexpr char kDraggablePanelsPluginId[] = "draggable-panels-test-plugin";

bool enabledNow(const PluginHost& host, const std::string& id) {
  const InstalledPluginPtr plugin = host.findPlugin(id);
  return plugin && plugin->enabled;
}

}  // namespace

QCoro::Task<> applyStarterMode(QPointer<PluginHost> host, std::string mode) {
  requireKnownStarterMode(mode);
  if (!host || host->isDisposed()) co_return;
  const std::string normalized = normalizeStarterMode(mode);

  // These two optional plugins stay on only if already on or listed by the mode, so they are
  // looked up before the loop below changes any flag.
  std::set<std::string> wanted = {kStarterHubEntry};
  if (enabledNow(*host, kDraggablePanelsPluginId)) wanted.insert(kDraggablePanelsPluginId);
  const std::vector<std::string> modeIds = starterModePluginIds(normalized).value_or(std::vector<std::string>{});
  for (const auto& id : modeIds) wanted.insert(id);
  if (enabledNow(*host, kTabThemePluginId)) wanted.insert(kTabThemePluginId);

  bool changed = false;
  for (const auto& plugin : host->installedPlugins()) {
    // Plugins that are not built in keep their state whatever the mode.
    if (!host->builtInPluginIds.count(plugin->manifest.id)) continue;
    const bool enable = wanted.count(plugin->manifest.id) > 0;
    changed = changed || plugin->enabled != enable;
    plugin->enabled = enable;
  }
  host->store().setPluginDataEntry(kStarterModeEntry, normalized, false);
  scheduleSave(host->store());
  if (changed) {
    host->clearCommandRegistry();
    // A copy, because the host's list may change while the loop is suspended.
    const std::vector<InstalledPluginPtr> plugins = host->installedPlugins();
    for (const auto& plugin : plugins) {
      co_await host->registerPluginCommands(plugin);
      // The host can be destroyed during a co_await, which nulls the QPointer, so it is tested
      // after each one before further use.
      if (!host) co_return;
    }
    co_await host->savePlugins();
    if (!host) co_return;
    host->publishPluginList();
  }
  host->rebuildScheduler().scheduleDelayedRebuilds();
}

std::vector<std::string> HostWorkspacePlugins::enabledPluginIds() const {
  std::vector<std::string> ids;
  if (!host_) return ids;
  for (const auto& plugin : host_->sortedPlugins())
    if (plugin->enabled) ids.push_back(plugin->manifest.id);
  return ids;
}

bool HostWorkspacePlugins::isPluginEnabled(const std::string& id) const { return host_ && enabledNow(*host_, id); }

// Covers built-in plugins too, and an empty list disables everything. With a and b enabled, ids
// {b, x} and x not installed, a goes off, x is ignored and the result is true.
bool HostWorkspacePlugins::applyEnabledPluginIds(const std::vector<std::string>& ids) {
  if (!host_) return false;
  bool changed = false;
  for (const auto& plugin : host_->installedPlugins()) {
    const bool enable = std::find(ids.begin(), ids.end(), plugin->manifest.id) != ids.end();
    changed = changed || plugin->enabled != enable;
    plugin->enabled = enable;
  }
  if (changed) host_->publishPluginList();
  return changed;
}

QCoro::Task<> HostWorkspacePlugins::applyStarterMode(std::string mode) {
  // Qualified because the member's own name would hide the free function.
  co_await korvane::applyStarterMode(host_, std::move(mode));
}

QCoro::Task<> HostWorkspacePlugins::rebuildAppDefinition() {
  QPointer<PluginHost> host = host_;
  if (host && !host->isDisposed()) co_await host->rebuildAppDefinition();
}

QCoro::Task<> HostWorkspacePlugins::savePlugins() {
  QPointer<PluginHost> host = host_;
  if (host && !host->isDisposed()) co_await host->savePlugins();
}

}  // namespace korvane
