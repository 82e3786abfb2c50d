/*
 * Carries out what an afterResponse hook answered. applyAfterResponseResult walks lists and passes
 * each map to applyAfterResponseActions, which resolves aliases in the action's name and picks the
 * effect; a "multi" goes back into the walk, so nested lists run in order. Effects land in the
 * workspace store, the plugin bus, a chained request or the run's current response, which the
 * whole walk shares. The plugin host may disappear while an action waits, so it is tested again
 * before further use.
 */
#include "plugins/after_response_applier.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "plugins/chained_requests.h"
#include "plugins/plugin_bus.h"
#include "plugins/plugin_host.h"
#include "requests/request_field_updates.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

namespace korvane {

namespace {

// A missing or null name becomes empty, which matches no action, so such a map has no effect.
std::string nameOf(const Json& action) {
  const Json* name = find(action, "__action");
  return name && !name->is_null() ? textForm(*name) : std::string();
}

std::string textOrEmpty(const Json& action, std::string_view key) {
  const Json* value = find(action, key);
  return value && !value->is_null() ? textForm(*value) : std::string();
}

// These must stay in step with the "bus." names that canonicalAfterResponseActionName rewrites:
// one absent here would match no branch and be dropped silently.
bool isBusWrite(const std::string& name) {
  return name == "pluginBus.output" || name == "pluginBus.publish" || name == "pluginBus.setVariable" ||
         name == "pluginBus.clearTrace";
}

// The key, response and message parts are independent, and one action may carry several. A key
// without a value writes null: {"key": "a"} sets "a" to null.
void writePluginDataAfterResponse(AfterResponseRun& run, PluginHost& host, const Json& action) {
  if (const std::string key = textOrEmpty(action, "key"); !key.empty()) {
    const Json* value = find(action, "value");
    host.store().setPluginDataEntry(key, value ? *value : Json(), false);
    scheduleSave(host.store());
    host.scheduleAppRebuild();
  }
  // Anything but an object leaves the current response as it was.
  if (const Json* response = find(action, "response"); response && response->is_object())
    run.current = responseFromJson(*response);
  if (const std::string message = textOrEmpty(action, "message"); !message.empty())
    logDebug(QString::fromLatin1(kAfterResponseActionMessageLog) + QString::fromStdString(message));
}

// Without an active request or a map of fields nothing is changed, saved or rebuilt.
void setFieldsAfterResponse(PluginHost& host, const Json& action) {
  const Json* fields = find(action, "fields");
  WorkspaceStore& store = host.store();
  if (!fields || !fields->is_object() || !store.activeRequest) return;
  applyRequestFieldUpdates(*store.activeRequest, *fields);
  scheduleSave(store);
  host.scheduleAppRebuild();
}

void showMessage(PluginHost& host, const Json& action) {
  const Json* titleValue = find(action, "title");
  // Only a missing or null title gets the default; an empty string stays empty.
  const std::string title =
      titleValue && !titleValue->is_null() ? textForm(*titleValue) : std::string(kResponsePopupDefaultTitle);
  const std::string message = textOrEmpty(action, "message");
  logDebug(QString::fromLatin1(kAfterResponseMessageLog) + QString::fromStdString(title) + QStringLiteral(" - ") +
           QString::fromStdString(message));
  // The key is fixed, so a second message replaces the first instead of adding another panel.
  host.store().setPluginDataEntry(kResponsePopupKey, responsePopupPanel(title, message), false);
  scheduleSave(host.store());
  host.scheduleAppRebuild();
}

}  // namespace

// Names with no alias come back unchanged, canonical ones included.
std::string canonicalAfterResponseActionName(const std::string& name) {
  if (name == "action.multi") return "multi";
  if (name == "request.send" || name == "sendRequest") return "sendRequest";
  if (name == "storage.set" || name == "storage.setPluginData" || name == "setPluginData")
    return "setPluginDataAfterResponse";
  if (name == "setFields") return "setFieldsAfterResponse";
  if (name == "ui.showMessage" || name == "showMessage") return "showMessage";
  // "bus.publish" becomes "pluginBus.publish", while an unlisted name such as "bus.other" falls
  // through and stays as it is.
  if (name.starts_with("bus.")) {
    const std::string rest = name.substr(4);
    if (rest == "output" || rest == "publish" || rest == "setVariable" || rest == "clearTrace") return "pluginBus." + rest;
  }
  return name;
}

// The type "panel" matters: appendPluginDataOverlays adds plugin data entries of that type to the
// right panel at the next rebuild.
Json responsePopupPanel(const std::string& title, const std::string& message) {
  Json text = {{"type", "text"}, {"value", title}};
  Json area = {{"type", "textarea"}, {"id", kResponsePopupTextAreaId}, {"value", message}, {"readonly", true}};
  return Json{{"type", "panel"}, {"id", kResponsePopupId}, {"children", Json::array({text, area})}};
}

// Run and value are taken by value so that they live in the coroutine across its waits.
QCoro::Task<> applyAfterResponseResult(std::shared_ptr<AfterResponseRun> run, Json value) {
  if (value.is_array()) {
    for (const Json& item : value) {
      co_await applyAfterResponseResult(run, item);
      // With the host gone, the rest of the list is dropped.
      if (!run->services.host) co_return;
    }
  } else if (value.is_object()) {
    co_await applyAfterResponseActions(run, std::move(value));
  }
}

QCoro::Task<> applyAfterResponseActions(std::shared_ptr<AfterResponseRun> run, Json action) {
  QPointer<PluginHost> host = run->services.host;
  if (!host) co_return;
  const std::string name = canonicalAfterResponseActionName(nameOf(action));
  // The bus and the chained request receive the whole action, so the resolved name is written back
  // into it: "bus.output" arrives there as "pluginBus.output".
  if (has(action, "__action")) action["__action"] = name;

  if (name == "setPluginDataAfterResponse") {
    writePluginDataAfterResponse(*run, *host, action);
  } else if (isBusWrite(name)) {
    // A bus write without a bus fails loudly, unlike an unknown action, which is ignored.
    if (!run->services.bus) throw AppException(kPluginBusUnavailable);
    co_await run->services.bus->applyBusAction(action, std::nullopt);
    if (host) host->scheduleAppRebuild();
  } else if (name == "multi") {
    // A hook's list answer arrives here as a "multi": a list inside it is walked like the answer
    // itself, so [a, [b]] applies a and then b.
    const Json items = listOf(action, "actions");
    for (const Json& item : items) {
      if (!item.is_object() && !item.is_array()) continue;
      co_await applyAfterResponseResult(run, item);
      if (!host) co_return;
    }
  } else if (name == "setFieldsAfterResponse") {
    setFieldsAfterResponse(*host, action);
  } else if (name == "sendRequest") {
    // The failure is held back so that loading ends in the store whether the chained request
    // succeeds or throws; only then does the error go on to the caller, which ends any list being
    // walked.
    std::exception_ptr failure;
    try {
      co_await runChainedRequest(run, std::move(action));
    } catch (...) {
      failure = std::current_exception();
    }
    if (host) finishLoading(host->store());
    if (failure) std::rethrow_exception(failure);
  } else if (name == "showMessage") {
    showMessage(*host, action);
  }
}

}  // namespace korvane
