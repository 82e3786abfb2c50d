#pragma once
// The built-in targets that have no control of their own in the application but whose ids plugins,
// the assistant and recorded workflows trigger: "core.headers.addButton" and "core.body.addButton"
// add to the active request what the plugin data entries `pendingHeaderKeyValue` / `pendingKeyValue`
// hold, "core.request.sendButton" schedules a send and the new-tab ids open a new request tab, as the
// request tab strip's "+" does. Triggering by id goes to the trigger and recording to the recorder
// given.

#include "commands/studio_targets.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <memory>
#include <string>

namespace korvane {

class StudioRequests;
class StudioViewState;

inline constexpr const char* kAddHeaderTargetId = "core.headers.addButton";
inline constexpr const char* kAddBodyTargetId = "core.body.addButton";
inline constexpr const char* kSendTargetId = "core.request.sendButton";
inline constexpr const char* kHeaderNameLabel = "Header name";
inline constexpr const char* kHeaderValueLabel = "Header value";

// Adds the pending header to the active request; a blank pending name opens the Add Header dialog.
// False without an active request.
QCoro::Task<bool> addPendingHeader(QPointer<StudioViewState> view);
// Adds the pending body field (or the next free "field", "field2"...) to the active request's body.
// A body that is not a JSON object is kept and the notice says why. False without an active request.
QCoro::Task<bool> addPendingBodyField(QPointer<StudioViewState> view);
// The Add Header dialog: "Header name" and "Header value", both trimmed; a name sets the header of
// the request that was active when it opened, which is saved and shown.
QCoro::Task<> showAddHeaderDialog(QPointer<StudioViewState> view);

class BuiltInTargets final : public StudioTargets {
 public:
  BuiltInTargets(StudioViewState& view, std::shared_ptr<StudioRequests> requests, std::shared_ptr<StudioTargets> trigger,
                 std::shared_ptr<StudioTargets> recorder);

  QCoro::Task<> triggerTargetById(std::string targetId) override;
  QCoro::Task<bool> triggerBuiltInTarget(std::string targetId) override;
  void recordInteraction(std::string kind, Json values) override;
  void startRecording() override;
  QCoro::Task<> stopRecordingWithPrompt() override;

 private:
  QPointer<StudioViewState> view_;
  std::shared_ptr<StudioRequests> requests_;
  std::shared_ptr<StudioTargets> trigger_;
  std::shared_ptr<StudioTargets> recorder_;
};

}  // namespace korvane
