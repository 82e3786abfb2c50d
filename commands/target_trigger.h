#pragma once
// Trigger by id: does what a click on a target would do, given only its id. The new-tab and add-body
// ids press the built-in request controls; any other id is looked up in the UI inventory's target
// registry, and the record then presses a built-in "core." target, toggles an accordion or collapsible
// section, runs its action map or queues its command (whose payload is built after the bound inputs
// are flushed).

#include "commands/studio_services.h"
#include "commands/studio_targets.h"

#include <QPointer>

#include <memory>
#include <string>

namespace korvane {

class StudioViewState;

inline constexpr const char* kTriggerByIdLogTag = "PLUGIN TRIGGER UI TARGET BY ID: ";
inline constexpr const char* kCouldNotCreateRequestTab = "Could not create a new request tab.";
inline constexpr const char* kCreateOrSelectRequestFirst = "Create or select a request first.";
inline constexpr const char* kTargetNotFound = "UI target not found: ";
inline constexpr const char* kTargetNotTriggerable = "UI target is not triggerable: ";

// The trigger half of the studio's targets. Built-in presses go to the services' targets (the
// built-in request controls); recording is not its business, so its recorder entries do nothing.
class TargetTrigger final : public StudioTargets {
 public:
  // The services are held weakly: they hold the targets that hold this trigger.
  TargetTrigger(StudioViewState& view, std::weak_ptr<StudioServices> services);

  QCoro::Task<> triggerTargetById(std::string targetId) override;
  QCoro::Task<bool> triggerBuiltInTarget(std::string targetId) override;
  void recordInteraction(std::string, Json) override {}
  void startRecording() override {}
  QCoro::Task<> stopRecordingWithPrompt() override;

 private:
  QPointer<StudioViewState> view_;
  std::weak_ptr<StudioServices> services_;
};

// Whether an action that a web page asks for triggers a target (by id, or through a
// "ui.triggerTarget:<query>" command) whose own action or command a page may not run
// (isRefusedPageAction); targets reached through further triggers are followed.
bool triggersRefusedPageTarget(StudioViewState& view, const Json& action);
// The same for a replayed recording's action, by the replay's rules (isRefusedReplayAction).
bool triggersRefusedReplayTarget(StudioViewState& view, const Json& action);

}  // namespace korvane
