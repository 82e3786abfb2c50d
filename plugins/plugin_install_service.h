#pragma once
// The operations that change the set of installed plugins or their enabled flags: installs from a
// source text, from picked files, from a path on disk; updates, deletes and toggles. Each keeps the
// installed list, the command registry, plugins.json, the app definition and the published plugin
// list in step. Commands reach them through PluginInstalls; the plugin list and its dialogs, which act
// for the user directly, call the operations themselves.
//
// Commands can be started by plugin code and pages, so what they ask for is guarded: installs from a
// source text or a path ask the user first, and scans and path installs are limited to directories
// the user picked (plus the generated-plugins directory), whatever the plugin data says.

#include "core/json.h"
#include "plugins/plugin_installs.h"
#include "plugins/plugin_records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace korvane {

class PluginHost;

inline constexpr const char* kNoUsableUpload =
    "Could not install plugin. Upload either one .js file with module.exports.manifest, or upload both "
    "plugin.json and main.js.";
inline constexpr const char* kPluginNotFound = "Plugin not found";
inline constexpr const char* kInstallDeclined = "The plugin was not installed: the install was not confirmed.";
inline constexpr const char* kInstallPluginTitle = "Install Plugin";
inline constexpr const char* kPluginHostGoneText = "The plugin host is no longer available.";
inline constexpr const char* kNoPluginFilePicker = "Picking plugin files is not available here.";
inline constexpr const char* kScanNotPicked =
    "Only plugin directories that you picked can be scanned. Pick the directory with Scan Plugin Directory: ";
// The questions before an install: an opening that says who asks and what (the plugin's name and id,
// the file), then kConfirmReplaces when a plugin of that id is installed, then kConfirmInstallIt.
inline constexpr const char* kConfirmSourceInstall = "A plugin or page asks to install the plugin \"%1\" (%2).";
inline constexpr const char* kConfirmSourceInstallByPlugin =
    "The plugin \"%3\" (%4) asks to install the plugin \"%1\" (%2).";
inline constexpr const char* kConfirmPathInstall =
    "A plugin or page asks to install the plugin \"%1\" (%2) for the file %3.";
inline constexpr const char* kConfirmPathInstallByPlugin =
    "The plugin \"%4\" (%5) asks to install the plugin \"%1\" (%2) for the file %3.";
inline constexpr const char* kConfirmScannedInstall = "The file %3 holds the plugin \"%1\" (%2).";
inline constexpr const char* kConfirmReplaces = " It replaces the installed plugin \"%1\" (%2) and everything it shows.";
inline constexpr const char* kConfirmInstallIt = " Install it?";
inline constexpr const char* kGeneratedPluginsFolder = "generated_plugins";
// The profile preference that remembers the plugin directory the user picked last.
inline constexpr const char* kPickedPluginDirectoryPreference = "plugin_directory_picked";

// Messages of the install from a path.
inline constexpr const char* kNoPluginPath = "No plugin file path was provided.";
inline constexpr const char* kOnlyJsFromList = "Only .js plugin files can be installed from this list.";
inline constexpr const char* kPluginFileNotFound = "Plugin file not found: ";
inline constexpr const char* kOutsideAllowedRoots =
    "Plugin installs from paths are limited to the last scanned plugin directory or the app generated plugin "
    "directory.";
inline constexpr const char* kCouldNotReadPluginFile =
    "Could not read plugin file. Please rescan the plugin directory and try again.";
inline constexpr const char* kPluginInstallFailed = "Plugin install failed: ";
inline constexpr const char* kInstalledPluginFrom = "Installed plugin from: ";
inline constexpr const char* kPluginInstallCancelled = "The plugin was not installed.";
// Console entries of the install from a path.
inline constexpr const char* kConsoleInstallClicked = "Install clicked.";
inline constexpr const char* kConsoleNoPath = "Install failed: no plugin path was provided.";
inline constexpr const char* kConsoleNotJs = "Install failed: selected file is not a .js plugin.";
inline constexpr const char* kConsoleMissingFile = "Install failed: plugin file does not exist.";
inline constexpr const char* kConsoleOutsideRoots = "Install failed: path is outside allowed plugin roots.";
inline constexpr const char* kConsoleUnreadable = "Install failed: could not read plugin file.";
inline constexpr const char* kConsoleInstallFailed = "Install failed: plugin validation or registration failed.";
inline constexpr const char* kConsoleInstallDeclined = "Install cancelled: the user did not confirm it.";
inline constexpr const char* kConsoleInstallSucceeded = "Install succeeded.";

// Asks the user whether an install that plugin code or a page started may go ahead.
class PluginInstallConsent {
 public:
  virtual ~PluginInstallConsent() = default;
  virtual QCoro::Task<bool> confirmInstall(QString title, QString message) = 0;
};

// The platform's dialog for plugin files: several ".js" and ".json" files; empty when cancelled.
class PluginFilePicker {
 public:
  virtual ~PluginFilePicker() = default;
  virtual QCoro::Task<QStringList> pickPluginFiles() = 0;
};

// When an install from a path asks the user: plugin code and pages always; a press of the user on a
// scanned file only before it replaces an installed plugin; a source the user has just confirmed never.
enum class PathInstallAsk { always, beforeReplacing, never };

class PluginInstallService : public QObject, public PluginInstalls {
  Q_OBJECT
 public:
  explicit PluginInstallService(PluginHost& host);

  // Without a consent service every guarded install is refused.
  void setConsent(std::shared_ptr<PluginInstallConsent> consent) { consent_ = std::move(consent); }
  void setFilePicker(std::shared_ptr<PluginFilePicker> picker) { picker_ = std::move(picker); }

  // --- what commands ask for (guarded) ---
  QCoro::Task<> togglePluginEnabled(std::string pluginId) override;
  // Asks the user before installing.
  QCoro::Task<std::string> installPluginSource(std::string source,
                                               std::optional<PluginAsker> asker = std::nullopt) override;
  // Asks the user before installing; refused paths and sources are reported as for the user.
  QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path,
                                          std::optional<PluginAsker> asker = std::nullopt) override;
  QCoro::Task<> installPluginFromPickedFiles() override;
  // A given directory the user did not pick is not scanned.
  QCoro::Task<Json> scanDirectoryForPlugins(Json directoryPath) override;
  QCoro::Task<> applyStarterMode(std::string mode) override;

  // --- the operations themselves, for the user's own controls ---
  QCoro::Task<std::string> installSource(std::string source, bool persist = true);
  QCoro::Task<> installPluginFromManifestFile(std::string source, std::string manifestText);
  QCoro::Task<Json> installFromPath(Json mainJs, Json path, PathInstallAsk ask,
                                    std::optional<PluginAsker> asker = std::nullopt);
  QCoro::Task<> updatePluginSource(std::string pluginId, std::string source);
  QCoro::Task<> deletePlugin(std::string pluginId);
  QCoro::Task<> setPluginEnabledFlipped(std::string pluginId);
  // The scan of a directory the user picked (remembered as such), or of the fallbacks for none.
  QCoro::Task<Json> scanPickedDirectory(Json directoryPath);

  // Directories the user picked; scans and path installs accept them and what lies below them.
  void rememberPickedDirectory(const QString& directory);
  bool isUserPickedDirectory(const QString& directory) const;
  bool isInAllowedPluginRoot(const QString& path) const;

  QCoro::Task<> logPluginInstallConsole(std::string level, std::string message, std::optional<Json> details);

 private:
  // `trusted`: the directory listed becomes the root of later path installs.
  QCoro::Task<Json> runScan(Json directoryPath, bool trusted);
  QCoro::Task<> installParsed(InstalledPlugin plugin, bool persist);
  QCoro::Task<bool> confirm(QString message);
  // The question for the plugin after its opening: what it replaces, when anything, and the ask.
  QString installQuestion(QString opening, const InstalledPlugin& plugin) const;
  InstalledPluginPtr installedWithId(const std::string& id) const;
  // Writes the console entry of a refused install and answers its message.
  QCoro::Task<Json> refuseInstall(const char* consoleMessage, std::optional<Json> details, std::string message);
  QStringList allowedRoots() const;

  QPointer<PluginHost> host_;
  std::shared_ptr<PluginInstallConsent> consent_;
  std::shared_ptr<PluginFilePicker> picker_;
  std::set<QString> pickedDirectories_;  // canonical
  QString lastScanned_;                  // canonical; the root of path installs besides generated_plugins
};

// The host's install service, made on first use; it lives as long as the host.
PluginInstallService& pluginInstallsFor(PluginHost& host);

// "<support directory>/generated_plugins".
QString generatedPluginsDirectory();

}  // namespace korvane
