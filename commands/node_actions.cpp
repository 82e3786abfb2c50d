/*
 * Routes one action map to whatever carries it out, and wraps dropdown changes and table commands
 * around that routing. The public entries lead to runNodeAction, which checks the origin, tries
 * the directory scan and the device table, checks the `validate` rules, then runs a nested list or
 * picks one branch by name; an unclaimed name runs as a command. Lists recurse through
 * runNodeActions and stop at the first item that fails validation. The order matters, because an
 * earlier match returns before the later stages. Branches differ in whether they rebuild the view
 * and whether they may close the dialog.
 */
#include "commands/node_actions.h"

#include "core/clock.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/action_arguments.h"
#include "commands/action_vocabulary.h"
#include "commands/command_result_application.h"
#include "commands/node_action_validation.h"
#include "commands/origin_gate.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/plugin_data_merge.h"
#include "commands/runtime_action_dispatcher.h"
#include "commands/shared_actions.h"
#include "renderer/bind_paths.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/studio_view_state.h"
#include "renderer/ui_state_snapshot.h"

#include <QStringList>

#include <algorithm>

namespace korvane {
namespace {

// Several names can stand for one entry point, as `ble` and `bluetooth.run` both do.
struct DeviceEntry {
  std::vector<std::string> names;
  ActionEntry entry;
};

// Names are matched exactly, case included, against both the action's name and its `command`. The
// table is built on first use and shared afterwards.
const std::vector<DeviceEntry>& deviceEntries() {
  static const std::vector<DeviceEntry> table{
      {{"openai.transcribeAudio"}, ActionEntry::transcribeAudio},
      {{"nativeVoice.startRecording"}, ActionEntry::nativeVoiceStart},
      {{"nativeVoice.stopAndTranscribe"}, ActionEntry::nativeVoiceStopAndTranscribe},
      {{"media.requestMicrophone", "microphone.request"}, ActionEntry::requestMicrophone},
      {{"media.requestCamera", "camera.request"}, ActionEntry::requestCamera},
      {{"media.startAudioRecording", "microphone.startRecording"}, ActionEntry::startAudioRecording},
      {{"media.stopAudioRecording", "microphone.stopRecording"}, ActionEntry::stopAudioRecording},
      {{"bluetooth", "bluetooth.run", "ble", "ble.run"}, ActionEntry::bluetooth},
      {{"mcp.run"}, ActionEntry::mcp},
      {{"platform", "platform.run", "system", "system.run", "device.run", "network.run", "clipboard.run",
        "secureStorage.run"},
       ActionEntry::platform},
      {{"core.plugin.scanDirectoryPicker"}, ActionEntry::scanDirectoryPicker},
  };
  return table;
}

// runBusAction receives the action unchanged, so this list only decides that a name belongs to the
// bus.
const std::vector<std::string>& busNames() {
  static const std::vector<std::string> names{"pluginBus.output", "pluginBus.publish", "pluginBus.setVariable",
                                              "pluginBus.clearTrace", "bus.output", "bus.publish",
                                              "bus.setVariable", "bus.clearTrace"};
  return names;
}

// Runtime UI names in lower case and as the runtime dispatcher writes them.
const std::vector<std::pair<std::string, std::string>>& runtimeUiNames() {
  // Exact `ui.setText` and `ui.setValue` are claimed by setValueAction before this table is asked;
  // their rows serve other casings, such as `UI.SetText`, which becomes `ui.setText` here.
  static const std::vector<std::pair<std::string, std::string>> names{
      {"ui.remove", "ui.remove"},
      {"ui.hide", "ui.hide"},
      {"ui.show", "ui.show"},
      {"ui.settext", "ui.setText"},
      {"ui.setvalue", "ui.setValue"},
      {"ui.setprops", "ui.setProps"},
      {"ui.addclass", "ui.addClass"},
      {"ui.removeclass", "ui.removeClass"},
      {"ui.append", "ui.append"},
      {"ui.prepend", "ui.prepend"},
      {"ui.replacewith", "ui.replaceWith"},
      {"ui.empty", "ui.empty"},
      {"ui.resetruntimeui", "ui.resetRuntimeUi"},
      {"ui.resetruntimemutations", "ui.resetRuntimeMutations"},
      {"ui.clearruntimeui", "ui.clearRuntimeUi"},
      {"ui.showall", "ui.showAll"},
      {"ui.resethidden", "ui.resetHidden"},
  };
  return names;
}

// Answers the spelling to hand to the runtime dispatcher, or nothing when the name is not a
// runtime one. The first two checks return the name as written; only the table ignores case.
std::optional<std::string> runtimeHandOverName(const std::string& name) {
  if (name == "triggerTarget" || name == "ui.triggerTarget") return name;
  // Disable, enable and focus have no command of their own: only the runtime dispatcher applies them.
  if (isRuntimeOnlyUiActionName(name)) return name;
  const std::string lower = QString::fromStdString(name).toLower().toStdString();
  for (const auto& [key, canonical] : runtimeUiNames())
    if (key == lower) return canonical;
  return std::nullopt;
}

bool among(const std::string& text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The action's name and inner action: `action`, else `__action`; a map there is the inner action.
struct NamedAction {
  // Empty when the action has no name or holds a map in its place, so `name` and `inner` are never
  // both filled.
  std::string name;
  std::optional<Json> inner;
  std::optional<std::string> command;  // untrimmed
};

// `__action` is read only when `action` is not found. A map becomes `inner`, a null leaves both
// empty, and other values become text, so a number 5 gives the name `5`.
NamedAction namesOf(const Json& action) {
  NamedAction out;
  const Json* v = find(action, "action");
  if (!v) v = find(action, "__action");
  if (v && v->is_object())
    out.inner = *v;
  else if (v && !v->is_null())
    out.name = textForm(*v);
  out.command = argumentText(action, "command");
  return out;
}

// A missing `close` counts as true; an action has to say `close: false` to keep its dialog open.
bool closingAllowed(const Json& action) { return boolOf(action, "close").value_or(true); }

// With a handle, nothing closes if that dialog has already gone; without one, whichever dialog is
// on top closes. A view without a dialog service is left alone.
void closeDialog(const StudioServices& services, const std::optional<DialogHandle>& dialog) {
  std::shared_ptr<DialogService> dialogs = services.view->dialogs();
  if (!dialogs) return;
  if (dialog)
    dialogs->closeDialogWith(*dialog);
  else
    dialogs->closeTopDialog();
}

// The close rule: with closeAfter, closing allowed and the view still shown.
void closeAfterAction(const StudioServices& services, const Json& action, const std::optional<DialogHandle>& dialog,
                      bool closeAfter) {
  // The mounted test belongs here because the action was awaited first, and the view may have
  // disappeared meanwhile.
  if (closeAfter && closingAllowed(action) && services.isMounted()) closeDialog(services, dialog);
}

void rebuild(const StudioServices& services) { services.view->scheduleRebuild(); }

// Works on its own copy, so the caller's map keeps its fields. The settled name goes under
// `__action`, while an existing `action` key stays beside it.
Json named(Json action, const std::string& name) {
  action["__action"] = name;
  return action;
}

// Each entry through applyFieldValue's rules: headers replaced as text pairs (only when a request was
// active from the start), any other path written as text through the bound-value writer.
QCoro::Task<> setFieldsAction(StudioServicesPtr services, Json action) {
  WorkspaceStore& store = servicesStore(*services);
  if (const Json* fields = find(action, "fields"); fields && fields->is_object()) {
    // Taken once before the loop, so header entries all go to the same request whatever the other
    // writes do.
    const RequestPtr active = store.activeRequest;
    for (auto it = fields->begin(); it != fields->end(); ++it) {
      const Json& value = it.value();
      // True means the entry was a header write and is finished; otherwise it continues to the
      // bound-value writer.
      if (writeActiveRequestHeaders(active, it.key(), value)) continue;
      // A null clears the field: it is written as empty text, not as the word null.
      services->view->setBoundValue(it.key(), value.is_null() ? std::string() : textForm(value));
    }
    // This save is started but not awaited, so listeners are notified at once; setPluginDataAction
    // and setValueAction wait for theirs.
    startSaveNow(store);
    store.notify();
  }
  // The body awaits nothing, so this statement is what makes the function a coroutine; without it
  // no task would be returned.
  co_return;
}

QCoro::Task<> setPluginDataAction(StudioServicesPtr services, Json action) {
  const std::string key = argumentText(action, "key").value_or("");
  // Thrown before the store is touched, so a missing key changes nothing.
  if (key.empty()) throw AppException(kSetPluginDataNeedsKey);
  // A present `value` wins over `data`; with neither, the entry is set to null.
  const Json value = has(action, "value") ? action["value"] : action.value("data", Json());
  WorkspaceStore& store = servicesStore(*services);
  // With `preserveInputs` the value is merged, and the callback lets the merge choose which bound
  // inputs the view disposes. Otherwise the entry is replaced through the store.
  if (boolOf(action, "preserveInputs").value_or(false))
    mergePluginDataEntry(store, key, value, true, [services](const BindPathPredicate& predicate) {
      services->view->disposeBoundInputsWhere(predicate);
    });
  else
    store.setPluginDataEntry(key, value, false);
  // A false answer ends the action before the refresh; the value set above is not taken back here.
  if (!co_await saveNowThenNotify(&store)) co_return;
  refreshAfterAction(*services);
}

// Sets an input's text by target id. Both names change the live text and the runtime override, but
// only `ui.setValue` writes the bound path directly. It rebuilds the view itself, so its caller
// does not.
QCoro::Task<> setValueAction(StudioServicesPtr services, QPointer<StudioViewState> view, std::string name, Json action) {
  const std::string target = trimmedArgument(action, "targetId");
  if (target.empty()) co_return;
  const std::string value = argumentText(action, "value").value_or("");
  // Read before the text and overrides change, so the recorded step carries the node as it was
  // found.
  const Json node = services->view->liveNode(target);
  std::string bind = trimmedArgument(node, "bind");
  // The node's own `bind` comes first, then the bind known for this input id.
  if (bind.empty())
    if (auto it = inputBinds().find(target); it != inputBinds().end()) bind = trimmedText(it->second);
  std::string path = bind;
  // The built-in path fills `path` only. For target `urlInput` without a bind, `path` becomes
  // `activeRequest.url` while `bind` stays empty, and that empty text is recorded as `bindPath`.
  if (path.empty()) {
    static const std::pair<const char*, const char*> builtIn[] = {{"bodyEditor", "activeRequest.body"},
                                                                  {"urlInput", "activeRequest.url"},
                                                                  {"requestNameInput", "activeRequest.name"},
                                                                  {"methodDropdown", "activeRequest.method"}};
    for (const auto& [id, p] : builtIn)
      if (target == id) path = p;
  }
  // The live text reaches the bind at the next flush, so a text change counts as a write too.
  checkBindWriteOrigin(*services, path);
  services->view->setLiveInputText(target, value);
  if (name == "ui.setValue" && !path.empty()) services->view->setBoundValue(path, value);
  if (RuntimeUiRegistry* registry = services->view->runtimeUi()) {
    // Earlier overrides and replacements are dropped first, so older ones do not compete with the
    // new text. Both `value` and `text` are set, whichever of the two names was used.
    registry->removeOverrides(target);
    registry->removeReplacements(target);
    registry->setOverride(target, Json{{"value", value}, {"text", value}});
  }
  services->targets->recordInteraction(name == "ui.setValue" ? "setValue" : "setText",
                                       Json{{"value", value}, {"bindPath", bind}, {"node", node}, {"targetId", target}});
  if (!co_await saveNowThenNotify(&servicesStore(*services))) co_return;
  rebuild(*services);
}

// Adapts the dispatcher to the callback runChainedCommand expects, taking ownership of the
// services pointer and the answer.
QCoro::Task<> dispatchAnswer(StudioServicesPtr services, Json answer) {
  co_await dispatchPluginAction(std::move(services), std::move(answer));
}

// The command and the actions it answers hold one level of the studio's command chain, so a command
// answering an action that runs it again stops at the depth limit.
QCoro::Task<> commandFallback(StudioServicesPtr services, QPointer<StudioViewState> view, Json action, std::string cmd) {
  // `payload` is passed only when the action has one, so a command can tell a missing payload from
  // a null one. The complete action goes along too, and `uiState` is an empty map once the view is
  // gone.
  Json args = Json::object();
  if (has(action, "payload")) args["payload"] = action["payload"];
  args["action"] = action;
  args["uiState"] = view ? buildUiStateSnapshot(*view) : Json::object();
  co_await runChainedCommand(services, std::move(cmd), withAskingPlugin(std::move(args), action), dispatchAnswer);
}

// Declared ahead because runNodeAction and runNodeActions call each other when an action holds a
// list.
QCoro::Task<NodeActionReport> runNodeAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json action,
                                            std::optional<DialogHandle> dialog, bool closeAfter);

// Each map of the list in order; an item whose rules fail stops the list there.
QCoro::Task<NodeActionReport> runNodeActions(StudioServicesPtr services, QPointer<StudioViewState> view, Json list,
                                             std::optional<DialogHandle> dialog, bool closeAfter) {
  if (!list.is_array()) co_return NodeActionReport{};
  // For an empty list the unsigned subtraction wraps to the largest size_t, which is harmless
  // because the loop body never runs.
  const size_t last = list.size() - 1;
  for (size_t i = 0; i < list.size(); ++i) {
    // Skipped items still count as positions. In a list of two maps followed by a text, `last` is
    // 2, so the map at index 1 gets closeAfter false and the dialog stays open.
    if (!list[i].is_object()) continue;
    NodeActionReport report = co_await runNodeAction(services, view, list[i], dialog, closeAfter && i == last);
    // Items already run are not undone; the failing item's messages go back to the caller.
    if (report.outcome != NodeActionOutcome::done) co_return report;
  }
  co_return NodeActionReport{};
}

}  // namespace

// Keeps only the outcome; callers that need the messages use runNodeActionReporting.
QCoro::Task<NodeActionOutcome> handleNodeAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json action,
                                                std::optional<DialogHandle> dialog, bool closeAfter) {
  const NodeActionReport report = co_await runNodeAction(std::move(services), std::move(view), std::move(action),
                                                         dialog, closeAfter);
  co_return report.outcome;
}

// No dialog is tied to the action and closeAfter is off, but an explicit close action still closes
// the top dialog.
QCoro::Task<NodeActionReport> runNodeActionReporting(StudioServicesPtr services, QPointer<StudioViewState> view,
                                                     Json action) {
  co_return co_await runNodeAction(std::move(services), std::move(view), std::move(action), std::nullopt, false);
}

namespace {

// The stages run in a fixed order and the first match ends the search. Validation failure is the
// one outcome reported through the return value; exceptions from handlers pass to the caller.
QCoro::Task<NodeActionReport> runNodeAction(StudioServicesPtr services, QPointer<StudioViewState> view, Json action,
                                            std::optional<DialogHandle> dialog, bool closeAfter) {
  // Comes before every stage, and list items pass through here as well, so each one is checked on
  // its own.
  checkActionOrigin(*services, action);
  const NamedAction names = namesOf(action);
  const std::string& name = names.name;

  // 1. The plugin directory scan.
  const Json* type = find(action, "type");
  const bool native = type && type->is_string() && type->get<std::string>() == "native";
  // A `native` action carries the scan name in its own `name`; any other must carry it in the
  // inner map found under `action` or `__action`.
  const Json scanned = native ? action : names.inner.value_or(Json());
  if (argumentText(scanned, "name").value_or("") == "scanPluginDirectory") {
    co_await runActionEntry(services, ActionEntry::scanDirectoryPicker, action);
    co_return NodeActionReport{};
  }

  // 2. Device and platform actions, by name or command.
  for (const DeviceEntry& device : deviceEntries()) {
    // A match returns before the rules and the close step below, so a device action neither
    // evaluates `validate` nor closes the dialog. Inside a list it reports done and the next item
    // runs.
    if (among(name, device.names) || (names.command && among(*names.command, device.names))) {
      co_await runActionEntry(services, device.entry, action);
      if (device.entry == ActionEntry::scanDirectoryPicker) rebuild(*services);
      co_return NodeActionReport{};
    }
  }

  // 3. An action list.
  // The node's rules come first, for a list as for one action.
  if (std::vector<std::string> errors = nodeActionValidationErrors(services->view->store(), action); !errors.empty()) {
    // The messages are passed as a copy, because the report below still needs them after the
    // dialog closes.
    co_await showValidationFailure(services, errors);
    co_return NodeActionReport{NodeActionOutcome::validationFailed, std::move(errors)};
  }
  // A list takes over from the map's own name. Its items go through runNodeAction again, so they
  // may have rules or lists of their own.
  if (const Json* list = find(action, "actions"); list && list->is_array())
    co_return co_await runNodeActions(services, view, *list, dialog, closeAfter);

  // 4. One action.
  if (name == korvane::action::kClose) {
    // An explicit close ignores both `close` and closeAfter, and does not ask whether the view is
    // mounted.
    closeDialog(*services, dialog);
  } else if (name == korvane::action::kSetFields) {
    co_await setFieldsAction(services, action);
    rebuild(*services);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (name == korvane::action::kSendRequest) {
    co_await dispatchPluginAction(services, named(action, name));
    rebuild(*services);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (name.starts_with("collection.")) {
    // Any name with this prefix is claimed here, and the dialog stays open whatever closeAfter
    // says.
    co_await runActionEntry(services, ActionEntry::collectionAction, action);
    rebuild(*services);
  } else if (name == korvane::action::kDebugLog) {
    co_await dispatchPluginAction(services, named(action, name));
    rebuild(*services);
  } else if (name == korvane::action::kOwnershipInspect) {
    co_await dispatchPluginAction(services, named(action, name));
  } else if (name == korvane::action::kShowMessage) {
    std::shared_ptr<DialogService> dialogs = services->view->dialogs();
    // Here a missing dialog service is an error, whereas a validation failure without one passes
    // silently.
    if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
    // Waits until the message is dismissed, so the dialog that started the action closes after it,
    // not underneath it.
    co_await showMessageDialog(std::move(dialogs), action);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (name == korvane::action::kSetPluginData) {
    co_await setPluginDataAction(services, action);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (name == korvane::action::kEditPluginData) {
    co_await runActionEntry(services, ActionEntry::editPluginData, action);
    refreshAfterAction(*services);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (among(name, busNames())) {
    co_await runBusAction(services, action);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else if (name == "ui.setValue" || name == "ui.setText") {
    co_await setValueAction(services, view, name, action);
  } else if (auto runtime = runtimeHandOverName(name)) {
    // The name is replaced with the dispatcher's spelling, so `UI.Hide` arrives as `ui.hide`.
    co_await dispatchRuntimeAction(services, named(action, *runtime));
    rebuild(*services);
    closeAfterAction(*services, action, dialog, closeAfter);
  } else {
    // 7. Everything else runs as a command.
    const std::string cmd = names.command.value_or(name);
    if (cmd.empty()) co_return NodeActionReport{};
    co_await commandFallback(services, view, action, cmd);
    rebuild(*services);
    closeAfterAction(*services, action, dialog, closeAfter);
  }
  co_return NodeActionReport{};
}

}  // namespace

// The report is dropped, so a caller cannot tell a list stopped by validation from a finished one.
QCoro::Task<> runNodeActionList(StudioServicesPtr services, QPointer<StudioViewState> view, Json list,
                                std::optional<DialogHandle> dialog, bool closeAfter) {
  co_await runNodeActions(std::move(services), std::move(view), std::move(list), dialog, closeAfter);
}

// An absent value changes nothing. Otherwise the bind is written before the action starts, so an
// action reading it finds the new choice.
QCoro::Task<> handleDropdownChange(StudioServicesPtr services, QPointer<StudioViewState> view, Json node,
                                   std::string bind, std::optional<std::string> value) {
  if (!value) co_return;
  if (view) setBoundValue(*view, bind, *value);
  std::string command = argumentText(node, "changeCommand").value_or("");
  // The second key counts only when `changeCommand` is missing or null. An empty `changeCommand`
  // therefore blocks `onChangeCommand`, and the `onChange` map is tried next.
  if (!has(node, "changeCommand") || node["changeCommand"].is_null())
    command = argumentText(node, "onChangeCommand").value_or("");
  const std::string id = argumentText(node, "id").value_or("");
  Json action;
  if (!trimmedText(command).empty()) {
    action = Json{{"command", trimmedText(command)}, {"payload", {{"value", *value}, {"id", id}, {"bind", bind}}}};
  } else if (const Json* onChange = find(node, "onChange"); onChange && onChange->is_object()) {
    action = *onChange;
    // The action's own payload is kept, but `value`, `id` and `bind` are overwritten. A payload of
    // id `a` and x 1 keeps x and gets the node's id.
    Json payload = mapOf(*onChange, "payload");
    payload["value"] = *value;
    payload["id"] = id;
    payload["bind"] = bind;
    action["payload"] = std::move(payload);
  } else {
    co_return;
  }
  co_await handleNodeActionOf(services, std::move(action), std::nullopt, false);
}

QCoro::Task<> runTableCommand(StudioServicesPtr services, QPointer<StudioViewState> view,
                              std::optional<std::string> command, Json payload) {
  if (!command || trimmedText(*command).empty()) co_return;
  const std::string name = trimmedText(*command);
  // Done before the command starts, so the host works from the synchronised store.
  services->host->syncManagerStore();
  Json args = Json::object();
  args["payload"] = std::move(payload);
  args["uiState"] = view ? buildUiStateSnapshot(*view) : Json::object();
  Json result = co_await executeStudioCommand(services, name, std::move(args));
  // Only a map or a list is applied; a text, number, boolean or null answer is ignored.
  if (result.is_object() || result.is_array()) co_await applyCommandResult(services, std::move(result), name);
}

}  // namespace korvane
