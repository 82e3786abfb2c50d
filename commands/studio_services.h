#pragma once
// What the studio's action dispatchers reach outside themselves: their view, the command router, the
// plugin host, the targets and recorder, bound values, and the subsystems that own device, platform,
// file, form and collection actions. Each is one function the studio wiring fills in. An entry point
// that nobody has filled in yet answers "<feature> is not available yet." instead of failing.

#include "core/json.h"
#include "commands/message_dialogs.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class RuntimeUiRegistry;
class WorkspaceStore;

// "<feature> is not available yet." (the sentence of FeatureUnavailable); the message that stands in
// for it is titled kNotAvailableTitle.
std::string actionNotAvailableSentence(const std::string& feature);

// The subsystem entry points that carry out one action family each, awaited by the dispatchers.
enum class ActionEntry {
  saveFile,                  // "saveTextFile" and its aliases
  showForm,                  // "showForm"
  editPluginData,            // "editPluginData"
  scanDirectoryPicker,       // "scanDirectoryPicker"
  collectionAction,          // names beginning "collection."
  platform,                  // "platform.run" and its aliases
  bluetooth,                 // "bluetooth.run" and its aliases
  mcp,                       // "mcp.run"
  requestMicrophone,         // "media.requestMicrophone", "microphone.request"
  requestCamera,             // "media.requestCamera", "camera.request"
  startAudioRecording,       // "media.startAudioRecording", "microphone.startRecording"
  stopAudioRecording,        // "media.stopAudioRecording", "microphone.stopRecording"
  nativeVoiceStart,          // "nativeVoice.startRecording"
  nativeVoiceStopAndTranscribe,  // "nativeVoice.stopAndTranscribe"
  transcribeAudio,           // "openai.transcribeAudio"
};
// The feature name used in the "not available yet" message ("Bluetooth", "File saving"...).
std::string actionEntryFeature(ActionEntry entry);

using ActionHandler = std::function<QCoro::Task<>(Json action)>;

struct StudioServices {
  // The view the actions act on.
  std::function<bool()> mounted;
  // Null once the store is destroyed: actions re-check it after every await.
  QPointer<WorkspaceStore> store;
  std::shared_ptr<DialogService> dialogs;
  std::function<void()> scheduleRebuild;
  std::function<void(const QString&)> showNotice;
  // The view's runtime UI registry (made at first use).
  std::function<RuntimeUiRegistry*()> runtimeUi;
  // The view's live inputs: forget those whose bind path matches; focus a target's input after the
  // next frame; set a live input's text (caret to the end) when it differs; the live node registered
  // under a target id (null when none).
  std::function<void(const std::function<bool(const std::string&)>&)> disposeBoundInputsWhere;
  std::function<void(std::string targetId)> focusTarget;
  std::function<void(std::string targetId, std::string text)> setLiveInputText;
  std::function<Json(std::string targetId)> liveNode;

  // Command router and plugin host.
  std::function<QCoro::Task<Json>(std::string command, Json args)> executeCommand;
  std::function<void()> syncManagerStore;
  std::function<void()> scheduleAppRebuild;
  std::function<QCoro::Task<>()> rebuildAppDefinition;
  std::function<std::vector<std::string>()> sortedPluginIds;
  // After "core.plugin.installFromSource": select the installed plugin and open the plugin lists.
  std::function<void(Json next, std::vector<std::string> newIds)> selectPluginAfterInstall;
  std::function<QCoro::Task<>(Json action)> applyBusAction;
  std::function<Json()> collectNodeOwners;

  // Targets and the workflow recorder.
  std::function<QCoro::Task<>(std::string targetId)> triggerTargetById;
  // The depth of the command chain in progress: commands run from actions or results and target
  // triggers, one inside the other, each hold a level (ChainDepthGuard) until they end, so a chain
  // that would never end stops at kMaxCommandChainDepth. `queuedChainDepth` is the depth a command
  // queued right now carries into its run: set while a trigger starts, zero for a user's own press.
  int chainDepth = 0;
  int queuedChainDepth = 0;
  std::function<QCoro::Task<bool>(std::string targetId)> triggerBuiltInTarget;
  std::function<void(std::string kind, Json values)> recordInteraction;
  std::function<void()> startRecording;
  std::function<QCoro::Task<>()> stopRecordingWithPrompt;

  // Bound values, request tabs and collections.
  std::function<void(std::string path, std::string value)> setBoundValue;
  std::function<void()> syncActiveRequestIntoTabs;
  std::function<QCoro::Task<>()> saveActiveRequestToFirstCollection;
  // Asks the plugin host for a send of the active request (5 ms coalescing); returns at once.
  std::function<void()> scheduleSend;

  // The node action handler; with a dialog handle and closeAfter it closes that dialog afterwards.
  std::function<QCoro::Task<>(Json action, std::optional<DialogHandle> dialog, bool closeAfter)> handleNodeAction;

  // Subsystem entry points by action family.
  std::map<ActionEntry, ActionHandler> entries;

  bool isMounted() const { return !mounted || mounted(); }
};

using StudioServicesPtr = std::shared_ptr<StudioServices>;

// Shows the "not available yet" message for a feature without waiting for it to close.
void reportNotAvailable(const StudioServicesPtr& services, const std::string& feature);

// Runs the entry point of an action family, or reports that it is not available yet.
QCoro::Task<> runActionEntry(StudioServicesPtr services, ActionEntry entry, Json action);

// The view's store; fails when the services carry none.
WorkspaceStore& servicesStore(const StudioServices& services);

// Saves the store at once and, when the store still exists afterwards, notifies its listeners.
// Answers whether it still exists.
QCoro::Task<bool> saveNowThenNotify(QPointer<WorkspaceStore> store);

// A full rebuild of the app definition on its timer, then a rebuild of the view after the next frame.
void refreshAfterAction(const StudioServices& services);

// Appends a line to the plugin debug log: the entry is written, saved at once and the store notifies;
// then refreshAfterAction.
QCoro::Task<> appendPluginDebugLog(StudioServicesPtr services, std::string line);

}  // namespace korvane
