/*
 * Hands an action to the one subsystem method its entry stands for, so callers settle on an
 * ActionEntry and need not know which interface carries it out.
 */
#include "commands/action_families.h"

namespace korvane {

// Not a coroutine itself: the family's own task is returned and the action is moved into its call.
// The chosen family's pointer must be set; the others are not touched, so {mcp} alone is enough
// for ActionEntry::mcp.
QCoro::Task<> runActionEntry(const ActionFamilies& families, ActionEntry entry, Json action) {
  // With no default label, a compiler that checks enum switches can report a new entry that has no
  // case.
  switch (entry) {
    case ActionEntry::saveFile: return families.files->saveFile(std::move(action));
    case ActionEntry::showForm: return families.files->showForm(std::move(action));
    case ActionEntry::editPluginData: return families.files->editPluginData(std::move(action));
    case ActionEntry::scanDirectoryPicker: return families.files->scanDirectoryPicker(std::move(action));
    case ActionEntry::collectionAction: return families.collections->runCollectionAction(std::move(action));
    case ActionEntry::platform: return families.platform->runPlatformAction(std::move(action));
    case ActionEntry::bluetooth: return families.bluetooth->runBluetoothAction(std::move(action));
    case ActionEntry::mcp: return families.mcp->runMcpAction(std::move(action));
    case ActionEntry::requestMicrophone: return families.media->requestMicrophone(std::move(action));
    case ActionEntry::requestCamera: return families.media->requestCamera(std::move(action));
    case ActionEntry::startAudioRecording: return families.media->startAudioRecording(std::move(action));
    case ActionEntry::stopAudioRecording: return families.media->stopAudioRecording(std::move(action));
    case ActionEntry::nativeVoiceStart: return families.media->startVoiceRecording(std::move(action));
    case ActionEntry::nativeVoiceStopAndTranscribe: return families.media->stopVoiceAndTranscribe(std::move(action));
    case ActionEntry::transcribeAudio: return families.media->transcribeAudio(std::move(action));
  }
  // The lambda captures nothing, so its coroutine does not depend on the temporary closure.
  return [](Json) -> QCoro::Task<> { co_return; }(std::move(action));  // not reached: every entry is above
}

}  // namespace korvane
