/*
 * Looks up starter modes in a fixed table, and separately clears theme painting from a store's
 * plugin data. Every lookup normalizes its argument first, so callers may pass raw text: " REST "
 * finds the "rest" row. The cleanup does not use the table. It learns the painted targets from the
 * fixed ids and the current style rules, then nulls the rules, filters the node overrides,
 * notifies and saves.
 */
#include "workspace/starter_modes.h"

#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <map>
#include <set>

namespace korvane {
namespace {

struct StarterMode {
  std::vector<std::string> pluginIds;
  std::string tabLabel;
};

// Keys here must be trimmed and lower case, because lookups search with the normalized mode; a
// "Rest" key would never be found.
const std::map<std::string, StarterMode>& starterModes() {
  static const std::map<std::string, StarterMode> modes = {
      {"app", {{"starter-app-studio"}, "App Workspace"}},
      {"game", {{"starter-app-studio"}, "Game Workspace"}},
      {"workflow", {{"starter-workflow-studio"}, "Workflow Workspace"}},
      {"device", {{"starter-app-studio"}, "Device Workspace"}},
      {"theme", {{"live-theme-colour-picker-plugin"}, "Theme Workspace"}},
      {"rest",
       {{"core-request-composer", "request-tabs-plugin", "variable-importer-plugin", "curl-code-samples-plugin",
         "curl-import-plugin"},
        "REST Workspace"}},
      {"blank", {{}, "Blank Workspace"}},
  };
  return modes;
}

}  // namespace

std::string normalizeStarterMode(const std::string& mode) {
  return QString::fromStdString(mode).trimmed().toLower().toStdString();
}

std::optional<std::vector<std::string>> starterModePluginIds(const std::string& mode) {
  const auto it = starterModes().find(normalizeStarterMode(mode));
  // "blank" is a known mode with an empty list, so an unknown one must give nullopt, not an empty
  // vector; isKnownStarterMode relies on that difference.
  if (it == starterModes().end()) return std::nullopt;
  return it->second.pluginIds;
}

bool isKnownStarterMode(const std::string& mode) { return starterModePluginIds(mode).has_value(); }

std::string starterModeTabLabel(const std::string& mode) {
  const auto it = starterModes().find(normalizeStarterMode(mode));
  return it == starterModes().end() ? std::string() : it->second.tabLabel;
}

void requireKnownStarterMode(const std::string& mode) {
  if (!isKnownStarterMode(mode)) throw AppException(kUnknownStarterMode + mode);
}

const std::vector<std::string>& themedTargetIds() {
  static const std::vector<std::string> ids = {
      "appShell",      "body",           "content",     "root",           "main",
      "workspace",     "centerPanel",    "requestPanel", "requestEditor", "responsePanel",
      "leftSidebar",   "leftSidebarContentCard",       "mainPanel",     "rightPanel",
      "sendButton",    "liveThemeColourPickerCard"};
  return ids;
}

QCoro::Task<> stripThemeStyling(QPointer<WorkspaceStore> store) {
  if (!store) co_return;
  static const char* const themeProperties[] = {"background", "foreground", "color", "radius", "borderRadius", "clip"};
  std::set<std::string> themed(themedTargetIds().begin(), themedTargetIds().end());
  // Read before the rules are nulled below, since their selectors name further painted targets.
  const Json rules = store->readPluginDataMap("runtimeStyleRules");
  for (const auto& [key, value] : rules.items()) {
    const std::string selector = QString::fromStdString(key).trimmed().toStdString();
    // "#card" adds "card"; a lone "#" or a selector without a leading "#" adds nothing.
    if (selector.size() >= 2 && selector[0] == '#') themed.insert(selector.substr(1));
  }

  Json overrides = Json::object();
  const Json current = store->readPluginDataMap("runtimeNodeOverrides");
  for (const auto& [key, value] : current.items()) {
    if (!themed.count(key) || !value.is_object()) {
      overrides[key] = value;
      continue;
    }
    // For a themed target {"color": "red", "width": 3} becomes {"width": 3}, while {"color":
    // "red"} is left out altogether.
    Json kept = value;
    for (const char* property : themeProperties) kept.erase(property);
    if (!kept.empty()) overrides[key] = std::move(kept);
  }

  store->setPluginDataEntry("runtimeStyleRules", nullptr, false);
  if (!store->pluginData.is_object()) store->pluginData = Json::object();
  store->pluginData["runtimeNodeOverrides"] = std::move(overrides);
  store->notify();
  co_await saveNow(*store);
}

}  // namespace korvane
