#include "commands/command_post_processing.h"

#include "core/clock.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/action_vocabulary.h"
#include "commands/command_router.h"
#include "core/text_file_picker.h"
#include "plugins/app_rebuilds.h"
#include "plugins/plugin_bus.h"
#include "requests/request_sender.h"
#include "workspace/collection_editing.h"
#include "workspace/workspace_saving.h"

#include <QString>

namespace korvane {

namespace {

const char* kRequestMembers[] = {"name", "method", "url", "headers", "body"};

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

bool hasActionName(const Json& map) {
  for (const char* key : {"__action", "action"}) {
    const Json* value = find(map, key);
    if (value && !value->is_null()) return true;
  }
  return false;
}

std::string requiredText(const Json& map, const char* key, const char* sentence) {
  const Json* value = find(map, key);
  if (!value || !value->is_string()) throw AppException(std::string(sentence));
  return value->get<std::string>();
}

// Writes a setPluginData action's entry without notifying; the key must be a text. The entry is
// applied here and may never reach a dispatcher (a timer's answer, or one the router keeps), so its
// save is scheduled here too: a crash or a kill must not lose it.
// An action that `ctx.setPluginData` returned was written with the envelope already (keeping what
// landed in the entry meanwhile); writing it again would bring back what the command saw.
void writePluginData(const CommandContext& context, const Json& action, const Json& written) {
  const std::string key = requiredText(action, "key", kSetPluginDataKeyNotText);
  const Json* value = find(action, "value");
  const Json* already = find(written, key);
  if (!already || !value || *already != *value) context.store.setPluginDataEntry(key, value ? *value : Json(), false);
  context.saving.scheduleSave();
}

// Nothing to schedule once the host is gone.
void scheduleAppRebuild(const CommandRouter& router) {
  if (auto* live = router.liveContext()) live->rebuilds.scheduleAppRebuild();
}

void refreshForPlugin(const CommandRouter& router, const CommandPluginInfo& plugin) {
  const CommandContext* live = router.liveContext();
  if (!live) return;
  if (plugin.hasPermission("theme.apply"))
    live->rebuilds.scheduleAppRebuild();
  else
    live->rebuilds.schedulePluginRefresh(plugin.id);
}

// Copies a request map onto the active request when it is still the request the command saw and
// the map says something new; an unchanged answer is no edit and costs no save.
bool copyBackRequest(WorkspaceStore& store, const Json& map, const PostProcessContext& context) {
  if (!store.activeRequest || store.activeRequest != context.activeBefore) return false;
  RequestPtr incoming = requestFromJson(map);
  incoming->id = store.activeRequest->id;
  Json before = context.requestBefore.is_object() ? context.requestBefore : requestToJson(*store.activeRequest);
  if (requestToJson(*incoming) == before) return false;
  store.replaceActiveRequestFields(*incoming);
  return true;
}

// Any map given as a command's argument "payload" by a multi item.
Json itemArgs(const Json& item) {
  Json args = Json::object();
  if (const Json* payload = find(item, "payload")) args["payload"] = *payload;
  return args;
}

std::string firstText(const Json& item, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json* value = find(item, key);
    if (value && !value->is_null()) return trimmed(textForm(*value));
  }
  return {};
}

// A robot action, named by `__action` alone as the studio's refusal reads it.
bool isRobotItem(const Json& item) { return item.is_object() && isRobotActionName(textOf(item, "__action")); }

Json studioBranch(const CommandRouter& router, Json map, const Json& items, const PostProcessContext& context) {
  Json messages = Json::array();
  Json others = Json::array();
  bool refused = false;
  for (const Json& item : items) {
    // The studio refuses a robot action and runs nothing after it: what follows one is neither
    // written here nor moved before it.
    refused = refused || isRobotItem(item);
    if (refused || !item.is_object()) {
      others.push_back(item);
      continue;
    }
    const std::string name = actionNameOf(item);
    if (name == action::kShowMessage) {
      messages.push_back(item);
      continue;
    }
    if (name == "ui.showMessage") {
      Json copy = item;
      copy["__action"] = action::kShowMessage;
      messages.push_back(copy);
      continue;
    }
    if (name == action::kSetPluginData || name == "storage.set" || name == "storage.setPluginData") {
      writePluginData(router.context(), item, context.written);
      refreshForPlugin(router, context.plugin);
    }
    others.push_back(item);
  }
  for (auto& other : others) messages.push_back(std::move(other));
  map["actions"] = std::move(messages);
  return map;
}

// What a host multi hands back: nothing, the one item left, or a multi of the items left.
Json handedBack(Json remaining) {
  if (remaining.empty()) return Json();
  if (remaining.size() == 1) return std::move(remaining[0]);
  return Json{{"__action", action::kMulti}, {"actions", std::move(remaining)}};
}

// Runs what the host can run of a multi without a view, each item once; the items it did not run
// (runtime UI changes, triggered targets, dialogs) go back to the caller in their order. A device
// action, a message or a robot action (which the studio refuses) ends the walk and goes back after
// the items left so far; nothing after it runs.
QCoro::Task<Json> hostBranch(CommandRouter router, Json items, PostProcessContext context) {
  Json remaining = Json::array();
  bool ran = false;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    if (isRobotItem(item)) {
      remaining.push_back(item);
      co_return handedBack(std::move(remaining));
    }
    Json copy = item;
    std::string name = actionNameOf(copy);
    if (name == "ui.showMessage") name = action::kShowMessage;
    if (name == "storage.set" || name == "storage.setPluginData") name = action::kSetPluginData;
    if (name.starts_with("bus.")) name = routerCanonicalActionName(name);
    if (!name.empty()) copy["__action"] = name;

    if (isPluginBusActionName(name)) {
      co_await router.context().bus.applyBusAction(copy, context.plugin.id);
      scheduleAppRebuild(router);
      ran = true;
    } else if (isDeviceActionName(name)) {
      remaining.push_back(std::move(copy));
      co_return handedBack(std::move(remaining));
    } else if (name == action::kSetPluginData) {
      writePluginData(router.context(), copy, context.written);
      refreshForPlugin(router, context.plugin);
      ran = true;
    } else if (name == action::kRunCommand || name == "command") {
      const std::string command = firstText(copy, {"command", "commandId", "id"});
      if (command.empty()) continue;
      // The plugin whose answer holds the item is the one that asks.
      copy = withCallerPlugin(std::move(copy), context.plugin.id);
      co_await router.executeCommand(command, withAskingPlugin(itemArgs(copy), copy), context.depth + 1);
      scheduleAppRebuild(router);
      ran = true;
    } else if (name == action::kSetRequest || name == "request.set") {
      const Json* request = find(copy, "request");
      if (!request || !request->is_object() || !router.context().store.activeRequest) continue;
      router.context().store.replaceActiveRequestFields(*requestFromJson(*request));
      scheduleAppRebuild(router);
      ran = true;
    } else if (name == action::kShowMessage) {
      remaining.push_back(std::move(copy));
      co_return handedBack(std::move(remaining));
    } else {
      remaining.push_back(item);
    }
  }
  if (!ran) scheduleAppRebuild(router);
  if (remaining.empty()) co_return Json();
  co_return Json{{"__action", action::kMulti}, {"actions", std::move(remaining)}};
}

}  // namespace

bool looksLikeRequest(const Json& map) {
  for (const char* key : kRequestMembers)
    if (has(map, key)) return true;
  return false;
}

void scheduleRefreshAfterCommand(const CommandRouter& router, const CommandPluginInfo& plugin) {
  refreshForPlugin(router, plugin);
}

QCoro::Task<Json> postProcessCommandResult(CommandRouter router, Json map, PostProcessContext context) {
  std::string name = routerCanonicalActionName(actionNameOf(map));
  if (has(map, "__action") && map["__action"].is_string()) map["__action"] = name;

  if (name == action::kMulti) {
    const Json* actions = find(map, "actions");
    Json items = actions && !actions->is_null() ? *actions : (has(map, "steps") ? map["steps"] : Json());
    if (!items.is_array()) {
      scheduleAppRebuild(router);
      co_return map;
    }
    bool anyUiOnly = false;
    for (const Json& item : items) anyUiOnly = anyUiOnly || isUiOnlyAction(item);
    if (anyUiOnly) co_return studioBranch(router, std::move(map), items, context);
    co_return co_await hostBranch(router, std::move(items), std::move(context));
  }
  if (name == action::kRefresh || name == "ui.refresh") {
    scheduleAppRebuild(router);
    co_return map;
  }
  if (name == action::kPickTextFile) {
    std::optional<PickedTextFile> file;
    try {
      file = co_await router.context().files.pickTextFile();
    } catch (const AppException& refused) {
      // A file that cannot be read (a FIFO, a device, too large) is named to the user, not only logged.
      co_return messageAction(kPickedFileNotReadTitle, refused.sentence());
    }
    if (!file) co_return Json();
    const std::string next = requiredText(map, "nextCommand", kNextCommandNotText);
    Json args = Json{{"file", {{"name", file->name}, {"text", file->text}}}};
    co_return co_await router.executeCommand(next, std::move(args), context.depth + 1);
  }
  if (name == action::kSendRequestById) {
    const std::string requestId = requiredText(map, "requestId", kSendByIdNotText);
    std::optional<ResponseRecord> response;
    if (auto* live = router.liveContext()) response = co_await live->sender.sendRequestById(requestId);
    const Json* resultKey = find(map, "resultKey");
    const std::string key = resultKey && resultKey->is_string() ? resultKey->get<std::string>() : "timerRequestResult";
    Json entry = {{"requestId", requestId},
                  {"statusCode", response && response->statusCode ? Json(*response->statusCode) : Json()},
                  {"body", response ? response->body : std::string()},
                  {"headers", response ? response->headers : Json::object()},
                  {"lastRun", isoLocal(now())}};
    router.context().store.setPluginDataEntry(key, entry, false);
    refreshForPlugin(router, context.plugin);
    co_return map;
  }
  // Written here, for callers with a view and without one alike; nothing goes back, so a studio does
  // not write the entry a second time.
  if (name == action::kSetPluginData) {
    writePluginData(router.context(), map, context.written);
    refreshForPlugin(router, context.plugin);
    co_return Json();
  }
  // Applied here once; handing it back would make a studio apply it again and trace it twice.
  if (isPluginBusActionName(name)) {
    co_await router.context().bus.applyBusAction(map, context.plugin.id);
    scheduleAppRebuild(router);
    co_return Json();
  }
  if (isHandedBackActionName(name)) co_return map;
  if (name == action::kAddCollection) {
    const Json* collection = find(map, "collection");
    if (!collection || !collection->is_object()) throw AppException(std::string(kCollectionNotMap));
    router.context().collections.addCollectionFromJson(*collection);
    co_return map;
  }
  // A single request replacement answered as an action map (kept whole by the script).
  if (name == action::kSetRequest || name == "request.set") {
    const Json* request = find(map, "request");
    if (request && request->is_object() && router.context().store.activeRequest) {
      router.context().store.replaceActiveRequestFields(*requestFromJson(*request));
      scheduleAppRebuild(router);
    }
    co_return map;
  }
  if (!hasActionName(map)) {
    // Only a map with request members is a request; an empty map (an unawaited promise) is not.
    if (looksLikeRequest(map)) copyBackRequest(router.context().store, map, context);
    if (context.changed) refreshForPlugin(router, context.plugin);
    co_return map;
  }
  if (context.changed) refreshForPlugin(router, context.plugin);
  co_return map;
}

}  // namespace korvane
