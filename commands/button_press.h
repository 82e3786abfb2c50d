#pragma once
// What pressing a `button` or an `iconButton` does. A button's `action` decides, in a fixed order,
// whether the press queues a command on the view's serial queue, triggers a target, runs an action
// map through the node action handler or opens a node modal; without an action its `command` is
// queued (two commands open built-in dialogs instead). An icon button only queues its command.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <string>

namespace korvane {

class StudioViewState;

inline constexpr const char* kDirectCommandNeedsName = "__command action requires a command name";
inline constexpr const char* kTriggerTargetNeedsId = "triggerTarget action requires a targetId";
inline constexpr const char* kRunCommandNeedsCommand = "runCommand action requires a command";
inline constexpr const char* kRunActionNeedsMap = "runAction action requires an action map";
// Shown for 4 seconds when a button's own command cannot be started; the error text follows.
inline constexpr const char* kButtonCommandFailed = "Command failed: ";

inline constexpr const char* kNewCollectionCommand = "core.collection.new";
inline constexpr const char* kSaveToCollectionCommand = "core.request.saveToCollection";

// Stamps the view's and the process's time of the last pointer interaction.
void markInteraction(StudioViewState& view);

// These two button commands open the collection dialogs (CollectionActions) instead of being queued.
// Nobody awaits these; a failing check ends the press with its sentence.
QCoro::Task<> handleButtonPress(QPointer<StudioViewState> view, Json node);
QCoro::Task<> handleIconButtonPress(QPointer<StudioViewState> view, Json node);

// The payload maps the queue builds when a button's command has its turn (bound inputs are flushed
// first).
Json buttonTextActionPayload(StudioViewState& view, const Json& node);
Json buttonCommandPayload(StudioViewState& view, const Json& actionMap);
Json buttonDirectCommandPayload(StudioViewState& view, const Json& actionMap);

}  // namespace korvane
