/*
 * Carries an edit from the panel to the places that hold or watch the node's value. Both edits
 * check their input first, then write the value, announce it on the plugin bus, save the
 * workspace, refresh the studio and show a notice. Services and store are fetched from the view
 * before the first wait, because the view may disappear during any of them; afterwards the view is
 * reached only through its guarded pointer.
 */
#include "commands/component_inspect_edits.h"

#include "commands/action_arguments.h"
#include "commands/component_inspect.h"
#include "commands/studio_action_wiring.h"
#include "core/clock.h"
#include "core/json_nesting.h"
#include "renderer/bind_paths.h"
#include "renderer/node_values.h"
#include "renderer/runtime_layer.h"
#include "renderer/studio_view_state.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QString>

#include <algorithm>

namespace korvane {
namespace {

constexpr std::string_view kRawNodeNestsTooDeep = "the JSON text nests too deeply";

// A copy of the node that names the target: `targetId` set, `id` kept (the target id without one).
Json addressedNode(const Json& resolved, const std::string& targetId) {
  // Anything but an object is replaced by an empty one, so the two ids can be set. A node without
  // an id gets the target id for both: {"type":"text"} with target "total" ends with targetId
  // "total" and id "total".
  Json node = resolved.is_object() ? resolved : Json::object();
  const Json* id = find(node, "id");
  // Copied before targetId is written, because id points into node and adding a key may move its
  // entries.
  const Json keptId = id && !id->is_null() ? *id : Json(targetId);
  node["targetId"] = targetId;
  node["id"] = keptId;
  return node;
}

void noticeIfMounted(const QPointer<StudioViewState>& view, const std::string& text) {
  if (view && view->mounted()) view->showNotice(QString::fromStdString(text));
}

// Keeps the new value under the property's bus variable and announces it on "ui.changed".
// Built outside the coroutines: braced literals inside a co_await expression trip the compiler.
Json busVariableAction(const std::string& busName, const Json& value) {
  return Json{{"__action", "pluginBus.setVariable"}, {"name", busName}, {"value", value}};
}

Json changeAnnouncementAction(const std::string& targetId, const std::string& property, const Json& value,
                              const std::string& busName) {
  // The message names the bus variable too, so a listener can look up the kept value without
  // working out the name. The time is taken when the action is built.
  Json change{{"targetId", targetId},
              {"property", property},
              {"value", value},
              {"busName", busName},
              {"updatedAt", isoLocal(now())}};
  return Json{{"__action", "pluginBus.publish"}, {"channel", kInspectChangedChannel}, {"data", std::move(change)}};
}

// Keeps the new value under the property's bus variable and announces it on "ui.changed".
QCoro::Task<> announceOnBus(StudioServicesPtr services, std::string targetId, std::string property, Json value,
                            std::string busName) {
  // The variable is set, and waited for, before the announcement, so that a listener reading it in
  // response finds the new value.
  co_await services->host->applyBusAction(busVariableAction(busName, value));
  co_await services->host->applyBusAction(changeAnnouncementAction(targetId, property, value, busName));
}

// Through the view, so that an `expanded` patch also takes over from an accordion's own toggle.
void setOverride(const QPointer<StudioViewState>& view, const std::string& targetId, const Json& patch) {
  if (view) view->setRuntimeOverride(targetId, patch);
}

QCoro::Task<> saveAndRefresh(StudioServicesPtr services, QPointer<WorkspaceStore> store) {
  // A store that is gone skips only the save; the refresh still runs, and runs after the save when
  // there is one.
  if (store) co_await saveNow(*store);
  refreshAfterAction(*services);
}

// The raw text as a JSON value, or the notice that tells why it is not one.
std::optional<Json> decodeRawNode(const std::string& text, std::string& notice) {
  // Checked ahead of parsing, because recursive walks over the result, such as sameJsonValue, go
  // one call deeper with each level of nesting.
  if (jsonTextNestsDeeperThan(text)) {
    notice = std::string(kInvalidRawNodeJson) + std::string(kRawNodeNestsTooDeep);
    return std::nullopt;
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    // The decoder's message without its "[json.exception.parse_error.N] " tag.
    std::string message = error.what();
    if (message.starts_with("[json.exception."))
      if (const size_t end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    notice = std::string(kInvalidRawNodeJson) + message;
    return std::nullopt;
  }
}

}  // namespace

bool sameJsonValue(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // Keys are unique within an object, so equal sizes and a match for each key of a leave no
    // extra key in b. Thus {"a":1,"b":2} equals {"b":2,"a":1}.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameJsonValue(it.value(), *other)) return false;
    }
    return true;
  }
  // The sizes are compared first, since std::equal reads as many items from b as a has.
  if (a.is_array() && b.is_array())
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameJsonValue);
  return a == b;
}

Json reresolvedInspectNode(StudioViewState& view, const Json& resolved, const std::string& targetId) {
  // The target id is put on the node first, as it is the id under which setOverride files the
  // patches.
  return withBoundValueAndOverrides(view, addressedNode(resolved, targetId));
}

QCoro::Task<> applyInspectedValue(QPointer<StudioViewState> view, Json resolved, std::string propertyText,
                                  std::string valueText, std::string targetId) {
  const std::string property = trimmedText(propertyText);
  if (property.empty() || !view) co_return;
  StudioServicesPtr services = studioServicesOf(*view);
  QPointer<WorkspaceStore> store(view->store());
  const Json value = parseLiteralValue(valueText);
  const std::string bind = trimmedText(textFormOf(resolved, "bind"));

  // A bound value lives at its bind path, so it is written there as the typed text and no override
  // is made; the bus below still gets the parsed value.
  if (property == "value" && !bind.empty()) {
    services->view->setBoundValue(bind, valueText);
  } else {
    co_await applyInspectorValueToRequest(store, resolved, value, property, valueText, targetId);
    Json patch = Json::object();
    patch[property] = value;
    // For a button whose label is set to "Go" the patch holds text, label and value, each "Go".
    // The announcement below names only the edited property.
    for (const std::string& mirrored : mirroredProperties(resolved, property)) patch[mirrored] = value;
    setOverride(view, targetId, patch);
  }

  // The id comes from addressedNode, so a node without one is named by its target: property text
  // of target "total" gives "ui.total.text".
  const std::string busName = inspectBusName(addressedNode(resolved, targetId), property);
  co_await announceOnBus(services, targetId, property, value, busName);
  co_await saveAndRefresh(services, store);
  noticeIfMounted(view, std::string(kInspectUpdatedPrefix) + property + std::string(kInspectUpdatedMiddle) + busName);
}

QCoro::Task<> saveInspectedRawNode(QPointer<StudioViewState> view, Json resolved, std::string rawText,
                                   std::string targetId) {
  if (!view) co_return;
  std::string problem;
  const std::optional<Json> decoded = decodeRawNode(rawText, problem);
  // Bad text ends the save here, before anything has been written.
  if (!decoded) {
    noticeIfMounted(view, problem);
    co_return;
  }
  if (!decoded->is_object()) {
    noticeIfMounted(view, std::string(kRawNodeNotObject));
    co_return;
  }

  // What differs from the node as it was opened, with the properties that follow each change. An
  // absent key counts as null; maps and lists compare by their contents.
  Json changes = Json::object();
  // Walks the keys of the edited text, so a field deleted from it is not a change, nor is a new
  // key set to null.
  for (auto it = decoded->begin(); it != decoded->end(); ++it) {
    const std::string& key = it.key();
    if (key == "id" || key == "targetId") continue;
    const Json* before = find(resolved, key);
    if (sameJsonValue(before ? *before : Json(), it.value())) continue;
    changes[key] = it.value();
    // If a text node's text goes from "A" to "B" while its label still reads "A", the label is set
    // to "B" here, and its own unchanged entry doesn't undo that.
    for (const std::string& mirrored : mirroredProperties(resolved, key)) changes[mirrored] = it.value();
  }
  if (changes.empty()) {
    noticeIfMounted(view, std::string(kNoRawNodeChanges));
    co_return;
  }

  StudioServicesPtr services = studioServicesOf(*view);
  QPointer<WorkspaceStore> store(view->store());
  // One patch for the whole save, set before the first wait, so the view gets the changes
  // together.
  setOverride(view, targetId, changes);
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // Strings are passed without quotes, as they would be typed into a field; other values are
    // passed as JSON text.
    const std::string text = it.value().is_string() ? it.value().get<std::string>() : dumpIndented(it.value());
    co_await applyInspectorValueToRequest(store, resolved, it.value(), it.key(), text, targetId);
  }
  const Json node = addressedNode(resolved, targetId);
  // Announced only after the request fields have been handled for the whole set. Properties that
  // merely followed a change are announced as well.
  for (auto it = changes.begin(); it != changes.end(); ++it)
    co_await announceOnBus(services, targetId, it.key(), it.value(), inspectBusName(node, it.key()));
  co_await saveAndRefresh(services, store);
  // The count includes the properties that followed: changing only the text of a text node, when
  // it also sets value and label, reports 3 changes.
  noticeIfMounted(view, std::string(kSavedRawNodePrefix) + std::to_string(changes.size()) +
                            std::string(kSavedRawNodeSuffix));
}

}  // namespace korvane
