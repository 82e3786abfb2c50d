#pragma once
// What the plugin list's buttons do: view a plugin's manifest and source, edit its source, delete it
// after a question, create one from a template, install a scanned plugin file, rescan the remembered
// plugin directory, and pick and scan a plugin directory. Each flow re-checks its view after every
// wait and stays quiet once the view is gone.
//
// The same dialogs ask the user before installs that plugin code or pages start, and pick the files
// of an upload (DialogInstallConsent, DialogPluginFilePicker).

#include "core/json.h"
#include "commands/studio_action_wiring.h"
#include "plugins/plugin_install_service.h"
#include "plugins/plugin_records.h"
#include "renderer/plugin_list_node.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <string>

namespace korvane {

class StudioViewState;

inline constexpr const char* kCreatePluginTitle = "Create Plugin";
inline constexpr const char* kCreateLabel = "Create";
inline constexpr const char* kUpdateLabel = "Update";
inline constexpr const char* kUpdateTitlePrefix = "Update ";
inline constexpr const char* kDeletePluginTitle = "Delete Plugin";
inline constexpr const char* kDeleteLabel = "Delete";
inline constexpr const char* kInstallLabel = "Install";
inline constexpr const char* kPluginCreatedNotice = "Plugin created";
inline constexpr const char* kCreateFailedNotice = "Create failed: ";
inline constexpr const char* kUpdateFailedNotice = "Update failed: ";
inline constexpr const char* kUpdatedNoticeSuffix = " updated";

// The source the create editor opens with; `millis` makes its id.
std::string newPluginTemplate(std::int64_t millis);
// {id, name, version, priority, permissions, enabled}.
Json pluginManifestSummary(const InstalledPlugin& plugin);

QCoro::Task<> showPluginManifest(QPointer<StudioViewState> view, InstalledPluginPtr plugin);
QCoro::Task<> editPluginSource(QPointer<StudioViewState> view, InstalledPluginPtr plugin);
QCoro::Task<> confirmDeletePlugin(QPointer<StudioViewState> view, InstalledPluginPtr plugin);
QCoro::Task<> createPluginFromEditor(QPointer<StudioViewState> view);
QCoro::Task<> installScannedPlugin(QPointer<StudioViewState> view, Json payload);
QCoro::Task<> autoScanPluginDirectory(QPointer<StudioViewState> view, Json entry, std::string directory);
// The handler of the "scanDirectoryPicker" action: the directory the user picks is remembered as
// theirs and listed into "pluginDirectoryScan".
QCoro::Task<> pickAndScanPluginDirectory(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host);
// Serves "scanDirectoryPicker" in every view's files family, wrapping the family set before it.
ActionFamilyMaker pluginDirectoryPickerMaker();

// The flows above, started for the plugin list's controls.
class StudioPluginListActions final : public PluginListActions {
 public:
  void createPluginFromEditor(StudioViewState& view) override;
  void showPluginManifest(StudioViewState& view, InstalledPluginPtr plugin) override;
  void editPluginSource(StudioViewState& view, InstalledPluginPtr plugin) override;
  void confirmDeletePlugin(StudioViewState& view, InstalledPluginPtr plugin) override;
  void installScannedPlugin(StudioViewState& view, Json payload) override;
  void autoScanPluginDirectory(StudioViewState& view, Json entry, std::string directory) override;
};

class DialogInstallConsent final : public PluginInstallConsent {
 public:
  QCoro::Task<bool> confirmInstall(QString title, QString message) override;
};

class DialogPluginFilePicker final : public PluginFilePicker {
 public:
  QCoro::Task<QStringList> pickPluginFiles() override;
};

// Gives the host's install service the dialogs that ask the user and pick files.
void wirePluginInstallDialogs(PluginHost& host);

}  // namespace korvane
