/*
 * Connects UI node events to the command layer: presses, dropdown changes and table commands start
 * detached tasks, while taps, drops and submitted input go to the view's command queue. Tab
 * buttons are offered to the request tabs first, and what those refuse goes to the node action
 * handler. Taps, drops and accepted tab commands are also reported to the interaction targets as
 * recorded steps. The event methods hold no state of their own; each works from the view it is
 * given. installNodeEvents registers the single handler object.
 */
#include "commands/node_event_handler.h"

#include "commands/action_caller.h"
#include "commands/button_press.h"
#include "commands/command_queue.h"
#include "commands/node_actions.h"
#include "commands/page_action_gate.h"
#include "commands/studio_action_wiring.h"
#include "commands/studio_services.h"
#include "commands/workflow_recorder.h"
#include "core/tasks.h"
#include "commands/runtime_action_dispatcher.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/request_tabs.h"
#include "renderer/studio_view_state.h"

#include <QPointer>

#include <mutex>

namespace korvane {
namespace {

// A "click" step of a node, which the workflow recorder keeps (and saves) while it records.
void recordNodeClick(StudioViewState& view, const Json& node) {
  StudioServicesPtr services = studioServicesOf(view);
  // Without services or targets the click goes unrecorded, and the caller carries on with its
  // command.
  if (!services || !services->targets) return;
  const Json* payload = find(node, "payload");
  // A node without a payload is recorded with a null one, so the step has the same keys either
  // way.
  services->targets->recordInteraction("click", Json{{"node", node},
                                                     {"command", textFormOf(node, "command")},
                                                     {"payload", payload ? *payload : Json()},
                                                     {"notify", true}});
}

void enqueueWithPayload(StudioViewState& view, const std::string& command, const Json& payload) {
  const QString name = QString::fromStdString(command);
  // The payload is captured by value because the queue may call this function after the event's
  // references have ended.
  enqueueCommand(view, name, [payload]() -> Json { return Json{{"payload", payload}}; }, name);
}

// A tab command carried out by the request tabs, as a step of the recording in progress.
void recordTabStep(const StudioServicesPtr& services, const Json& node, const std::string& command,
                   const Json* payload, const char* fallbackTarget) {
  if (!services || !services->targets) return;
  // The step's target is the node's `targetId`, then its `id`, then the fallback. A node with only
  // id `t1` is recorded as `t1`.
  std::string target = textFormOf(node, "targetId");
  if (target.empty()) target = textFormOf(node, "id");
  if (target.empty()) target = fallbackTarget;
  services->targets->recordInteraction("command", Json{{"targetId", target},
                                                       {"node", node},
                                                       {"command", command},
                                                       {"payload", payload ? *payload : Json()},
                                                       {"notify", true}});
}

// Runs a new-tab or switch-tab command on the view's request tabs; false when it is neither or the
// tabs refused it.
bool runNativeTabCommand(StudioViewState& view, const std::string& command, const Json* payload) {
  if (command == kNewTabCommand) return openNewRequestTab(view);
  if (command == kSwitchTabCommand) return switchRequestTab(view, payload ? *payload : Json());
  return false;
}

// Names the fallback target by the kind of command: the new-tab button for opening, the tab strip
// for switching.
const char* stepTargetFor(const std::string& command) {
  return command == kNewTabCommand ? kNewTabButtonId : kRequestTabsStripId;
}

// The press of a tab button's caption: the request tabs open a new tab or switch tabs themselves; a
// press they refuse, or any other, runs the node's `action` map, or its {command, payload}, through
// the node action handler.
QCoro::Task<> tabPress(QPointer<StudioViewState> view, Json node) {
  // The view may have been destroyed before this task runs; the guarded pointer is then null and
  // the press is dropped.
  if (!view) co_return;
  StudioServicesPtr services = studioServicesOf(*view);
  const std::string command = textFormOf(node, "command");
  // Recording follows success, so a command the tabs refused leaves no tab step behind.
  if (runNativeTabCommand(*view, command, find(node, "payload"))) {
    recordTabStep(services, node, command, find(node, "payload"), stepTargetFor(command));
    co_return;
  }
  const Json* action = find(node, "action");
  if (action && action->is_object()) {
    const std::string actionCommand = textFormOf(*action, "command");
    // The action map's own command gets the same chance with the tabs, using the payload from that
    // map rather than the node's. Only after a refusal does the whole map reach the handler.
    if (runNativeTabCommand(*view, actionCommand, find(*action, "payload"))) {
      recordTabStep(services, node, actionCommand, find(*action, "payload"), stepTargetFor(actionCommand));
      co_return;
    }
    co_await handleNodeAction(services, view, *action);
    co_return;
  }
  // With neither an action map nor a command there is nothing to run.
  if (!has(node, "command")) co_return;
  Json map = Json::object();
  // The command keeps its JSON form here; the text form above served only for comparing with the
  // tab commands.
  map["command"] = *find(node, "command");
  if (const Json* payload = find(node, "payload")) map["payload"] = *payload;
  co_await handleNodeAction(services, view, std::move(map));
}

QCoro::Task<> tabClose(QPointer<StudioViewState> view, Json node) {
  if (!view) co_return;
  StudioServicesPtr services = studioServicesOf(*view);
  const Json* command = find(node, "closeCommand");
  const Json* payload = find(node, "closePayload");
  // The name is tested first, so closeRequestTab is called only for the close-tab command. If it
  // refuses, the same command continues to the node action handler.
  if (textFormOf(node, "closeCommand") == kCloseTabCommand && closeRequestTab(*view, payload ? *payload : Json())) {
    recordTabStep(services, node, kCloseTabCommand, payload, kRequestTabsStripId);
    co_return;
  }
  // Both keys are always set, with null for what the node lacks, whereas tabPress omits a missing
  // payload.
  Json map = Json::object();
  map["command"] = command ? *command : Json();
  map["payload"] = payload ? *payload : Json();
  co_await handleNodeAction(services, view, std::move(map));
}

// The node with its actions marked as the plugin that contributed it, and no mark a plugin wrote.
Json owned(const Json& node) { return withCallerPlugin(node, nodeOwnerOf(node)); }

}  // namespace

// Returns at once while the press runs as a detached task; the node it gets is a marked copy, not
// the caller's reference.
void CommandNodeEvents::buttonPressed(StudioViewState& view, const Json& node) {
  startDetached(handleButtonPress(&view, owned(node)), QStringLiteral("button press"));
}

void CommandNodeEvents::iconButtonPressed(StudioViewState& view, const Json& node) {
  startDetached(handleIconButtonPress(&view, node), QStringLiteral("icon button press"));
}

// The mark is put on before the handler takes `onChange` out of the node, because the later origin
// check sees only the action map.
void CommandNodeEvents::dropdownChanged(StudioViewState& view, const Json& node, const std::string& bind,
                                        const std::string& value) {
  startDetached(handleDropdownChange(studioServicesOf(view), &view, owned(node), bind, value),
                QStringLiteral("dropdown change"));
}

// Submitted input waits its turn in the command queue, unlike the detached presses above.
void CommandNodeEvents::inputCommandSubmitted(StudioViewState& view, const std::string& command, const Json& node) {
  enqueueNodeCommand(view, QString::fromStdString(command), node);
}

void CommandNodeEvents::interactionRecorded(StudioViewState& view, const std::string& kind, const Json& values) {
  if (StudioServicesPtr services = studioServicesOf(view); services && services->targets)
    services->targets->recordInteraction(kind, values);
}

// Called ahead of the write, so the recorder receives the path and the new text before the value
// changes.
void CommandNodeEvents::bindWriteStarting(StudioViewState& view, const std::string& path, const std::string& text) {
  workflowRecorderOf(view)->recordBindWrite(path, text);
}

// Bypasses the queue, so the command may overlap with queued ones.
void CommandNodeEvents::commandRunImmediately(StudioViewState& view, const std::string& command,
                                              const Json& payload) {
  startDetached(runTableCommand(studioServicesOf(view), &view, command, payload), QStringLiteral("table command"));
}

// Not a coroutine itself: it hands back the task of the gate, or of the base class when the view
// is gone, so the caller gets an answer either way.
QCoro::Task<Json> CommandNodeEvents::pageActionCalled(QPointer<StudioViewState> view, Json node, Json arguments,
                                                      std::string callerUrl) {
  if (!view) return NodeEvents::pageActionCalled(view, std::move(node), std::move(arguments), std::move(callerUrl));
  return handlePageAction(studioServicesOf(*view), view, std::move(arguments), std::move(callerUrl), std::move(node));
}

// The click is recorded even when the node has no command, and before the command is queued, so
// the steps keep their order.
void CommandNodeEvents::nodeTapped(StudioViewState& view, const Json& node, const std::string& command) {
  markInteraction(view);
  recordNodeClick(view, node);
  if (!command.empty()) enqueueNodeCommand(view, QString::fromStdString(command), node);
}

// The command gets the payload of the drop, while the recorded click holds the node's own.
void CommandNodeEvents::nodeDropped(StudioViewState& view, const Json& node, const std::string& command,
                                    const Json& payload) {
  markInteraction(view);
  recordNodeClick(view, node);
  enqueueWithPayload(view, command, payload);
}

// An empty command returns before the interaction is marked, unlike nodeTapped, and no click is
// recorded.
void CommandNodeEvents::nodeCommandRun(StudioViewState& view, const std::string& command, const Json& payload) {
  if (command.empty()) return;
  markInteraction(view);
  enqueueWithPayload(view, command, payload);
}

void CommandNodeEvents::tabButtonPressed(StudioViewState& view, const Json& node) {
  startDetached(tabPress(&view, owned(node)), QStringLiteral("tab button press"));
}

void CommandNodeEvents::tabButtonClosePressed(StudioViewState& view, const Json& node) {
  startDetached(tabClose(&view, owned(node)), QStringLiteral("tab close press"));
}

// Repeated calls do nothing, also from several threads at once, so a handler set later by other
// means is not replaced by calling this again.
void installNodeEvents() {
  static std::once_flag once;
  std::call_once(once, [] {
    setNodeEvents(std::make_shared<CommandNodeEvents>());
  });
}

}  // namespace korvane
