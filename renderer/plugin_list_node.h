#pragma once
// The `pluginList` node: the plugin management pane. One collapsible "Plugins" section holds the
// node's own children, a search field, the "Scanned Plugins" section (the plugin files the last
// directory scan found, each with an Install button) and the "Installed Plugins" section (a "Create
// Plugin" button and one card per installed plugin with its switch and its view, edit and delete
// buttons). The pane follows the plugin host: it redraws on every list the host publishes.
//
// What needs dialogs or commands (the buttons of the cards, the Install button, the automatic rescan)
// is reported to PluginListActions, which the command layer implements and the shell installs.

#include "core/json.h"
#include "plugins/plugin_records.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace korvane {

class StudioViewState;

inline constexpr const char* kPluginsSectionTitle = "Plugins";
inline constexpr const char* kPluginSearchHint = "Search plugins";
inline constexpr const char* kPluginSearchClearTooltip = "Clear plugin search";
inline constexpr const char* kCreatePluginLabel = "Create Plugin";
inline constexpr const char* kNoPluginsInstalled = "No plugins installed";
inline constexpr const char* kNoInstalledPluginsMatch = "No installed plugins match";
inline constexpr const char* kInstalledPluginsTitle = "Installed Plugins";
inline constexpr const char* kScannedPluginsTitle = "Scanned Plugins";
inline constexpr const char* kNoScannedFilesYet = "No scanned plugin files yet";
inline constexpr const char* kNoScannedPluginsMatch = "No scanned plugins match";
inline constexpr const char* kNoJsFilesIn = "No .js plugin files found in ";
inline constexpr const char* kSelectedDirectory = "selected directory";
inline constexpr const char* kUnknownPlugin = "Unknown plugin";
inline constexpr const char* kViewPluginLabel = "View Plugin";
inline constexpr const char* kEditPluginLabel = "Edit Plugin";
inline constexpr const char* kDeletePluginLabel = "Delete Plugin";
inline constexpr int kScannedListHeight = 260;
// The builder kind of the installed section's AI plugin builder, registered by the layer that draws it.
inline constexpr const char* kPluginBuilderSectionKind = "pluginList.aiBuilder";

// What the pane hands to the command layer.
class PluginListActions {
 public:
  virtual ~PluginListActions() = default;
  virtual void createPluginFromEditor(StudioViewState& view) = 0;
  virtual void showPluginManifest(StudioViewState& view, InstalledPluginPtr plugin) = 0;
  virtual void editPluginSource(StudioViewState& view, InstalledPluginPtr plugin) = 0;
  virtual void confirmDeletePlugin(StudioViewState& view, InstalledPluginPtr plugin) = 0;
  // The Install button of a scanned file: {path, and mainJs when the file carries one}.
  virtual void installScannedPlugin(StudioViewState& view, Json payload) = 0;
  virtual void autoScanPluginDirectory(StudioViewState& view, Json entry, std::string directory) = 0;
};

// Installed once at start-up; until then the pane's buttons do nothing. Answers the ones replaced.
std::shared_ptr<PluginListActions> setPluginListActions(std::shared_ptr<PluginListActions> actions);
PluginListActions* pluginListActions();

// The search rule: the trimmed, lower-cased query as one piece of the item's lower-cased haystack.
bool matchesPluginSearch(const InstalledPlugin& plugin, const std::string& query);
bool matchesScannedPluginSearch(const Json& file, const std::string& query);

// Enabled first, then the selected plugin, then the higher priority, the lower-cased name, the id.
std::vector<InstalledPluginPtr> pluginListOrder(std::vector<InstalledPluginPtr> plugins, const std::string& selected);

// The plugins shown for the view's search text, in list order.
std::vector<InstalledPluginPtr> shownPlugins(const std::vector<InstalledPluginPtr>& plugins, const std::string& query,
                                             const std::string& selected);

QString installedSectionTitle(size_t shown, size_t total, const std::string& query);

// The scanned section as the pane draws it: its title, the message shown in place of rows (empty when
// rows follow), and the matching file maps in scan order.
struct ScannedSection {
  QString title;
  QString message;
  std::vector<Json> rows;
};
ScannedSection scannedSection(const Json& scanEntry, const std::string& query);

// The Install button of a scanned file: its label and whether it can be pressed.
struct ScannedInstallButton {
  QString label;
  bool enabled = false;
};
ScannedInstallButton scannedInstallButton(const Json& file);

// The selected plugin of the view: its own choice, else the plugin data's "lastLoadedPluginId".
std::string selectedPluginOf(StudioViewState& view);

// After an install from source: selects the new plugin, opens both sections, clears the search.
void selectPluginAfterInstall(StudioViewState& view, const Json& result, const std::vector<std::string>& newPluginIds);
void toggleAiBuilder(StudioViewState& view);
// The switch of a card: marks the plugin as toggling, awaits the host's toggle, then clears the mark.
void togglePluginFromList(StudioViewState& view, const std::string& pluginId);

void registerPluginListBuilders();

}  // namespace korvane
