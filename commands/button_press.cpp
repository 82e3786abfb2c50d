/*
 * Turns a press on a button or icon button into work for the view. The press is first stamped and
 * recorded as a click step, then the node's `action` or `command` picks one route: a queued
 * command, a triggered target, a node action or a modal. Queued commands carry a builder instead
 * of a finished payload, so that pending input is flushed and read when the command has its turn.
 * Since a press can outlive the view, views are passed on as QPointers, and the builders test
 * theirs before use.
 */
#include "commands/button_press.h"

#include "commands/shared_actions.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/command_chaining.h"
#include "commands/message_dialogs.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "commands/command_queue.h"
#include "plugins/last_interaction.h"
#include "renderer/studio_view_state.h"
#include "renderer/ui_state_snapshot.h"

#include <QDateTime>


namespace korvane {
namespace {

// The text form of a value, or none when it is absent or null.
std::optional<std::string> textFormIfGiven(const Json& map, const char* key) {
  // A missing key and an explicit null both give none, while an empty string counts as given.
  // Callers that need a non-empty text therefore test for that themselves.
  const Json* v = find(map, key);
  if (!v || v->is_null()) return std::nullopt;
  return textForm(*v);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Only for log lines, where a missing id or text shows as the word null.
QString orNull(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QStringLiteral("null");
}

// The recorder gets a step for the press itself, whatever becomes of it afterwards. A missing
// command is recorded as an empty text and a missing payload as null, so the step has the same
// four keys each time.
void recordClickStep(StudioViewState& view, const Json& node) {
  StudioServicesPtr services = studioServicesOf(view);
  const Json* payload = find(node, "payload");
  services->targets->recordInteraction(
      "click", Json{{"node", node},
                    {"command", textFormIfGiven(node, "command").value_or("")},
                    {"payload", payload ? *payload : Json()},
                    {"notify", true}});
}

void pressed(StudioViewState& view, const Json& node) {
  markInteraction(view);
  recordClickStep(view, node);
}

// The map is copied into the closure because the builder runs after the press has ended and its
// node is gone. If the view has gone by then, the payload is an empty object.
PayloadBuilder builderOf(QPointer<StudioViewState> view, Json map, Json (*build)(StudioViewState&, const Json&)) {
  return [view, map = std::move(map), build]() -> Json { return view ? build(*view, map) : Json::object(); };
}

void enqueue(StudioViewState& view, const std::string& command, PayloadBuilder builder) {
  const QString name = QString::fromStdString(command);
  enqueueCommand(view, name, std::move(builder), name);
}

// A failure of a button's own command (step 4): logged, kept in the plugin data and shown.
void reportCommandFailure(QPointer<StudioViewState> view, QPointer<WorkspaceStore> store, const Json& node,
                          const std::string& error) {
  const std::string command = textFormIfGiven(node, "command").value_or("");
  logLine(QStringLiteral("PLUGIN/UI BUTTON COMMAND ERROR command=%1 error=%2")
              .arg(QString::fromStdString(command), QString::fromStdString(error)));
  // The store is reported to separately from the view: with the view gone the error is still
  // written to the plugin data and saved, only the notice is left out.
  if (store) {
    const Json* payload = find(node, "payload");
    store->setPluginDataEntry("lastPluginRuntimeError", Json{{"message", error},
                                                              {"command", command},
                                                              {"payload", payload ? *payload : Json()},
                                                              {"createdAt", isoLocal(now())}});
    scheduleSave(*store);
  }
  if (view && view->mounted()) view->showNotice(QString::fromLatin1(kButtonCommandFailed) + QString::fromStdString(error));
}

// As this is a coroutine, whatever a prompt or `enqueueNodeCommand` throws reaches the `co_await`
// in `handleButtonPress`, which reports it. The two dialog commands are matched exactly, without
// trimming.
QCoro::Task<> runOwnCommand(QPointer<StudioViewState> view, Json node, std::string command) {
  if (command == kNewCollectionCommand || command == kSaveToCollectionCommand) {
    const std::shared_ptr<CollectionActions> collections = studioServicesOf(*view)->families.collections;
    if (command == kNewCollectionCommand)
      co_await collections->promptNewCollection(view);
    else
      co_await collections->promptSaveToCollection(view);
    co_return;
  }
  enqueueNodeCommand(*view, QString::fromStdString(command), node);
}

// The tests run from the most direct form to the most general, and the first match wins. A map
// with a non-blank `command` and no `__action` is queued at once, so its `type` or `__command` is
// not looked at. What matches nothing ends at the node action handler.
QCoro::Task<> actionMapPress(QPointer<StudioViewState> view, Json map) {
  const std::optional<std::string> command = textFormIfGiven(map, "command");
  // A map that has `__action` skips this step even when it also has a `command`, because
  // "runCommand" below reads that same key as its argument.
  if (command && !trimmed(*command).empty() && !has(map, "__action")) {
    enqueue(*view, trimmed(*command), builderOf(view, map, buttonCommandPayload));
    co_return;
  }
  if (has(map, "__command")) {
    std::string name = textFormIfGiven(map, "__command").value_or("");
    if (name.empty()) throw AppException(kDirectCommandNeedsName);
    const std::string plugin = textFormIfGiven(map, "__pluginId").value_or("");
    // A bare name is put in its plugin's namespace: `__pluginId` "demo" with `__command` "sync"
    // queues "demo.sync". A name that already has a dot, such as "core.sync", stays as it is, and
    // so does a bare name without a plugin id.
    if (!plugin.empty() && name.find('.') == std::string::npos) name = plugin + "." + name;
    enqueue(*view, name, builderOf(view, map, buttonDirectCommandPayload));
    co_return;
  }
  const Json* actionKey = find(map, "__action");
  // An `__action` that is not a string counts as empty, so the map goes on to the modal test and
  // the general handler instead of failing here.
  const std::string action = actionKey && actionKey->is_string() ? actionKey->get<std::string>() : std::string();
  if (action == "triggerTarget") {
    const std::string id = textFormIfGiven(map, "targetId").value_or("");
    if (id.empty()) throw AppException(kTriggerTargetNeedsId);
    co_await triggerTargetWithinDepth(studioServicesOf(*view), id);
    co_return;
  }
  if (action == "runCommand") {
    const std::string name = textFormIfGiven(map, "command").value_or("");
    if (name.empty()) throw AppException(kRunCommandNeedsCommand);
    enqueue(*view, name, builderOf(view, map, buttonCommandPayload));
    co_return;
  }
  StudioServicesPtr services = studioServicesOf(*view);
  if (action == "runAction") {
    // Only the inner map is handed on; the outer one merely wraps it. The check comes first
    // because the handler is given a reference to that map.
    const Json* inner = find(map, "action");
    if (!inner || !inner->is_object()) throw AppException(kRunActionNeedsMap);
    co_await handleNodeActionOf(services, *inner, std::nullopt, false);
    co_return;
  }
  const Json* type = find(map, "type");
  if (type && type->is_string() && type->get<std::string>() == "modal") {
    std::shared_ptr<DialogService> dialogs = services->view->dialogs();
    if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
    co_await showNodeModal(std::move(dialogs), map, nodeModalHooksFor(services));
    co_return;
  }
  co_await handleNodeActionOf(services, map, std::nullopt, false);
}

}  // namespace

void markInteraction(StudioViewState& view) {
  view.studioInteractionAt = QDateTime::fromMSecsSinceEpoch(nowMillis());
  stampLastInteraction();
}

// Flushing comes first so that text still being typed is stored before the command runs. The
// result holds the node's `payload` under that key, or is an empty object when the node has none.
Json buttonTextActionPayload(StudioViewState& view, const Json& node) {
  flushBoundInputs(view);
  if (const Json* payload = find(node, "payload")) return Json{{"payload", *payload}};
  return Json::object();
}

// Differs from the other two builders in passing the whole map through `followUpArgs` instead of
// picking out `payload`.
Json buttonCommandPayload(StudioViewState& view, const Json& actionMap) {
  flushBoundInputs(view);
  return followUpArgs(actionMap);
}

Json buttonDirectCommandPayload(StudioViewState& view, const Json& actionMap) {
  flushBoundInputs(view);
  if (const Json* payload = find(actionMap, "payload")) return Json{{"payload", *payload}};
  return Json::object();
}

// A non-blank text action goes before a map action, and the node's own `command` comes last. A
// blank text falls through: action " " with command "a.b" runs "a.b". The node is taken by value
// because it is still read after a suspension. Only the own command's failures are caught and
// reported here; those of the action routes leave through the task.
QCoro::Task<> handleButtonPress(QPointer<StudioViewState> view, Json node) {
  if (!view) co_return;
  pressed(*view, node);
  const Json* action = find(node, "action");
  if (action && action->is_string() && !trimmed(action->get<std::string>()).empty()) {
    const std::string raw = action->get<std::string>();
    logLine(QStringLiteral("PLUGIN/UI BUTTON STRING ACTION id=%1 text=%2 action=%3")
                .arg(orNull(textFormIfGiven(node, "id")), orNull(textFormIfGiven(node, "text")), QString::fromStdString(raw)));
    // The log line above keeps the text as it was written, while the queue gets the trimmed name.
    enqueue(*view, trimmed(raw), builderOf(view, node, buttonTextActionPayload));
    co_return;
  }
  if (action && action->is_object()) {
    co_await actionMapPress(view, *action);
    co_return;
  }
  const std::optional<std::string> command = textFormIfGiven(node, "command");
  if (!command) co_return;
  QPointer<WorkspaceStore> store = view->store();  // the command may outlive the view or the store
  std::string failure;
  try {
    co_await runOwnCommand(view, node, *command);
    co_return;
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  reportCommandFailure(view, store, node, failure);
}

QCoro::Task<> handleIconButtonPress(QPointer<StudioViewState> view, Json node) {
  if (!view) co_return;
  const std::optional<std::string> command = textFormIfGiven(node, "command");
  // Tested before the press is stamped, so an icon button without a command leaves neither an
  // interaction time nor a recorded step. `handleButtonPress` does it the other way round.
  if (!command) co_return;
  pressed(*view, node);
  enqueueNodeCommand(*view, QString::fromStdString(*command), node);
}

}  // namespace korvane
