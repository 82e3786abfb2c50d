#include "commands/plugin_action_dispatcher.h"

#include "core/clock.h"
#include "core/error.h"
#include "workspace/plugin_debug_log.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/action_arguments.h"
#include "commands/action_vocabulary.h"
#include "commands/command_chaining.h"
#include "commands/command_result_application.h"
#include "commands/origin_gate.h"
#include "commands/runtime_action_dispatcher.h"
#include "commands/shared_actions.h"

#include <algorithm>

namespace korvane {

namespace {

// A copy that the runtime dispatcher, which reads only `__action`, recognises.
Json namedForRuntime(Json action, const std::string& name) {
  action["__action"] = name;
  return action;
}

// The after-send form of a send: without an after-send command the plugin host sends on its own;
// with one, the router's send runs that command and its answer comes back here.
QCoro::Task<> dispatchAnswer(StudioServicesPtr services, Json answer) {
  co_await dispatchPluginAction(std::move(services), std::move(answer));
}

// The manager store is synced before either kind of send. Without an after-send command the send
// is only scheduled, so the rebuild below does not wait for it; with one, the chained command is
// awaited first.
QCoro::Task<> sendRequest(StudioServicesPtr services, Json action) {
  const auto after = afterSendCommandInAction(action);
  services->host->syncManagerStore();
  if (!after) {
    services->requests->scheduleSend();
  } else {
    Json args = Json::object();
    if (const Json* payload = find(action, "payload"); payload && payload->is_object()) args["payload"] = *payload;
    // Whichever of the three spellings the action used is passed on under its own key.
    for (const char* key : {"afterSendCommand", "postSendCommand", "responseCommand"})
      if (const Json* value = find(action, key)) args[key] = *value;
    co_await runChainedCommand(services, kSendCommand, std::move(args), dispatchAnswer);
  }
  services->view->scheduleRebuild();
}

QCoro::Task<> inspectOwnership(StudioServicesPtr services, Json action) {
  // A caller may name the entry to write; otherwise the default registry entry is overwritten.
  const std::string key = argumentText(action, "resultKey").value_or(kOwnershipRegistryEntry);
  WorkspaceStore& store = servicesStore(*services);
  const Json owners = services->view->collectNodeOwners();
  store.setPluginDataEntry(key, Json{{"owners", owners}, {"updatedAt", isoLocal(now())}}, false);
  // If the save reports false, the refresh is skipped, though the entry has already been set in
  // the store.
  if (!co_await saveNowThenNotify(&store)) co_return;
  refreshAfterAction(*services);
}

QCoro::Task<> runMultiItems(StudioServicesPtr services, Json action) {
  const Json* actions = find(action, "actions");
  // `steps` is read only when `actions` is absent or null. An empty `actions` list is still a
  // list, so it wins and nothing runs.
  const Json items = actions && !actions->is_null() ? *actions : (has(action, "steps") ? action["steps"] : Json());
  if (!items.is_array()) co_return;
  // Items run strictly one after another, each awaited before the next starts. An exception from
  // one leaves the loop, so later items do not run.
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    Json copy = item;
    // An item named only by `__action` gets the same name under `action`; a name already there is
    // kept.
    if (has(copy, "__action") && !has(copy, "action")) copy["action"] = copy["__action"];
    const std::string name = pluginActionNameOf(copy);
    // Names only the runtime dispatcher applies would otherwise run as commands of that name.
    if (isRuntimeOnlyUiActionName(name))
      co_await dispatchRuntimeAction(services, namedForRuntime(std::move(copy), name));
    else
      co_await handleNodeActionOf(services, std::move(copy), std::nullopt, false);
  }
}

QCoro::Task<> startRecording(StudioServicesPtr services) {
  services->targets->startRecording();
  services->view->scheduleRebuild();
  co_return;
}

QCoro::Task<> stopRecording(StudioServicesPtr services) {
  co_await services->targets->stopRecordingWithPrompt();
  services->view->scheduleRebuild();
}

// Writes the fields first and waits for that, so the send that may follow starts after the write.
// Either flag is enough: `send` false with `sendAfterSetFields` true still sends.
QCoro::Task<> setFieldsThenSend(StudioServicesPtr services, Json action) {
  Json fields = Json::object();
  // The parameter `action` does not hide the namespace here, because a name before `::` is looked
  // up only among namespaces and types.
  fields["action"] = action::kSetFields;
  fields["fields"] = action.value("fields", Json());
  co_await handleNodeActionOf(services, std::move(fields), std::nullopt, false);
  const bool send = boolOf(action, "send").value_or(false) || boolOf(action, "sendAfterSetFields").value_or(false);
  if (!send) co_return;
  co_await runChainedCommand(services, kSendCommand, Json::object(), dispatchAnswer);
}

// The stand-in node action handler (see the header).
QCoro::Task<> standInNodeAction(StudioServicesPtr services, Json action, std::optional<DialogHandle> dialog,
                                bool closeAfter) {
  const std::string name = nodeActionNameOf(action);
  std::shared_ptr<DialogService> dialogs = services->view->dialogs();
  if (name == action::kClose) {
    // The dialog closes even if `closeAfter` is false, because closing is the action itself.
    if (dialogs && dialog) dialogs->closeDialogWith(*dialog);
    co_return;
  }
  // UI names are tried before the command branch at the end, which would otherwise run them as
  // commands.
  const auto runtimeName = runtimeUiActionForCommand(trimmedText(name));
  if (runtimeName || isRuntimeUiActionName(name)) {
    co_await dispatchRuntimeAction(services, namedForRuntime(action, runtimeName.value_or(name)));
    services->view->scheduleRebuild();
  } else if (name == action::kShowMessage) {
    if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
    co_await showMessageDialog(dialogs, action);
  } else if (name == action::kSetFields) {
    co_await dispatchRuntimeAction(services, namedForRuntime(action, name));
  } else {
    // An explicit `command` wins over the action's name. If the chosen text is blank, the return
    // below also skips closing the dialog.
    const std::string command = argumentText(action, "command").value_or(name);
    if (trimmedText(command).empty()) co_return;
    // The command receives the whole action, and its payload a second time at the top level.
    Json args{{"action", action}};
    if (has(action, "payload")) args["payload"] = action["payload"];
    co_await runChainedCommand(services, command, withAskingPlugin(std::move(args), action), dispatchAnswer);
  }
  // The action can keep its dialog open with `close` set to false. The mounted test comes after
  // the awaits above, during which the view may have gone away.
  if (closeAfter && dialog && boolOf(action, "close").value_or(true) && services->isMounted() && dialogs)
    dialogs->closeDialogWith(*dialog);
}

}  // namespace

QCoro::Task<> handleNodeActionOf(StudioServicesPtr services, Json action, std::optional<DialogHandle> dialog,
                                 bool closeAfter) {
  // An installed handler takes over completely, including the decision to close the dialog.
  if (services->nodeActions)
    co_await services->nodeActions->runNodeAction(std::move(action), dialog, closeAfter);
  else
    co_await standInNodeAction(services, std::move(action), dialog, closeAfter);
}

NodeModalHooks nodeModalHooksFor(StudioServicesPtr services) {
  NodeModalHooks hooks;
  // Actions started inside the modal carry its handle and ask for closing afterwards, so by
  // default they dismiss that modal.
  hooks.handleNodeAction = [services](Json action, DialogHandle handle) {
    return handleNodeActionOf(services, std::move(action), handle, true);
  };
  hooks.mounted = [services] { return services->isMounted(); };
  hooks.showNotice = [services](const QString& text) { services->view->showNotice(text); };
  return hooks;
}

QCoro::Task<> dispatchPluginAction(StudioServicesPtr services, Json action) {
  // A command's answer that is not a map ends the chain here without an error.
  if (!services->isMounted() || !action.is_object()) co_return;
  // Runs before any branch has an effect, and throws if the origin may not do this.
  checkActionOrigin(*services, action);
  Json prepared = normaliseModalAction(action);
  const std::string name = pluginActionNameOf(prepared);
  // Aliases are read through the vocabulary.
  const std::string canonical = canonicalActionName(name);

  // Stands ahead of the general `ui.` branch further down, so runtime-only UI names do not reach
  // the node action handler.
  if (isRuntimeOnlyUiActionName(name) || canonical == action::kRunCommand || canonical == action::kTriggerTarget) {
    co_await dispatchRuntimeAction(services, namedForRuntime(std::move(prepared), name));
  } else if (canonical == action::kSendRequest) {
    co_await sendRequest(services, std::move(prepared));
  } else if (canonical == action::kMulti) {
    co_await runMultiItems(services, std::move(prepared));
  } else if (name.starts_with("collection.")) {
    co_await runActionEntry(services, ActionEntry::collectionAction, std::move(prepared));
  } else if (name == action::kDebugLog) {
    co_await appendPluginDebugLog(services, debugLogActionLine(prepared));
  } else if (name == action::kOwnershipInspect) {
    co_await inspectOwnership(services, std::move(prepared));
  } else if (name == action::kShowMessage) {
    std::shared_ptr<DialogService> dialogs = services->view->dialogs();
    if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
    co_await showMessageDialog(std::move(dialogs), std::move(prepared));
  } else if (canonical == action::kSaveTextFile) {
    co_await runActionEntry(services, ActionEntry::saveFile, std::move(prepared));
  } else if (name == action::kShowModal) {
    std::shared_ptr<DialogService> dialogs = services->view->dialogs();
    if (!dialogs) throw AppException(actionNotAvailableSentence("Showing dialogs"));
    co_await showPluginModal(std::move(dialogs), std::move(prepared));
  } else if (name == action::kShowForm) {
    co_await runActionEntry(services, ActionEntry::showForm, std::move(prepared));
  } else if (name == action::kEditPluginData) {
    co_await runActionEntry(services, ActionEntry::editPluginData, std::move(prepared));
  } else if (name == action::kScanDirectoryPicker) {
    co_await runActionEntry(services, ActionEntry::scanDirectoryPicker, std::move(prepared));
  } else if (name == action::kSetPluginData) {
    const std::string key = trimmedArgument(prepared, "key");
    if (key.empty()) co_return;
    // A missing `value` is passed on as null, not skipped; only a blank key stops the write.
    co_await applySetPluginData(services, key, prepared.value("value", Json()),
                                boolOf(prepared, "preserveInputs").value_or(false), true);
  } else if (canonical == "workflow.startRecording") {
    co_await startRecording(services);
  } else if (name == "workflow.stopRecording") {
    co_await stopRecording(services);
  } else if (isPluginBusActionName(canonical)) {
    co_await runBusAction(services, std::move(prepared));
  } else if (name == action::kMcpRun) {
    co_await runActionEntry(services, ActionEntry::mcp, std::move(prepared));
  } else if (canonical == action::kPlatformRun) {
    co_await runActionEntry(services, ActionEntry::platform, std::move(prepared));
  } else if (name.starts_with("ui.")) {
    co_await handleNodeActionOf(services, std::move(prepared), std::nullopt, false);
  } else if (name == action::kSetFields) {
    // The last branch has no fallback after it: a name that matched nothing is dropped without an
    // error.
    co_await setFieldsThenSend(services, std::move(prepared));
  }
}

}  // namespace korvane
