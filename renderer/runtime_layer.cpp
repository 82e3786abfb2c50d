/*
 * Lays runtime changes over the nodes of the app definition: bound values, overrides, style rules
 * and hidden targets. Overrides and hidden targets are looked up by target id, style rules by id,
 * type and class. The view remembers a signature for each target, and a changed signature drops
 * that target's overrides. Style rules, the stored hidden list and the active tab come from the
 * store's plugin data; without a store those lookups give empty or false results.
 */
#include "renderer/runtime_layer.h"

#include "workspace/workspace_store.h"
#include "renderer/studio_view_state.h"
#include "renderer/bind_paths.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace korvane {
namespace {

void addWords(std::vector<std::string>& names, const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) names.push_back(text.substr(start, i - start));
  }
}

// Keys of a later rule replace the same keys of an earlier one, so the order of calls decides
// which rule wins.
void mergeRule(Json& patch, const Json& rules, const std::string& key) {
  const Json* rule = find(rules, key);
  if (!rule || !rule->is_object()) return;
  for (auto it = rule->begin(); it != rule->end(); ++it) patch[it.key()] = it.value();
}

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

// Invalid UTF-8 is replaced, because the default error handling of `dump` would throw on it.
std::string nodeSignature(const Json& node) { return node.dump(-1, ' ', false, Json::error_handler_t::replace); }

void trackNodeSignature(StudioViewState& view, std::string_view targetId, const std::string& signature) {
  const std::string c = canonicalTargetId(targetId);
  auto it = view.nodeSignatures.find(c);
  // The first sighting only records the signature, so overrides set before the node was first
  // tracked survive.
  if (it == view.nodeSignatures.end()) {
    view.nodeSignatures.emplace(c, signature);
    return;
  }
  if (it->second == signature) return;
  it->second = signature;
  if (view.hasRuntimeUiRegistry()) view.runtimeUiRegistry().removeOverrides(c);
}

void trackNodeSignature(StudioViewState& view, std::string_view targetId, const Json& node) {
  trackNodeSignature(view, targetId, nodeSignature(node));
}

// The registry is asked first, then the stored list. Both sides of the list comparison are made
// canonical, so different spellings of one target still match.
bool isTargetHidden(StudioViewState& view, std::string_view targetId) {
  if (view.hasRuntimeUiRegistry() && view.runtimeUiRegistry().containsHidden(targetId)) return true;
  if (!view.store()) return false;
  const Json* list = find(view.store()->pluginData, "runtimeHiddenTargets");
  if (!list || !list->is_array() || list->empty()) return false;
  const std::string c = canonicalTargetId(targetId);
  for (const auto& item : *list)
    if (canonicalTargetId(item.is_string() ? item.get<std::string>() : valueText(item)) == c) return true;
  return false;
}

// Rules apply in the order "#id", bare id, type, then classes. For a `button` with the id "send"
// and the class "primary big" that is "#send", "send", ".button", ".primary", ".big", so a class
// rule replaces the same key of an id rule.
Json matchRuntimeStyleRules(const Json& rules, const Json& node) {
  Json patch = Json::object();
  if (!rules.is_object() || rules.empty()) return patch;
  std::vector<std::string> names;
  const Json* type = find(node, "type");
  names.push_back(type && !type->is_null() ? valueText(*type) : std::string());
  if (const Json* c = find(node, "class"); c && !c->is_null()) addWords(names, valueText(*c));
  if (const Json* c = find(node, "className"); c && !c->is_null()) addWords(names, valueText(*c));
  if (const Json* list = find(node, "classes"); list && list->is_array())
    for (const auto& item : *list) addWords(names, valueText(item));
  std::vector<std::string> unique;
  // A repeated name keeps its first place, so a rule is not merged again later, where it would
  // override the rules in between.
  for (auto& n : names)
    if (!blank(n) && std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
  if (const Json* id = find(node, "id"); id && !id->is_null()) {
    const std::string idText = valueText(*id);
    if (!idText.empty()) {
      mergeRule(patch, rules, "#" + idText);
      mergeRule(patch, rules, idText);
    }
  }
  for (const auto& n : unique) mergeRule(patch, rules, "." + n);
  return patch;
}

Json matchRuntimeStyleRules(const StudioViewState& view, const Json& node) {
  if (!view.store()) return Json::object();
  const Json* rules = find(view.store()->pluginData, "runtimeStyleRules");
  return rules ? matchRuntimeStyleRules(*rules, node) : Json::object();
}

Json withBoundValueAndOverrides(StudioViewState& view, const Json& node) {
  return withBoundValueAndOverrides(view, Json(node));
}

Json withBoundValueAndOverrides(StudioViewState& view, Json&& given) {
  // An explicit id is the target id as it is; only a generated one reads the rest of the node.
  std::string targetId = explicitTargetId(given);
  if (targetId.empty()) {
    // A copy goes to the id derivation, so that nothing done to it there can reach the record.
    Json copy = given;
    targetId = deriveTargetId(view, copy);
  }
  // The id must be read before the node is moved from on the next line.
  const Json originalId = given.is_object() && given.contains("id") ? given["id"] : Json();
  Json record = given.is_object() ? std::move(given) : Json::object();
  const Json& node = record;  // read below only before the record changes, or for `bind`
  if (const Json* bind = find(node, "bind"); bind && !bind->is_null()) {
    std::string path = valueText(*bind);
    auto a = path.find_first_not_of(" \t\r\n");
    path = a == std::string::npos ? std::string() : path.substr(a, path.find_last_not_of(" \t\r\n") - a + 1);
    if (!path.empty()) {
      const std::string value = resolveBindPath(view, path);
      // A bind that resolves to nothing leaves the node's written `value` as the fallback.
      if (!value.empty()) record["value"] = value;
    }
  }
  auto setIds = [&](Json& map) {
    map["targetId"] = targetId;
    map["id"] = !originalId.is_null() ? originalId : Json(targetId);
  };
  setIds(record);
  const Json overrides = view.runtimeOverridesFor(targetId);
  if (overrides.empty()) return record;
  // Overrides come after the bound value, so an overridden `value` wins over the bind.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) record[it.key()] = it.value();
  // An override may carry `id` or `targetId`; setting them again keeps the record's identity
  // fixed.
  setIds(record);
  return record;
}

namespace {

// The host's record of each node's owner (else its parent's), by node id; tab pages count as
// children of their tabs node.
void walkOwners(const Json& node, const std::string& inherited, Json& owners) {
  if (!node.is_object()) return;
  const Json* stamp = find(node, kNodeOwnerKey);
  // The nearest recorded owner applies to the node and is passed on to all below it.
  const std::string owner = stamp && stamp->is_string() ? stamp->get<std::string>() : inherited;
  const Json* id = find(node, "id");
  // Nodes without an id are not recorded, but their children still inherit the owner.
  if (id && !id->is_null() && !owner.empty()) owners[valueText(*id)] = owner;
  for (const char* key : {"children", "tabs"}) {
    const Json* list = find(node, key);
    if (list && list->is_array())
      for (const auto& child : *list) walkOwners(child, owner, owners);
  }
}

}  // namespace

Json collectNodeOwners(const StudioViewState& view) {
  Json owners = Json::object();
  // A modal view yields an empty map, as its nodes are not walked.
  if (view.role() != StudioViewRole::modal) walkOwners(view.rootNode(), std::string(), owners);
  return owners;
}

std::string activeWorkspaceTabId(const StudioViewState& view) {
  if (!view.store()) return {};
  const Json* tabs = find(view.store()->pluginData, "runtimeAppStateTabs");
  if (!tabs || !tabs->is_object()) return {};
  const Json* active = find(*tabs, "activeId");
  if (!active || active->is_null()) return {};
  return valueText(*active);
}

}  // namespace korvane
