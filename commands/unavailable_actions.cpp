/*
 * Answers action requests with a message that the feature is not available, and does nothing else.
 * Each entry point ignores its arguments and passes a feature name on to the view, which is held
 * weakly, and the message is started there without being awaited. The tasks handed back are
 * already finished, so a caller goes on at once and does not wait for the user to close the
 * message.
 */
#include "commands/unavailable_actions.h"

#include "core/error.h"
#include "core/tasks.h"
#include "commands/feature_unavailable.h"
#include "commands/message_dialogs.h"
#include "commands/studio_view_access.h"

namespace korvane {

namespace {

// The feature each entry point names in its message.
constexpr const char* kSavingFiles = "Saving files";
constexpr const char* kShowingForms = "Showing plugin forms";
constexpr const char* kPluginDataEditor = "The plugin data editor";
constexpr const char* kScanningDirectories = "Scanning plugin directories";
constexpr const char* kCollectionActions = "Running collection actions";
constexpr const char* kCreatingCollections = "Creating collections";
constexpr const char* kSavingToCollections = "Saving requests to collections";
constexpr const char* kPlatformActions = "Running platform actions";
constexpr const char* kBluetooth = "Bluetooth";
constexpr const char* kMcpActions = "Running MCP actions";
constexpr const char* kMicrophone = "Microphone access";
constexpr const char* kCamera = "Camera access";
constexpr const char* kAudioRecording = "Audio recording";
constexpr const char* kVoiceRecording = "Voice recording";
constexpr const char* kTranscription = "Audio transcription";
constexpr const char* kTriggeringTargets = "Triggering targets";
constexpr const char* kOpeningRequestTabs = "Opening request tabs";
constexpr const char* kWorkflowRecording = "Workflow recording";

// Has nothing to await, so the task is complete as soon as it is returned.
QCoro::Task<> done() { co_return; }

QCoro::Task<bool> answered(bool value) { co_return value; }

}  // namespace

std::string actionNotAvailableSentence(const std::string& feature) { return FeatureUnavailable(feature).sentence(); }

void reportNotAvailable(StudioViewAccess& view, const std::string& feature) {
  std::shared_ptr<DialogService> dialogs = view.dialogs();
  // Without a dialog service, or with a view that is not mounted, the request passes silently.
  if (!dialogs || !view.mounted()) return;
  // Started detached because this is a plain function with no task to return; it comes back while
  // the message may still be showing.
  startDetached(dialogs->showMessage({kNotAvailableTitle, actionNotAvailableSentence(feature)}),
                QStringLiteral("not available message"));
}

// The weak pointer keeps this object from prolonging the life of the view.
UnavailableActions::UnavailableActions(std::weak_ptr<StudioViewAccess> view) : view_(std::move(view)) {}

ActionFamilies UnavailableActions::families(const std::shared_ptr<UnavailableActions>& standIn) {
  // One object fills all six places, so the families share the same view and report alike.
  return ActionFamilies{standIn, standIn, standIn, standIn, standIn, standIn};
}

// Not a coroutine itself: the message is started during the call, even if the caller never awaits
// the task.
QCoro::Task<> UnavailableActions::report(const char* feature) {
  say(feature);
  return done();
}

void UnavailableActions::say(const char* feature) {
  // Once the view is gone nothing is shown, yet the caller still gets its finished task.
  if (std::shared_ptr<StudioViewAccess> view = view_.lock()) reportNotAvailable(*view, feature);
}

QCoro::Task<> UnavailableActions::saveFile(Json) { return report(kSavingFiles); }
QCoro::Task<> UnavailableActions::showForm(Json) { return report(kShowingForms); }
QCoro::Task<> UnavailableActions::editPluginData(Json) { return report(kPluginDataEditor); }
QCoro::Task<> UnavailableActions::scanDirectoryPicker(Json) { return report(kScanningDirectories); }

QCoro::Task<> UnavailableActions::runCollectionAction(Json) { return report(kCollectionActions); }
// The view passed in is not used; the message goes to the one given at construction.
QCoro::Task<> UnavailableActions::promptNewCollection(QPointer<StudioViewState>) {
  return report(kCreatingCollections);
}
QCoro::Task<> UnavailableActions::promptSaveToCollection(QPointer<StudioViewState>) {
  return report(kSavingToCollections);
}

QCoro::Task<> UnavailableActions::runPlatformAction(Json) { return report(kPlatformActions); }
QCoro::Task<> UnavailableActions::runBluetoothAction(Json) { return report(kBluetooth); }
QCoro::Task<> UnavailableActions::runMcpAction(Json) { return report(kMcpActions); }

QCoro::Task<> UnavailableActions::requestMicrophone(Json) { return report(kMicrophone); }
QCoro::Task<> UnavailableActions::requestCamera(Json) { return report(kCamera); }
QCoro::Task<> UnavailableActions::startAudioRecording(Json) { return report(kAudioRecording); }
// Start and stop name the same feature, so both show the same sentence.
QCoro::Task<> UnavailableActions::stopAudioRecording(Json) { return report(kAudioRecording); }
QCoro::Task<> UnavailableActions::startVoiceRecording(Json) { return report(kVoiceRecording); }
// Reported as voice recording, although it also covers transcribing; only transcribeAudio names
// transcription.
QCoro::Task<> UnavailableActions::stopVoiceAndTranscribe(Json) { return report(kVoiceRecording); }
QCoro::Task<> UnavailableActions::transcribeAudio(Json) { return report(kTranscription); }

QCoro::Task<> UnavailableActions::triggerTargetById(std::string) { return report(kTriggeringTargets); }
// The one entry point that answers with a value: false for any target, after the message has been
// started.
QCoro::Task<bool> UnavailableActions::triggerBuiltInTarget(std::string) {
  say(kOpeningRequestTabs);
  return answered(false);
}
// Returns no task, hence say directly instead of report.
void UnavailableActions::startRecording() { say(kWorkflowRecording); }
QCoro::Task<> UnavailableActions::stopRecordingWithPrompt() { return report(kWorkflowRecording); }

}  // namespace korvane
