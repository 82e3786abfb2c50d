#pragma once
// The one stand-in for the subsystems that are not built yet: every action family, and the targets
// and recorder. Each entry point shows "<feature> is not available yet." on the view instead of
// failing, and does nothing else.

#include "commands/action_families.h"
#include "commands/studio_targets.h"

#include <memory>
#include <string>

namespace korvane {

class StudioViewAccess;

// "<feature> is not available yet." (the sentence of FeatureUnavailable); the message that shows it
// is titled kNotAvailableTitle.
std::string actionNotAvailableSentence(const std::string& feature);

// Shows the "not available yet" message for a feature on the view without waiting for it to close.
void reportNotAvailable(StudioViewAccess& view, const std::string& feature);

class UnavailableActions final : public FileActions,
                                 public CollectionActions,
                                 public PlatformActions,
                                 public BluetoothActions,
                                 public McpActions,
                                 public MediaActions,
                                 public StudioTargets {
 public:
  // The view that shows the messages; held weakly, so a stand-in outliving its view stays silent.
  explicit UnavailableActions(std::weak_ptr<StudioViewAccess> view);

  // Every family served by one shared stand-in.
  static ActionFamilies families(const std::shared_ptr<UnavailableActions>& standIn);

  QCoro::Task<> saveFile(Json) override;
  QCoro::Task<> showForm(Json) override;
  QCoro::Task<> editPluginData(Json) override;
  QCoro::Task<> scanDirectoryPicker(Json) override;

  QCoro::Task<> runCollectionAction(Json) override;
  QCoro::Task<> promptNewCollection(QPointer<StudioViewState>) override;
  QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState>) override;

  QCoro::Task<> runPlatformAction(Json) override;
  QCoro::Task<> runBluetoothAction(Json) override;
  QCoro::Task<> runMcpAction(Json) override;

  QCoro::Task<> requestMicrophone(Json) override;
  QCoro::Task<> requestCamera(Json) override;
  QCoro::Task<> startAudioRecording(Json) override;
  QCoro::Task<> stopAudioRecording(Json) override;
  QCoro::Task<> startVoiceRecording(Json) override;
  QCoro::Task<> stopVoiceAndTranscribe(Json) override;
  QCoro::Task<> transcribeAudio(Json) override;

  QCoro::Task<> triggerTargetById(std::string) override;
  QCoro::Task<bool> triggerBuiltInTarget(std::string) override;
  void recordInteraction(std::string, Json) override {}
  void startRecording() override;
  QCoro::Task<> stopRecordingWithPrompt() override;

 private:
  // Shows the feature's message; report() also answers a task that is already done.
  void say(const char* feature);
  QCoro::Task<> report(const char* feature);

  std::weak_ptr<StudioViewAccess> view_;
};

}  // namespace korvane
