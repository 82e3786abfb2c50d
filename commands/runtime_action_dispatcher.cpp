/*
 * Carries out the JSON actions that commands hand back. dispatchRuntimeAction is the way in: it
 * checks the origin, fills in the latest response, normalises modal actions, resolves the name
 * through its aliases and then takes one branch. Lists, multi items and the answers of commands
 * re-enter it, so one action can set off a whole tree of others. The branches share the workspace
 * store and the view's runtime UI registry, and many also record an interaction. The coroutines
 * take their arguments by value, since a reference to a caller's variable could dangle after a
 * suspension.
 */
#include "commands/runtime_action_dispatcher.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "core/unsupported_operation.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/action_arguments.h"
#include "commands/action_vocabulary.h"
#include "commands/command_chaining.h"
#include "commands/command_result_application.h"
#include "commands/origin_gate.h"
#include "commands/message_dialogs.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/plugin_data_merge.h"
#include "commands/shared_actions.h"
#include "renderer/runtime_ui_registry.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <map>

namespace korvane {

namespace {

// An empty object written to one of these plugin data keys asks setPluginData for the full reset;
// any other value is merged as usual.
constexpr std::string_view kTestResultKeys[] = {"runtimeUiMutationTestResults", "pluginApiManualTestResults"};
// Matched exactly, case included, once the target has been trimmed. Only together with an
// after-send key does a match change the path triggerTarget takes.
constexpr std::string_view kSendButtonIds[] = {"core.request.sendButton", "sendButton", "#sendButton",
                                               "#core.request.sendButton"};
constexpr const char* kAfterSendKeys[] = {"afterSendCommand", "postSendCommand", "responseCommand"};

// The array size is deduced, so a name table can grow without a length to keep in step.
template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The subsystem entry of each canonical name (aliases are read through the vocabulary).
const std::map<std::string, ActionEntry>& entryByName() {
  static const std::map<std::string, ActionEntry> table{
      {action::kShowForm, ActionEntry::showForm},
      {action::kSaveTextFile, ActionEntry::saveFile},
      {"nativeVoice.startRecording", ActionEntry::nativeVoiceStart},
      {"nativeVoice.stopAndTranscribe", ActionEntry::nativeVoiceStopAndTranscribe},
      {"media.requestMicrophone", ActionEntry::requestMicrophone},
      {"media.requestCamera", ActionEntry::requestCamera},
      {"media.startAudioRecording", ActionEntry::startAudioRecording},
      {"media.stopAudioRecording", ActionEntry::stopAudioRecording},
      {action::kBluetoothRun, ActionEntry::bluetooth},
      {action::kMcpRun, ActionEntry::mcp},
      {action::kPlatformRun, ActionEntry::platform},
      {"openai.transcribeAudio", ActionEntry::transcribeAudio},
  };
  return table;
}

// Runs a task nobody waits for; its failure becomes one debug line "<prefix><error>".
QCoro::Task<> reportingFailure(QCoro::Task<> task, std::string prefix) {
  // Awaiting inside the try brings the task's exception here. The error text has to be read within
  // the catch block, while the exception is still the current one.
  try {
    co_await std::move(task);
  } catch (...) {
    logLine(QString::fromStdString(prefix + currentErrorText()));
  }
}

// A view without a dialog service makes this throw, which the dispatcher turns into a debug line
// by wrapping the call in reportingFailure.
QCoro::Task<> showModalOf(StudioServicesPtr services, Json action) {
  std::shared_ptr<DialogService> dialogs = services->view->dialogs();
  if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
  co_await showPluginModal(std::move(dialogs), std::move(action));
}

// Throws instead of returning null, so callers can use the reference at once. Actions that need
// the registry therefore fail with a readable sentence when the view has none.
RuntimeUiRegistry& registryOf(const StudioServices& services) {
  RuntimeUiRegistry* registry = services.view->runtimeUi();
  if (!registry) throw AppException(actionNotAvailableSentence("Changing the runtime UI"));
  return *registry;
}

void record(const StudioServices& services, const std::string& kind, Json values) {
  services.targets->recordInteraction(kind, std::move(values));
}

void writeBound(const StudioServicesPtr& services, const std::string& path, const std::string& value) {
  services->view->setBoundValue(path, value);
}

// The arguments of a command run from an action: a copy of a map payload, and each after-send key
// the action holds, unchanged (null included), and the host's mark of the plugin that asks.
Json commandArgsOf(const Json& action) {
  Json args = Json::object();
  // Only a map is passed on. A payload that is a string or a list leaves the arguments without a
  // "payload" key.
  if (const Json* payload = find(action, "payload"); payload && payload->is_object()) args["payload"] = *payload;
  for (const char* key : kAfterSendKeys)
    if (const Json* value = find(action, key)) args[key] = *value;
  return withAskingPlugin(std::move(args), action);
}

void syncStores(const StudioServices& services) { services.host->syncManagerStore(); }

// Gives runChainedCommand a plain function to call with each answer. This closes the loop from
// action to command to answer and back to the dispatcher.
QCoro::Task<> dispatchAnswer(StudioServicesPtr services, Json answer) {
  co_await dispatchRuntimeAction(std::move(services), std::move(answer));
}

// Shared by runCommand and by the send button with an after-send command. The manager store is
// synced before the command starts, so callers need not do it themselves.
QCoro::Task<> runCommandThenDispatch(StudioServicesPtr services, std::string command, Json args) {
  syncStores(*services);
  co_await runChainedCommand(services, std::move(command), std::move(args), dispatchAnswer);
}

// "multi": each item once, in order; with a starter-mode command among them the setPluginData items
// are written without a refresh each and the app definition is rebuilt once at the end.
QCoro::Task<> runMulti(StudioServicesPtr services, Json action) {
  const Json* actions = find(action, "actions");
  // "steps" is read only when "actions" is absent or null. An empty "actions" list still wins, and
  // the action then does nothing. The items are copied, so they stay valid while the loop is
  // suspended.
  const Json items = actions && !actions->is_null() ? *actions : (has(action, "steps") ? action["steps"] : Json());
  if (!items.is_array()) co_return;
  // Decided over the whole list before the first item runs, so setPluginData items that stand
  // ahead of the starter-mode command are batched too.
  const bool starter = std::any_of(items.begin(), items.end(), isStarterModeRunCommand);
  for (const Json& item : items) {
    if (starter && item.is_object() && pluginActionNameOf(item) == action::kSetPluginData) {
      const std::string key = trimmedArgument(item, "key");
      if (!key.empty()) {
        // The last argument turns the refresh off; the rebuild after the loop makes up for it. An
        // item with a blank key falls through to the ordinary dispatch, where it has no effect.
        co_await applySetPluginData(services, key, item.value("value", Json()), false, false);
        continue;
      }
    }
    // Awaited one at a time, so an item sees the effects of those before it, and an exception ends
    // the loop with the remaining items not run.
    co_await dispatchRuntimeAction(services, item);
  }
  if (!starter) co_return;
  co_await services->host->rebuildAppDefinition();
  // The store is fetched anew because the items and the rebuild above could suspend; a pointer
  // taken before the loop might be stale here.
  WorkspaceStore* store = services->view->store();
  if (!store) co_return;  // gone while the items ran
  store->notify();
  services->view->scheduleRebuild();
}

// A blank key is ignored and a missing value is written as null. For a test key, {} starts the
// reset, while {"a": 1} takes the merge path at the end like any other entry.
QCoro::Task<> setPluginData(StudioServicesPtr services, Json action) {
  const std::string key = trimmedArgument(action, "key");
  if (key.empty()) co_return;
  const Json value = action.value("value", Json());
  const bool testKey = among(key, kTestResultKeys);
  if (testKey && value.is_object() && value.empty()) {
    logLine(kRuntimeTestResetLine);
    WorkspaceStore& store = servicesStore(*services);
    // The null name in the last pair stands for the key the action itself named. With the key
    // "pluginApiManualTestResults" the reset thus empties that entry and the three runtime UI
    // entries.
    const std::pair<const char*, Json> cleared[] = {{"runtimeHiddenTargets", Json::array()},
                                                    {"runtimeNodeOverrides", Json::object()},
                                                    {"runtimeNodeMutations", Json::object()},
                                                    {nullptr, Json::object()}};
    // The assignments below index by name, which the JSON type permits only on an object or null,
    // so any other content is replaced first.
    if (!store.pluginData.is_object()) store.pluginData = Json::object();
    // Written straight into the map first, so that no merge keeps old content.
    for (const auto& [entry, empty] : cleared) store.pluginData[entry ? entry : key] = empty;
    for (const auto& [entry, empty] : cleared) store.setPluginDataEntry(entry ? entry : key, empty, false);
    // Unlike the ordinary path, the reset waits for the save, and it refreshes only when that call
    // reports success. The store reference is not used again after this suspension.
    if (co_await saveNowThenNotify(&store)) refreshAfterAction(*services);
    co_return;
  }
  co_await applySetPluginData(services, key, value, boolOf(action, "preserveInputs").value_or(false), true);
}

// Each key of "fields" is a bind path or a name that writeActiveRequestHeaders takes over. Tabs,
// listeners and view are brought up to date once after the loop, not once per field.
QCoro::Task<> setFields(StudioServicesPtr services, Json action) {
  const Json* fields = find(action, "fields");
  if (!fields || !fields->is_object()) co_return;
  WorkspaceStore& store = servicesStore(*services);
  const RequestPtr active = store.activeRequest;
  for (auto it = fields->begin(); it != fields->end(); ++it) {
    const Json& value = it.value();
    // True means the entry was handled as headers of the active request; the text write below is
    // then skipped, as it would store the same value a second time in text form.
    if (writeActiveRequestHeaders(active, it.key(), value)) continue;
    writeBound(services, it.key(), textForm(value));
  }
  services->requests->syncActiveRequestIntoTabs();
  store.notify();
  refreshAfterAction(*services);
}

QCoro::Task<> runCommandAction(StudioServicesPtr services, Json action) {
  const std::string command = trimmedArgument(action, "command");
  if (command.empty()) co_return;
  // The origin is checked before the command is recorded or run, so a refusal that throws leaves
  // no trace of it in the recording.
  checkCommandOrigin(*services, command);
  record(*services, "command", Json{{"payload", action.value("payload", Json())}, {"command", command}});
  // Opening a tab goes through the built-in target and not through the command chain, so the
  // payload and after-send keys are not used. The view is refreshed only when the target reports
  // that it acted.
  if (command == kNewRequestTabCommand) {
    if (co_await services->targets->triggerBuiltInTarget(command)) refreshAfterAction(*services);
    co_return;
  }
  co_await runCommandThenDispatch(services, command, commandArgsOf(action));
}

QCoro::Task<> triggerTarget(StudioServicesPtr services, Json action) {
  const std::string target = firstTrimmedArgument(action, {"targetId", "query", "description"});
  if (target.empty()) co_return;
  const auto after = afterSendCommandInAction(action);
  // The after-send command is only tested for here; commandArgsOf copies its keys into the
  // arguments of the send command. A send button without one is triggered like any other target.
  if (among(target, kSendButtonIds) && after) {
    co_await runCommandThenDispatch(services, kSendCommand, commandArgsOf(action));
  } else {
    co_await triggerTargetWithinDepth(services, target);
  }
  // Recorded after the target has run, so a trigger that throws leaves no click behind.
  // runCommandAction does it the other way round and records first.
  record(*services, "click", Json{{"targetId", target}});
}

// The class list of the target's current `className` override: split on white space, duplicates
// dropped, first occurrence kept.
std::vector<std::string> currentClasses(const RuntimeUiRegistry& registry, const std::string& target) {
  // For example, "card  wide card" gives card, wide. Without an override the list is empty:
  // classes the node has of its own are not part of it.
  std::vector<std::string> classes;
  const Json overrides = registry.overridesFor(target);
  const QString text = QString::fromStdString(argumentText(overrides, "className").value_or(""));
  static const QRegularExpression space(QStringLiteral("\\s+"));
  for (const QString& part : text.split(space, Qt::SkipEmptyParts)) {
    std::string name = part.toStdString();
    if (std::find(classes.begin(), classes.end(), name) == classes.end()) classes.push_back(std::move(name));
  }
  return classes;
}

// The built-in inputs whose value lives in the active request.
std::string builtInBindPath(const std::string& target) {
  if (target == "bodyEditor") return "activeRequest.body";
  if (target == "urlInput") return "activeRequest.url";
  if (target == "requestNameInput") return "activeRequest.name";
  if (target == "methodDropdown") return "activeRequest.method";
  // An empty path means no bind is known, and setTextOrValue then skips the bound write.
  return {};
}

void setTextOrValue(const StudioServicesPtr& services, const std::string& name, const std::string& target,
                    const Json& action) {
  RuntimeUiRegistry& registry = registryOf(*services);
  const std::string value = argumentText(action, "value").value_or("");
  const Json node = services->view->liveNode(target);
  const std::string bind = trimmedArgument(node, "bind");
  // A bind on the live node wins over the built-in path. So "urlInput" writes activeRequest.url
  // only while its node names no bind.
  const std::string path = bind.empty() ? builtInBindPath(target) : bind;
  // The live text reaches the bind at the next flush, so a text change counts as a write too.
  checkBindWriteOrigin(*services, path);
  services->view->setLiveInputText(target, value);
  if (name == "ui.setValue" && !path.empty()) writeBound(services, path, value);
  // Earlier overrides and replacements are taken away first, so the new text is not combined with
  // them. An override set before, such as "disabled", therefore does not outlast a text change.
  registry.removeOverrides(target);
  registry.removeReplacements(target);
  registry.setOverride(target, Json{{"value", value}, {"text", value}});
  record(*services, name == "ui.setValue" ? "setValue" : "setText",
         Json{{"value", value}, {"bindPath", bind}, {"node", node}, {"targetId", target}});
}

// Runtime UI names, by their canonical name; false when the name is none of them.
bool applyRuntimeUi(const StudioServicesPtr& services, const std::string& name, const Json& action) {
  // Names arrive here with aliases already resolved, so the comparisons need only one spelling of
  // each. A true result means the name was recognised, even when a missing argument meant that
  // nothing changed.
  if (name == "ui.resetRuntimeUi") {
    // Inputs bound to the variable importer's draft are disposed of before the registry is reset.
    services->view->disposeBoundInputsWhere(isVariableImporterDraftPath);
    registryOf(*services).resetRuntimeUi();
    return true;
  }
  if (name == "ui.showAll") {
    registryOf(*services).clearHidden();
    return true;
  }
  if (name == "ui.focus") {
    std::string id;
    // A textual targetId or id, even a blank one, rules out the selector. Otherwise every '#' is
    // dropped from the selector, so "#urlInput" focuses urlInput.
    if (argumentText(action, "targetId") || argumentText(action, "id")) {
      id = firstTrimmedArgument(action, {"targetId", "id"});
    } else {
      id = argumentText(action, "selector").value_or("");
      id.erase(std::remove(id.begin(), id.end(), '#'), id.end());
      id = trimmedText(id);
    }
    if (!id.empty()) services->view->focusTarget(id);
    return true;
  }
  static constexpr std::string_view targeted[] = {
      "ui.remove",   "ui.hide",      "ui.show",     "ui.setText",  "ui.setValue",    "ui.setProps",   "ui.disable",
      "ui.enable",   "ui.append",    "ui.prepend",  "ui.replaceWith", "ui.empty",    "ui.addClass",   "ui.removeClass"};
  // False sends the action on to the plugin action dispatcher. A known name without a target
  // returns true below, so it ends here and is not passed on.
  if (!among(name, targeted)) return false;
  const std::string target = trimmedArgument(action, "targetId");
  if (target.empty()) return true;
  RuntimeUiRegistry& registry = registryOf(*services);

  if (name == "ui.remove" || name == "ui.hide" || name == "ui.show") {
    registry.setHidden(target, name != "ui.show");
    // Cutting the first three characters removes "ui.", so "ui.hide" is recorded as "hide".
    record(*services, name.substr(3), Json{{"targetId", target}});
  } else if (name == "ui.setText" || name == "ui.setValue") {
    setTextOrValue(services, name, target, action);
  } else if (name == "ui.setProps") {
    const Json* props = find(action, "props");
    if (!props || !props->is_object()) return true;
    registry.removeOverrides(target);
    registry.removeReplacements(target);
    // Goes through the view, not straight to the registry, because the override is stored with the
    // plugin that asked for it; an empty name means no plugin.
    services->view->setRuntimeOverride(target, *props, callerPluginOf(action).value_or(""));
    record(*services, "setProps", Json{{"targetId", target}, {"props", *props}});
  } else if (name == "ui.disable" || name == "ui.enable") {
    registry.removeOverrides(target);
    registry.removeReplacements(target);
    registry.setOverride(target, Json{{"disabled", name == "ui.disable"}});
  } else if (name == "ui.append" || name == "ui.prepend" || name == "ui.replaceWith") {
    const Json* node = find(action, "node");
    if (!node || !node->is_object()) return true;
    registry.removeOverrides(target);
    // The inserted node belongs to the plugin whose action this is; to none for the user, a page or a replay.
    const std::string owner = callerPluginOf(action).value_or("");
    // A replacement discards earlier mutations of the target, since they belonged to the content
    // it replaces. Appending and prepending discard only a replacement, so nodes added before
    // remain.
    if (name == "ui.replaceWith") {
      registry.removeMutations(target);
      registry.replaceTargetWith(target, *node, owner);
    } else {
      registry.removeReplacements(target);
      if (name == "ui.append")
        registry.appendToTarget(target, *node, owner);
      else
        registry.prependToTarget(target, *node, owner);
    }
    record(*services, name.substr(3), Json{{"targetId", target}, {"node", *node}});
  } else if (name == "ui.empty") {
    registry.removeOverrides(target);
    registry.removeMutations(target);
    registry.markTargetEmpty(target);
    record(*services, "empty", Json{{"targetId", target}});
  } else {  // ui.addClass, ui.removeClass
    const std::string className = trimmedArgument(action, "className");
    if (className.empty()) return true;
    // The classes have to be read before removeOverrides below, which would take away the list
    // being edited.
    std::vector<std::string> classes = currentClasses(registry, target);
    auto at = std::find(classes.begin(), classes.end(), className);
    if (name == "ui.addClass" && at == classes.end()) classes.push_back(className);
    if (name == "ui.removeClass" && at != classes.end()) classes.erase(at);
    std::string joined;
    for (const auto& c : classes) joined += (joined.empty() ? "" : " ") + c;
    registry.removeOverrides(target);
    registry.removeReplacements(target);
    // Removing the last class stores an empty className, not the absence of an override. Adding a
    // class already present stores the same list again.
    registry.setOverride(target, Json{{"className", joined}});
  }
  return true;
}

}  // namespace

std::string latestResponseBody(const Json& pluginData) {
  return argumentText(pluginData, "lastResponseBody").value_or("");
}

Json applyLatestResponseOverride(const Json& pluginData, const Json& action) {
  const std::string body = latestResponseBody(pluginData);
  // With no response yet, or one of white space only, the action keeps its own text, so a dialog
  // never has its message replaced by a blank.
  if (trimmedText(body).empty()) return action;
  const std::string name = argumentText(action, "__action").value_or("");
  const std::string title = argumentText(action, "title").value_or("");
  // Lower-casing lets "Response" and "RESPONSE_BODY" count as well as the plain spellings.
  const std::string kind = QString::fromStdString(argumentText(action, "kind").value_or("")).toLower().toStdString();
  const bool wanted = boolOf(action, "forceLatestResponse").value_or(false) || kind == "response" ||
                      kind == "responsebody" || kind == "response_body";
  if (!wanted) return action;
  Json copy = action;
  if (name == action::kShowMessage) {
    copy["message"] = body;
  } else if (name == action::kShowModal) {
    // Replaces whatever content the action carried with a panel holding a heading and a read-only
    // text area. The heading is the action's title, or "Response Body" without one.
    copy["content"] = Json{
        {"type", "panel"},
        {"id", "runtimeLatestResponseModalContent"},
        {"children", Json::array({Json{{"type", "text"}, {"value", title.empty() ? "Response Body" : title}},
                                  Json{{"type", "textarea"},
                                       {"id", "runtimeLatestResponseModalTextArea"},
                                       {"value", body},
                                       {"readonly", true}}})}};
  }
  return copy;
}

bool isStarterModeRunCommand(const Json& item) {
  return item.is_object() && pluginActionNameOf(item) == action::kRunCommand &&
         argumentText(item, "command").value_or("").starts_with("core.starterMode.");
}

// Compares the canonical name, so aliases are covered without being listed. isRuntimeUiActionName
// compares the name as given, which is why its table spells the aliases out.
bool isRuntimeOnlyUiActionName(std::string_view name) {
  const std::string canonical = canonicalActionName(name);
  return canonical == "ui.disable" || canonical == "ui.enable" || canonical == "ui.focus";
}

bool isRuntimeUiActionName(std::string_view name) {
  static constexpr std::string_view names[] = {
      "ui.remove",      "ui.hide",         "ui.show",          "ui.setText",        "ui.setValue",
      "ui.setProps",    "ui.disable",      "ui.enable",        "ui.append",         "ui.prepend",
      "ui.replaceWith", "ui.empty",        "ui.addClass",      "ui.removeClass",    "ui.resetRuntimeUi",
      "ui.resetRuntimeMutations",          "ui.clearRuntimeUi", "ui.showAll",       "ui.resetHidden",
      "ui.focus",       "ui.requestFocus", "focus",            "triggerTarget",     "ui.triggerTarget"};
  return among(name, names);
}

// Contains no suspension point, so the merge and the notification are done by the time the call
// returns; the save is only started. The merge calls back to dispose of bound inputs whose path
// the predicate picks.
QCoro::Task<> applySetPluginData(StudioServicesPtr services, std::string key, Json value, bool preserveInputs,
                                 bool refresh) {
  WorkspaceStore& store = servicesStore(*services);
  mergePluginDataEntry(store, key, value, preserveInputs,
                       [services](const BindPathPredicate& predicate) {
                         services->view->disposeBoundInputsWhere(predicate);
                       });
  store.notify();
  startSaveNow(store);
  if (refresh) refreshAfterAction(*services);
  co_return;
}

QCoro::Task<> dispatchRuntimeAction(StudioServicesPtr services, Json action) {
  if (action.is_array()) {
    // Items run strictly one after another and may themselves be lists. Each gets its own origin
    // check in the nested call.
    for (const Json& item : action) co_await dispatchRuntimeAction(services, item);
    co_return;
  }
  if (!action.is_object()) co_return;
  // Checked on the action as it came in, before the response body is filled in and before any
  // branch can act.
  checkActionOrigin(*services, action);
  const WorkspaceStore* store = services->view->store();
  const Json pluginData = store ? store->pluginData : Json::object();
  // The response body goes in before the modal is normalised, so the content built from it passes
  // through the same normalisation as content the caller supplied.
  Json prepared = normaliseModalAction(applyLatestResponseOverride(pluginData, action));
  const std::string name = actionNameOf(prepared);

  if (isRobotActionName(name)) throw UnsupportedOperation(kRobotDriverDisabled);
  if (name.starts_with("ui."))
    logLine(QStringLiteral("RUNTIME ACTION IN type=%1 target=%2")
                .arg(QString::fromStdString(name),
                     QString::fromStdString(argumentText(prepared, "targetId").value_or(""))));

  // The branches compare the canonical name, while the log line above uses the name as given; an
  // alias without the "ui." prefix, such as "focus", runs without that line.
  const std::string canonical = canonicalActionName(name);
  if (canonical == action::kMulti) {
    co_await runMulti(services, std::move(prepared));
  } else if (canonical == action::kShowMessage) {
    // Deliberately not awaited, as is the modal below: the actions that follow in a list go on
    // while the dialog is open, and a failure reaches the log and not the caller.
    reportingFailure(dispatchPluginAction(services, std::move(prepared)), kShowMessageActionFailed);
  } else if (canonical == action::kShowModal) {
    reportingFailure(showModalOf(services, std::move(prepared)), kShowModalActionFailed);
  } else if (auto entry = entryByName().find(canonical); entry != entryByName().end()) {
    co_await runActionEntry(services, entry->second, std::move(prepared));
  } else if (canonical == action::kSetPluginData) {
    co_await setPluginData(services, std::move(prepared));
  } else if (canonical == action::kSetFields) {
    co_await setFields(services, std::move(prepared));
  } else if (isPluginBusActionName(canonical)) {
    co_await runBusAction(services, std::move(prepared));
  } else if (canonical == action::kSaveActiveRequestToCollection) {
    co_await services->requests->saveActiveRequestToFirstCollection();
  } else if (canonical == action::kRunCommand) {
    co_await runCommandAction(services, std::move(prepared));
  } else if (canonical == action::kTriggerTarget) {
    co_await triggerTarget(services, std::move(prepared));
  } else if (!applyRuntimeUi(services, canonical, prepared)) {
    co_await dispatchPluginAction(services, std::move(prepared));
  }
}

}  // namespace korvane
