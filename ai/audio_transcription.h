#pragma once
// The action `openai.transcribeAudio`: a recorded clip goes to the OpenAI audio transcriptions
// endpoint as a multipart form, and the transcript (or why there is none) lands in the calling
// plugin's result slot. The microphone stop action hands its recordings on to the same action.

#include "commands/action_families.h"
#include "commands/studio_action_wiring.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

namespace korvane {

class PluginHost;
class StudioViewAccess;

inline constexpr const char* kTranscriptionPluginId = "voice-workflow-recorder";
inline constexpr const char* kTranscriptionModel = "whisper-1";
inline constexpr const char* kTranscriptionsPath = "/v1/audio/transcriptions";

inline constexpr const char* kTranscriptionNeedsAudio = "openai.transcribeAudio requires audioBase64.";
inline constexpr const char* kTranscriptionInvalidAudio = "Invalid audioBase64: ";  // + the decoder's text
inline constexpr const char* kTranscriptionNeedsKey =
    "OpenAI API key is required for audio transcription. Save one in the plugin builder first.";
inline constexpr const char* kTranscriptionMissingKeyCode = "missing_openai_api_key";
inline constexpr const char* kTranscriptionTimedOut = "OpenAI audio transcription timed out after 2 minutes.";
inline constexpr const char* kTranscriptionNotJson = "OpenAI returned a transcription that is not JSON.";
inline constexpr const char* kAudioTranscribed = "Audio transcribed.";
inline constexpr const char* kAudioWithoutSpeech = "Audio transcribed, but no speech was detected.";

// Transcribes the action's clip and writes the outcome into the result slot, saves, notifies and
// refreshes. A missing key and a failed reply are written into the slot; a missing or undecodable
// clip, a time-out, a transport failure and a 2xx body that is not JSON throw and write nothing.
QCoro::Task<> transcribeAudio(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, Json action);

// The media family with transcription served here; the other media actions go to `media`, the
// family this one wraps.
class AudioTranscriptionActions final : public MediaActions {
 public:
  AudioTranscriptionActions(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                            std::shared_ptr<MediaActions> media);

  QCoro::Task<> requestMicrophone(Json action) override;
  QCoro::Task<> requestCamera(Json action) override;
  QCoro::Task<> startAudioRecording(Json action) override;
  QCoro::Task<> stopAudioRecording(Json action) override;
  QCoro::Task<> startVoiceRecording(Json action) override;
  QCoro::Task<> stopVoiceAndTranscribe(Json action) override;
  QCoro::Task<> transcribeAudio(Json action) override;

 private:
  std::shared_ptr<StudioViewAccess> view_;
  QPointer<PluginHost> host_;
  std::shared_ptr<MediaActions> media_;
};

// The maker the start-up wiring installs ahead of the media bridge's, which then hands its stopped
// recordings to this family's transcription.
ActionFamilyMaker audioTranscriptionFamilyMaker();

}  // namespace korvane
