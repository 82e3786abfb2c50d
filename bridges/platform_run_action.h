#pragma once
// The `platform.run` action: runs one platform operation and writes its envelope into the calling
// plugin's result slot (pluginData[<pluginId>]), with the status text and the last result beside it.
//
// Operations that answer without the user are cut short after 3 seconds with the time-out envelope;
// if they end later, their own envelope replaces it. Dialogs wait for the user and process runs for
// their own limit. A plugin's first process run, and its first use of a path outside its own folder,
// are asked of the user once per session.

#include "bridges/platform_bridge.h"
#include "bridges/platform_facilities.h"
#include "commands/action_families.h"
#include "core/json.h"
#include "core/shared_result.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace korvane {

class PluginHost;
class StudioViewAccess;
class WorkspaceStore;

inline constexpr const char* kDefaultPlatformPluginId = "platform-apis-test-plugin";
inline constexpr std::chrono::milliseconds kPlatformActionLimit{3000};

inline constexpr const char* kConsentTitle = "Plugin permission";
// "The plugin "<id>" wants to run programs on this computer, starting with <executable>. ..."
std::string processConsentQuestion(const std::string& pluginId, const std::string& executable);
// "The plugin "<id>" wants to use files outside its own folder, starting with <path>. ..."
std::string pathConsentQuestion(const std::string& pluginId, const std::string& path);
inline constexpr const char* kProcessesRefused = "The user did not allow this plugin to run programs.";
inline constexpr const char* kPathsRefused = "The user did not allow this plugin to use files outside its own folder.";

// The folder whose files a plugin may use without asking: <support directory>/plugin-files/<id>.
QString pluginFilesDirectory(const std::string& pluginId);

// What every view's platform actions share for the session: the facilities, the time limit, and the
// user's answers to the consent questions, per plugin.
class PlatformBridge {
 public:
  explicit PlatformBridge(PlatformFacilities facilities) : facilities_(std::move(facilities)) {}

  const PlatformFacilities& facilities() const { return facilities_; }
  std::chrono::milliseconds actionLimit() const { return actionLimit_; }
  void setActionLimit(std::chrono::milliseconds limit) { actionLimit_ = limit; }

  // The remembered answer, asking through `prompt` the first time (one question at a time per
  // plugin and reach; a second caller waits for the first answer). When the user cannot be asked,
  // the run is refused and nothing is remembered.
  static QCoro::Task<bool> consent(std::shared_ptr<PlatformBridge> bridge, std::shared_ptr<ConsentPrompt> prompt,
                                   std::string pluginId, OperationReach reach, std::string question);

 private:
  PlatformFacilities facilities_;
  std::chrono::milliseconds actionLimit_ = kPlatformActionLimit;
  std::map<std::pair<std::string, OperationReach>, std::shared_ptr<SharedResult<bool>>> answers_;
};

// The platform action family of one studio view.
class PlatformActionRunner final : public PlatformActions {
 public:
  PlatformActionRunner(std::shared_ptr<PlatformBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                       QPointer<PluginHost> host, std::shared_ptr<ConsentPrompt> consent);
  QCoro::Task<> runPlatformAction(Json action) override;

 private:
  std::shared_ptr<PlatformBridge> bridge_;
  std::shared_ptr<StudioViewAccess> view_;
  QPointer<PluginHost> host_;
  std::shared_ptr<ConsentPrompt> consent_;
};

// Writes the envelope into the slot: every key the slot held stays; the result key, platformStatus,
// lastPlatformResult and updatedAt are set; the store notifies, a save starts and the view refreshes.
void storePlatformResult(StudioViewAccess& view, PluginHost* host, const std::string& pluginId, const Json& envelope,
                         const std::string& resultKey);

// Sets the slot as the plugin's result slot, with updatedAt last, and waits for the save; then the store
// notifies, and the application and the view rebuild. Nothing follows the save once the store is gone.
QCoro::Task<> saveResultSlot(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                             QPointer<WorkspaceStore> store, std::string pluginId, Json slot);

// The plugin a bridge's run acts for: its consent and result slot. Only the host's mark counts (the
// plugin that returned the action, or contributed the UI node it came from, see action_caller.h), and
// it must name an installed plugin; an unmarked action, whatever `pluginId` it names, runs as the
// bridge's default one, so no action uses another plugin's consent or writes an application entry.
std::string resultSlotOwner(const Json& action, PluginHost* host, const std::string& defaultPluginId);

// "Platform <op> completed." or "Platform <op> failed: <error>".
std::string platformStatusText(const Json& envelope);

}  // namespace korvane
