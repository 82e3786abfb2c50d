#pragma once
// What the command router hands to other subsystems: the plugin host, the send pipeline, the target
// query, the plugin bus, persistence and the platform. Each entry point is one virtual function; the
// defaults stand for subsystems that are not built yet and fail with FeatureUnavailable, which the
// router turns into a "not available yet" message.

#include "core/error.h"
#include "core/json.h"
#include "workspace/records.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace korvane {

class WorkspaceStore;

// A feature whose subsystem is not built yet: "<feature> is not available yet."
class FeatureUnavailable : public AppException {
 public:
  explicit FeatureUnavailable(const std::string& feature) : AppException(feature + " is not available yet.") {}
};

// Title of the message that answers a command whose subsystem is not built yet.
inline constexpr const char* kNotAvailableTitle = "Not available yet";

// What the router needs to know of one installed plugin.
struct CommandPluginInfo {
  std::string id;
  std::string name;
  std::string mainJs;
  bool enabled = true;
  std::vector<std::string> permissions;
  bool hasPermission(const std::string& permission) const;
};

// A registered plugin command: its id and the plugin that registered it.
struct CommandRegistryEntry {
  std::string commandId;
  std::string pluginId;
};

struct PickedTextFile {
  std::string name;
  std::string text;
};

class CommandServices {
 public:
  virtual ~CommandServices();

  // The store the host's commands read and write (the plugin host's store).
  virtual WorkspaceStore& store() = 0;

  // Plugin host: registry, installed plugins, installs, rebuilds.
  virtual std::optional<CommandRegistryEntry> commandEntry(const std::string& commandId);
  virtual std::vector<CommandPluginInfo> installedPlugins();
  virtual std::vector<std::string> builtInPluginIds();
  virtual QCoro::Task<> refreshCriticalPlugins();
  virtual QCoro::Task<> togglePluginEnabled(std::string pluginId);
  virtual QCoro::Task<std::string> installPluginSource(std::string source);
  virtual QCoro::Task<Json> installPluginFromPath(Json mainJs, Json path);
  virtual QCoro::Task<> installPluginFromPickedFiles();
  virtual QCoro::Task<Json> scanDirectoryForPlugins(Json directoryPath);
  virtual QCoro::Task<> applyStarterMode(std::string mode);
  virtual QCoro::Task<> rebuildAppDefinition();
  virtual void scheduleAppRebuild();
  virtual void schedulePluginRefresh(const std::string& pluginId);
  // Busy bookkeeping read by the rebuild debounces: one plugin command evaluation starts or ends.
  virtual void noteCommandStarted();
  virtual void noteCommandFinished();

  // JavaScript worker.
  virtual bool isTestEnvironment();
  virtual QCoro::Task<> ensurePluginModuleCached(QString key, QString source);
  virtual QCoro::Task<QString> evaluateScript(QString script, QString sourceUrl);

  // Persistence of the store.
  virtual void scheduleSave();
  virtual QCoro::Task<> saveNow();

  // Collections and requests.
  virtual void addRequestToActiveCollection();
  virtual void addDefaultCollection();
  virtual void addCollectionFromJson(Json collection);
  virtual void scheduleSend();
  virtual QCoro::Task<> sendActiveRequest();
  virtual QCoro::Task<std::optional<ResponseRecord>> sendRequestById(std::string requestId);

  // Targets: the answer of "ui.triggerTarget:<query>".
  virtual QCoro::Task<Json> queryUiTarget(std::string query);

  // Plugin bus.
  virtual Json buildBusState();
  virtual QCoro::Task<Json> applyBusAction(Json action, std::optional<std::string> pluginId);

  // Platform: one text file picked by the user; nothing when cancelled.
  virtual QCoro::Task<std::optional<PickedTextFile>> pickTextFile();
};

}  // namespace korvane
