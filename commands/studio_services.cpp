#include "commands/studio_services.h"

#include "core/error.h"
#include "workspace/plugin_debug_log.h"
#include "workspace/save_scheduler.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"
#include "commands/feature_unavailable.h"

#include <QPointer>

namespace korvane {

std::string actionNotAvailableSentence(const std::string& feature) { return FeatureUnavailable(feature).sentence(); }

std::string actionEntryFeature(ActionEntry entry) {
  switch (entry) {
    case ActionEntry::saveFile: return "Saving files";
    case ActionEntry::showForm: return "Showing plugin forms";
    case ActionEntry::editPluginData: return "The plugin data editor";
    case ActionEntry::scanDirectoryPicker: return "Scanning plugin directories";
    case ActionEntry::collectionAction: return "Running collection actions";
    case ActionEntry::platform: return "Running platform actions";
    case ActionEntry::bluetooth: return "Bluetooth";
    case ActionEntry::mcp: return "Running MCP actions";
    case ActionEntry::requestMicrophone: return "Microphone access";
    case ActionEntry::requestCamera: return "Camera access";
    case ActionEntry::startAudioRecording:
    case ActionEntry::stopAudioRecording: return "Audio recording";
    case ActionEntry::nativeVoiceStart:
    case ActionEntry::nativeVoiceStopAndTranscribe: return "Voice recording";
    case ActionEntry::transcribeAudio: return "Audio transcription";
  }
  return "This action";
}

void reportNotAvailable(const StudioServicesPtr& services, const std::string& feature) {
  if (!services->dialogs || !services->isMounted()) return;
  startDetached(services->dialogs->showMessage({kNotAvailableTitle, actionNotAvailableSentence(feature)}),
                QStringLiteral("not available message"));
}

QCoro::Task<> runActionEntry(StudioServicesPtr services, ActionEntry entry, Json action) {
  auto it = services->entries.find(entry);
  if (it == services->entries.end() || !it->second) {
    reportNotAvailable(services, actionEntryFeature(entry));
    co_return;
  }
  co_await it->second(std::move(action));
}

WorkspaceStore& servicesStore(const StudioServices& services) {
  if (!services.store) throw AppException(actionNotAvailableSentence("The workspace store"));
  return *services.store;
}

void refreshAfterAction(const StudioServices& services) {
  if (services.scheduleAppRebuild) services.scheduleAppRebuild();
  if (services.scheduleRebuild) services.scheduleRebuild();
}

QCoro::Task<bool> saveNowThenNotify(QPointer<WorkspaceStore> store) {
  if (!store) co_return false;
  co_await saveNow(*store);
  if (!store) co_return false;
  store->notify();
  co_return true;
}

QCoro::Task<> appendPluginDebugLog(StudioServicesPtr services, std::string line) {
  QPointer<WorkspaceStore> store(&servicesStore(*services));
  // The entry notifies as it is written, so the console shows the line before the save completes.
  store->setPluginDataEntry(kPluginDebugLogsEntry, pluginDebugLogsWith(*store, line));
  if (!co_await saveNowThenNotify(store)) co_return;
  refreshAfterAction(*services);
}

}  // namespace korvane
