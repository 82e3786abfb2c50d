/*
 * Takes the place of the plugin side of a tab switch, so a test can set flags beforehand and read
 * back flags and call order afterwards. The methods that would change something add their name to
 * one shared list, but only applyEnabledPluginIds touches the flags.
 */
#pragma once
// A plugin set for workspace tab tests: installed plugins with enabled flags, and a record of calls.

#include "workspace/workspace_tabs.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

class FakeWorkspacePlugins final : public WorkspacePlugins {
 public:
  // Installed plugins in plugin order with their flags.
  std::vector<std::pair<std::string, bool>> plugins;
  std::vector<std::string> calls;

  std::vector<std::string> enabledPluginIds() const override {
    std::vector<std::string> ids;
    for (const auto& [id, on] : plugins)
      if (on) ids.push_back(id);
    return ids;
  }
  // An id that is not installed counts as disabled.
  bool isPluginEnabled(const std::string& id) const override {
    return std::any_of(plugins.begin(), plugins.end(), [&](const auto& p) { return p.first == id && p.second; });
  }
  // Sets each flag to whether its id is listed and skips listed ids that are not installed. With a
  // on and b off, {b} flips both and returns true; repeating it returns false.
  bool applyEnabledPluginIds(const std::vector<std::string>& ids) override {
    calls.push_back("applyEnabledPluginIds");
    bool changed = false;
    for (auto& [id, on] : plugins) {
      const bool enable = std::find(ids.begin(), ids.end(), id) != ids.end();
      changed = changed || on != enable;
      on = enable;
    }
    return changed;
  }
  QCoro::Task<> applyStarterMode(std::string mode) override {
    // Keeps the mode exactly as passed, so tests can check its spelling.
    calls.push_back("applyStarterMode:" + mode);
    co_return;
  }
  QCoro::Task<> rebuildAppDefinition() override {
    calls.push_back("rebuildAppDefinition");
    co_return;
  }
  QCoro::Task<> savePlugins() override {
    calls.push_back("savePlugins");
    co_return;
  }
  bool enabled(const std::string& id) const { return isPluginEnabled(id); }
};

}  // namespace korvane::test
