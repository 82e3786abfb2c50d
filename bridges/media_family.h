#pragma once
// The media bridge's share of a studio view's action families: the microphone, camera and voice
// actions. Transcription keeps answering through the family it replaces (the AI assistant's
// transcription, installed ahead of this one).

#include "commands/studio_action_wiring.h"

#include <memory>

namespace korvane {

class MediaBridge;

// The one bridge of the process, on the devices module's clients, made at first use; its recordings
// are deleted when the application quits.
std::shared_ptr<MediaBridge> sharedMediaBridge();

// The maker the start-up wiring installs: serves `families.media` on the shared bridge.
ActionFamilyMaker mediaFamilyMaker();

}  // namespace korvane
