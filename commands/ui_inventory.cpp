#include "commands/ui_inventory.h"

#include "core/redaction.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

namespace korvane {

namespace {

constexpr const char* kContractMeaning =
    "This is a CSS-like inventory of loaded and currently defined UI nodes. Use selectors, ids, aliases, roles, and "
    "commands to target UI precisely.";
constexpr const char* kContractAppend =
    "Use api.ui.append(app, placementId, node). Valid placements are listed in placements and canonicalPlacements.";
constexpr const char* kContractTrigger =
    "To trigger existing UI behavior, find the matching entry in actions. When its targetKind is uiAction, create a "
    "button node with its exact action object. When its targetKind is commandAction, return "
    "{\"__action\": \"runCommand\", \"command\": \"COMMAND_FROM_ACTION\", \"payload\": PAYLOAD_IF_NEEDED}. Prefer "
    "actions whose role or aliases match the request.";
constexpr const char* kContractNoMutation =
    "When chaining existing behavior like Send, do not clear or overwrite url/body/headers unless explicitly requested.";
constexpr const char* kUseButtonInstruction =
    "Create a plugin button with this exact action object. Do not convert it to runCommand.";
constexpr const char* kBuiltInSendInstruction = "Use this exact action object to click the main Send button behavior.";
constexpr const char* kWarnings[] = {
    "If the user says send button, use targetsByRole.sendRequest first.",
    "Do not use collection actions for send/request execution tasks.",
    "If the user says header or headers, target headersEditor/role=headers, not a random text label.",
    "If no matching target exists, create a visible plugin card explaining no matching target was found.",
};
constexpr const char* kSeededPlacements[] = {"rightPanel",     "mainPanel",   "pluginList",  "footer",       "headersEditor",
                                             "bodyEditor",     "responseViewer", "requestList", "pluginBuilder"};

const Json kSendAliases = Json::array({"send", "send button", "run request", "execute request"});

bool isButtonType(const std::string& type) { return type == "button" || type == "iconButton" || type == "tabButton"; }

// A member's text form when present and not null.
std::optional<std::string> presentText(const Json& node, std::string_view key) {
  const Json* value = find(node, key);
  if (!value || value->is_null()) return std::nullopt;
  return textForm(*value);
}

// Whether a text is empty after trimming white space (Unicode white space too).
bool blankText(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return QString::fromStdString(text).trimmed().isEmpty();
    if (u != ' ' && (u < '\t' || u > '\r')) return false;
  }
  return true;
}

// The roles a node's lower-cased text hints at, the first the strongest, and the words that hint at
// them: a role is chosen when any of its words occurs in the text.
constexpr const char* kHintedRoles[] = {"sendRequest", "headers",    "body",       "url",    "method", "response",
                                        "environment", "collection", "plugin",     "tabs",   "auth"};
constexpr size_t kHintedRoleCount = std::size(kHintedRoles);
struct RoleWord {
  std::string_view word;
  size_t role;  // into kHintedRoles
};
constexpr RoleWord kRoleWords[] = {
    {"send", 0},        {"execute", 0},    {"run request", 0}, {"request.send", 0}, {"requests.send", 0},
    {"header", 1},      {"body", 2},       {"url", 3},         {"endpoint", 3},     {"method", 4},
    {"response", 5},    {"environment", 6}, {"variable", 6},   {"collection", 7},   {"folder", 7},
    {"plugin", 8},      {"tab", 9},        {"auth", 10},
};

// The strongest role one of whose words occurs in the text, found in one pass over it: at each place
// only the words beginning with that letter are compared.
std::string strongestRoleIn(std::string_view text) {
  static const auto byFirstLetter = [] {
    std::array<std::vector<RoleWord>, 256> table;
    for (const RoleWord& word : kRoleWords) table[static_cast<unsigned char>(word.word.front())].push_back(word);
    return table;
  }();
  size_t best = kHintedRoleCount;
  for (size_t at = 0; at < text.size() && best > 0; ++at)
    for (const RoleWord& word : byFirstLetter[static_cast<unsigned char>(text[at])])
      if (word.role < best && text.substr(at, word.word.size()) == word.word) best = word.role;
  return best < kHintedRoleCount ? kHintedRoles[best] : "general";
}

const Json* actionMapOf(const Json& node) {
  const Json* action = find(node, "action");
  return action && action->is_object() ? action : nullptr;
}

std::vector<std::string> sorted(std::set<std::string> members) { return {members.begin(), members.end()}; }

Json textList(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

// The key under which an entry is filed: the first present of targetId, id, selector, path.
std::optional<std::string> registryKeyOf(const Json& entry) {
  for (const char* key : {"targetId", "id", "selector", "path"})
    if (const Json* value = find(entry, key); value && !value->is_null()) return textForm(*value);
  return std::nullopt;
}

Json fixedCoreEntries() {
  auto entry = [](const char* id, const char* role, const char* label, Json aliases, const char* kind, Json action) {
    Json e{{"targetId", id}, {"id", id},         {"type", "button"},         {"role", role},
           {"label", label}, {"aliases", aliases}, {"targetKind", kind},     {"action", std::move(action)},
           {"selector", std::string("#") + id}};
    return e;
  };
  auto coreTarget = [](const char* id) { return Json{{"action", "triggerCoreTarget"}, {"targetId", id}}; };
  const Json bodyAliases = {"add body", "+ add body", "body add button", "click add body", "click-add-body"};
  Json addBody = bodyAliases;
  addBody.push_back("core.button.click-add-body");
  Json clickAddBody = bodyAliases;
  clickAddBody.push_back("core.body.addButton");
  Json entries = Json::array();
  entries.push_back(entry("core.request.sendButton", "sendRequest", "Send Request", kSendAliases, "uiAction",
                          Json{{"action", "sendRequest"}}));
  entries.push_back(entry("core.headers.addButton", "headers", "+ Add Header",
                          Json{"add header", "+ add header", "headers add button"}, "coreTarget",
                          coreTarget("core.headers.addButton")));
  entries.push_back(entry("core.body.addButton", "body", "+ Add Body", addBody, "coreTarget",
                          coreTarget("core.body.addButton")));
  entries.push_back(entry("core.button.click-add-body", "body", "+ Add Body", clickAddBody, "coreTargetAlias",
                          coreTarget("core.body.addButton")));
  for (size_t i = 1; i < entries.size(); ++i) entries[i]["clickable"] = true;
  return entries;
}

Json targetingContract() {
  return Json{{"meaning", kContractMeaning},
              {"neverGuess", true},
              {"selectorExamples", Json{"#sendButton", ".clickable.role-sendRequest", "[role=\"headers\"]",
                                        "[type=\"headersEditor\"]", "[command=\"core.request.send\"]"}},
              {"toAppendNewUi", kContractAppend},
              {"toTriggerExistingUiBehavior", kContractTrigger},
              {"doNotMutateBeforeClicking", kContractNoMutation}};
}

Json canonicalPlacements() {
  return Json{{"left/sidebar/plugins", "pluginList"},       {"body/main/editor", "mainPanel"},
              {"headers/header editor/request headers", "headersEditor"},
              {"request body/body editor", "bodyEditor"}, {"right/response/debug", "rightPanel"},
              {"response viewer", "responseViewer"},      {"bottom/footer", "footer"}};
}

Json builtInUiActions() {
  return Json::array({Json{{"id", "builtin.sendRequest"},
                           {"displayName", "Send Request"},
                           {"role", "sendRequest"},
                           {"aliases", kSendAliases},
                           {"targetKind", "uiAction"},
                           {"action", Json{{"action", "sendRequest"}}},
                           {"instruction", kBuiltInSendInstruction}}});
}

// "name: value" lines of secret headers, with the value masked.
QString maskSecretHeaderLines(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) return text;
  static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9_.-]+)[ \\t]*:[ \\t]*(\\S.*)$"),
                                       QRegularExpression::MultilineOption);
  QString out;
  qsizetype from = 0;
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!isSecretHeaderName(match.captured(1).toStdString())) continue;
    out += text.mid(from, match.capturedStart(2) - from) + QLatin1String(kRedactedHeaderValue);
    from = match.capturedEnd(2);
  }
  return from == 0 ? text : out + text.mid(from);
}

// "key": "value" pairs of JSON text whose key names a credential, with the value masked.
QString maskSecretJsonFields(const QString& text) {
  if (!text.contains(QLatin1Char('"'))) return text;
  static const QRegularExpression field(QStringLiteral("\"([^\"\\\\]{1,64})\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
  QString out;
  qsizetype from = 0;
  for (auto it = field.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!isSecretHeaderName(match.captured(1).toStdString()) || match.capturedLength(2) == 0) continue;
    out += text.mid(from, match.capturedStart(2) - from) + QLatin1String(kRedactedHeaderValue);
    from = match.capturedEnd(2);
  }
  return from == 0 ? text : out + text.mid(from);
}

std::string redactedText(const std::string& text) {
  QString masked = maskSecretJsonFields(maskSecretHeaderLines(QString::fromStdString(text)));
  return redactSecrets(masked, kInventoryValueLimit).toStdString();
}

void redactInPlace(Json& value) {
  if (value.is_string()) {
    value = redactedText(value.get_ref<const std::string&>());
  } else if (value.is_array()) {
    for (Json& item : value) redactInPlace(item);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isSecretHeaderName(it.key()) && it.value().is_string() && !it.value().get_ref<const std::string&>().empty())
        it.value() = kRedactedHeaderValue;
      else if (it.key() == "headers" && it.value().is_object())
        it.value() = redactHeaderValues(it.value());
      redactInPlace(it.value());
    }
  }
}

// The live targets as a map id -> record, in registration order.
Json liveTargetMap() {
  const TargetRegistry& registry = TargetRegistry::instance();
  Json map = Json::object();
  auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(map.get_ref<Json::object_t&>());
  for (std::string& id : registry.ids())
    if (const Json* record = registry.record(id)) items.emplace_back(std::move(id), *record);
  return map;
}

// A copy of a definition in which secret inputs (API key fields) show no value: the display name, the
// aliases and the classes of a node would otherwise carry it.
// What lies below the walk's depth limit is left out: the walk never reaches it.
Json definitionWithoutSecretValues(const Json& value, size_t depth = 0) {
  if (depth > kInventoryWalkDepthLimit) return Json();
  if (value.is_array()) {
    Json list = Json::array();
    for (const Json& item : value) list.push_back(definitionWithoutSecretValues(item, depth + 1));
    return list;
  }
  if (!value.is_object()) return value;
  Json map = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it)
    map[it.key()] = definitionWithoutSecretValues(it.value(), depth + 1);
  const std::string id = presentText(value, "id").value_or("");
  if (!id.empty() && isSecretInput(id, presentText(value, "bind").value_or(""))) {
    map.erase("value");
    map.erase("text");
  }
  return map;
}

const Json& definitionOf(StudioViewState& view) {
  static const Json none = Json::object();
  return view.host() ? view.host()->appDefinition() : none;
}

}  // namespace

std::string inventorySlug(std::string_view text) { return targetSlug(text); }

std::string inventoryDisplayName(const Json& node) {
  for (const char* key : {"text", "label", "title", "name", "value", "id", "type"})
    if (auto text = presentText(node, key)) return *text;
  return "unknown";
}

std::string inferTargetRole(const Json& node) {
  // The node's texts joined by spaces and lower-cased in one buffer (the walk asks this of every map
  // of the definition).
  std::string t;
  t.reserve(128);
  auto add = [&t](std::string_view text) {
    if (!t.empty()) t += ' ';
    const size_t at = t.size();
    t.append(text);
    std::transform(t.begin() + static_cast<long>(at), t.end(), t.begin() + static_cast<long>(at),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  for (const char* key : {"id", "type", "text", "label", "title", "name", "value", "command"}) {
    const Json* value = find(node, key);
    if (!value || value->is_null()) continue;
    if (value->is_string()) add(value->get_ref<const std::string&>());
    else add(textForm(*value));
  }
  if (const Json* action = find(node, "action"); action && !action->is_null())
    add(action->is_object() ? dumpCompact(*action) : textForm(*action));
  return strongestRoleIn(t);
}

std::vector<std::string> inventoryClasses(const Json& node, const std::string& role, const std::string& displayName) {
  const std::string type = presentText(node, "type").value_or("unknown");
  const std::string id = presentText(node, "id").value_or("");
  const std::string command = presentText(node, "command").value_or("");
  std::set<std::string> classes;
  if (!type.empty()) classes.insert(type);
  classes.insert("role-" + role);
  if (!id.empty()) classes.insert("id-" + inventorySlug(id));
  if (!displayName.empty()) classes.insert("text-" + inventorySlug(displayName));
  if (!command.empty()) {
    classes.insert("has-command");
    classes.insert("command-" + inventorySlug(command));
  }
  if (const Json* action = actionMapOf(node)) {
    classes.insert("has-action");
    const Json* name = find(*action, "action");
    if (name && name->is_string() && !name->get_ref<const std::string&>().empty())
      classes.insert("action-" + inventorySlug(name->get_ref<const std::string&>()));
  }
  if (isButtonType(type)) classes.insert("clickable");
  return sorted(std::move(classes));
}

std::vector<std::string> inventoryAliases(const Json& node, const std::string& role, const std::string& displayName) {
  std::set<std::string> aliases;
  auto add = [&aliases](const std::string& alias) {
    if (!blankText(alias)) aliases.insert(alias);
  };
  add(presentText(node, "id").value_or(""));
  add(presentText(node, "type").value_or("unknown"));
  add(displayName);
  add(presentText(node, "command").value_or(""));
  if (const Json* action = actionMapOf(node)) {
    add("action");
    if (auto name = presentText(*action, "action")) add(*name);
  }
  if (role != "general") add(role);
  static const std::map<std::string, std::vector<const char*>> groups{
      {"headers", {"headers", "header editor", "request headers", "headersEditor"}},
      {"body", {"body", "request body", "body editor", "bodyEditor"}},
      {"url", {"url", "endpoint", "request url"}},
      {"sendRequest", {"send", "send button", "run request", "execute request"}},
      {"response", {"response", "response viewer", "right panel", "responseViewer"}},
      {"collection", {"collections", "collection", "folder", "request list"}},
      {"plugin", {"plugins", "plugin list", "plugin builder"}}};
  if (auto group = groups.find(role); group != groups.end())
    for (const char* alias : group->second) add(alias);
  return sorted(std::move(aliases));
}

namespace {

// What a map of the definition is, as the walk reads it.
struct WalkedMap {
  std::string type;
  std::string id;
  std::optional<std::string> command;
  const Json* action = nullptr;
  // Buttons, maps with a non-null command (even an empty one) and maps with an action map.
  bool isAction() const { return isButtonType(type) || command || action; }
};

WalkedMap readMap(const Json& value) {
  return WalkedMap{presentText(value, "type").value_or("unknown"), presentText(value, "id").value_or(""),
                   presentText(value, "command"), actionMapOf(value)};
}

std::string pathSegment(const WalkedMap& map) { return map.id.empty() ? map.type : map.type + "#" + map.id; }

// The selector of a map without id: its type and classes joined with ".".
std::string classSelector(const std::string& type, const std::vector<std::string>& classes) {
  std::string selector = type;
  for (const std::string& name : classes) selector += "." + name;
  return selector;
}

// The inventory node of a map of the given role; `path` already ends with the map's own segment.
Json inventoryNodeOf(const Json& value, const WalkedMap& map, const std::string& role,
                     const std::vector<std::string>& path, const std::string& parentId) {
  const std::string displayName = inventoryDisplayName(value);
  const std::vector<std::string> classes = inventoryClasses(value, role, displayName);
  constexpr std::string_view kPathSeparator = " > ";
  size_t pathSize = 0;
  for (const std::string& segment : path) pathSize += segment.size() + kPathSeparator.size();
  std::string joinedPath;
  joinedPath.reserve(pathSize);
  for (const std::string& segment : path) {
    if (!joinedPath.empty()) joinedPath += kPathSeparator;
    joinedPath += segment;
  }
  // Keys are put in order straight into the map: each is new, so no look-up is needed.
  Json node = Json::object();
  auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(node.get_ref<Json::object_t&>());
  items.reserve(12);
  items.emplace_back("type", map.type);
  items.emplace_back("selector", map.id.empty() ? classSelector(map.type, classes) : "#" + map.id);
  items.emplace_back("classes", textList(classes));
  items.emplace_back("aliases", textList(inventoryAliases(value, role, displayName)));
  items.emplace_back("displayName", displayName);
  items.emplace_back("role", role);
  items.emplace_back("path", std::move(joinedPath));
  if (!map.id.empty()) items.emplace_back("id", map.id);
  if (!parentId.empty()) items.emplace_back("parentId", parentId);
  if (map.command && !map.command->empty()) items.emplace_back("command", *map.command);
  if (map.action) items.emplace_back("action", *map.action);
  if (const Json* payload = find(value, "payload")) items.emplace_back("payload", *payload);
  return node;
}

// The inventory action of a map that is one, from its inventory node.
Json inventoryActionOf(const Json& value, const WalkedMap& map, Json entry) {
  entry["targetKind"] = map.action ? "uiAction" : "commandAction";
  if (map.action) {
    entry["howToTrigger"] = Json{
        {"useButtonNode",
         Json{{"type", "button"}, {"text", "Trigger " + textOf(entry, "displayName")}, {"action", *map.action}}},
        {"instruction", kUseButtonInstruction}};
  } else if (map.command && !map.command->empty()) {
    Json how{{"__action", "runCommand"}, {"command", *map.command}};
    if (const Json* payload = find(value, "payload")) how["payload"] = *payload;
    entry["howToTrigger"] = std::move(how);
  } else {
    entry["howToTrigger"] = nullptr;
  }
  return entry;
}

// The id a map hands down to what it holds: its own when it has an `id` key (an empty one then hides
// the ancestors'), else the one it was given.
const std::string& childParentOf(const Json& value, const WalkedMap& map, const std::string& parentId) {
  return has(value, "id") ? map.id : parentId;
}

}  // namespace

namespace {

// The lists of targetsByRole, in their order: sendRequest is drawn from the actions, the others from
// the nodes.
constexpr const char* kNodeRoles[] = {"headers",    "body",   "url",         "response",
                                      "collection", "plugin", "environment", "tabs"};

// The walk, pre-order, with the path kept as a stack: only what reaches the inventory (the first
// nodes and actions, the first of each role list) is described in full.
class InventoryWalker {
 public:
  explicit InventoryWalker(UiInventoryWalk& out) : out_(out) {
    out_.byRole["sendRequest"] = Json::array();
    for (const char* role : kNodeRoles) out_.byRole[role] = Json::array();
  }

  void walk(const Json& value, const std::string& parentId, size_t depth) {
    if (depth > kInventoryWalkDepthLimit) return;
    if (value.is_array()) {
      for (size_t j = 0; j < value.size(); ++j) {
        path_.push_back("[" + std::to_string(j) + "]");
        walk(value[j], parentId, depth + 1);
        path_.pop_back();
      }
      return;
    }
    if (!value.is_object()) return;

    const WalkedMap map = readMap(value);
    const std::string role = inferTargetRole(value);
    path_.push_back(pathSegment(map));

    // Where new UI may go.
    if (!map.id.empty()) out_.placements.push_back(map.id);
    if (map.type == "headersEditor" || role == "headers") out_.placements.push_back("headersEditor");
    if (map.type == "bodyEditor" || role == "body") out_.placements.push_back("bodyEditor");
    if (map.type == "responseViewer" || role == "response") out_.placements.push_back("responseViewer");
    if (map.type == "requestList" || map.type == "pluginList") out_.placements.push_back(map.type);

    ++out_.nodeCount;
    const bool isAction = map.isAction();
    if (isAction) ++out_.actionCount;
    const bool keepNode = out_.nodes.size() < kInventoryNodeLimit;
    const bool keepAction = isAction && out_.actions.size() < kInventoryActionLimit;
    Json* roleNodes = role != "sendRequest" && out_.byRole.contains(role) ? &out_.byRole[role] : nullptr;
    if (roleNodes && roleNodes->size() >= kInventoryRoleLimit) roleNodes = nullptr;
    Json* sendActions = isAction && role == "sendRequest" ? &out_.byRole["sendRequest"] : nullptr;
    if (sendActions && sendActions->size() >= kInventoryRoleLimit) sendActions = nullptr;
    if (keepNode || keepAction || roleNodes || sendActions) {
      Json node = inventoryNodeOf(value, map, role, path_, parentId);
      if (keepAction || sendActions) {
        Json action = inventoryActionOf(value, map, node);
        if (sendActions) sendActions->push_back(action);
        if (keepAction) out_.actions.push_back(std::move(action));
      }
      if (roleNodes) roleNodes->push_back(node);
      if (keepNode) out_.nodes.push_back(std::move(node));
    }

    // What the map holds; payloads are data, never UI.
    const std::string& childParent = childParentOf(value, map, parentId);
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key() != "payload") walk(it.value(), childParent, depth + 1);
    path_.pop_back();
  }

 private:
  UiInventoryWalk& out_;
  std::vector<std::string> path_{"appDefinition"};
};

}  // namespace

void walkUiInventory(const Json& definition, UiInventoryWalk& walk) {
  InventoryWalker(walk).walk(definition, "", 0);
}

namespace {

// Finds what the inventory's registry files under one key among the walk's first nodes and actions,
// without describing the maps filed under other keys. The walk ends once no later map can reach the
// registry.
class RegistryKeyWalk {
 public:
  explicit RegistryKeyWalk(const std::string& key) : key_(key) {}

  void walk(const Json& value, const std::string& parentId, size_t depth = 0) {
    if (done() || depth > kInventoryWalkDepthLimit) return;
    if (value.is_array()) {
      for (size_t j = 0; j < value.size() && !done(); ++j) {
        path_.push_back("[" + std::to_string(j) + "]");
        walk(value[j], parentId, depth + 1);
        path_.pop_back();
      }
      return;
    }
    if (!value.is_object()) return;
    const WalkedMap map = readMap(value);
    const bool inNodes = nodes_++ < kInventoryNodeLimit;
    const bool inActions = map.isAction() && actions_++ < kInventoryActionLimit;
    path_.push_back(pathSegment(map));
    if ((inNodes || inActions) && filedUnderKey(value, map)) {
      Json node = inventoryNodeOf(value, map, inferTargetRole(value), path_, parentId);
      if (inActions) action = inventoryActionOf(value, map, node);
      if (inNodes) this->node = std::move(node);
    }
    const std::string& childParent = childParentOf(value, map, parentId);
    for (auto it = value.begin(); it != value.end() && !done(); ++it)
      if (it.key() != "payload") walk(it.value(), childParent, depth + 1);
    path_.pop_back();
  }

  std::optional<Json> node;    // the last of the first nodes filed under the key
  std::optional<Json> action;  // the last of the first actions filed under the key

 private:
  bool done() const { return nodes_ >= kInventoryNodeLimit && actions_ >= kInventoryActionLimit; }

  // A node is filed under its id, or under its class selector when it has none.
  bool filedUnderKey(const Json& value, const WalkedMap& map) const {
    if (!map.id.empty()) return map.id == key_;
    if (!key_.starts_with(map.type + ".")) return false;
    const std::string displayName = inventoryDisplayName(value);
    return classSelector(map.type, inventoryClasses(value, inferTargetRole(value), displayName)) == key_;
  }

  const std::string& key_;
  size_t nodes_ = 0;
  size_t actions_ = 0;
  std::vector<std::string> path_{"appDefinition"};
};

}  // namespace

std::optional<Json> inventoryTargetEntry(const Json& definition,
                                         const std::function<void(const LiveRecordVisitor&)>& forEachLive,
                                         const std::string& key) {
  // Later sources replace earlier ones: the fixed core entries, then actions, nodes, live records.
  for (const Json& entry : fixedCoreEntries())
    if (registryKeyOf(entry) == key) return entry;
  RegistryKeyWalk walk(key);
  walk.walk(definition, "");
  if (walk.action) return std::move(walk.action);
  if (walk.node) return std::move(walk.node);
  std::optional<Json> live;
  if (forEachLive)
    forEachLive([&](const Json& record) {
      if (record.is_object() && registryKeyOf(record) == key) live = record;
    });
  return live;
}

std::optional<Json> inventoryTargetEntry(const Json& definition, const Json& liveTargets, const std::string& key) {
  return inventoryTargetEntry(
      definition,
      [&liveTargets](const LiveRecordVisitor& visit) {
        if (!liveTargets.is_object()) return;
        for (auto it = liveTargets.begin(); it != liveTargets.end(); ++it) visit(it.value());
      },
      key);
}

std::optional<Json> inventoryTargetEntryForTrigger(StudioViewState& view, const std::string& key) {
  return inventoryTargetEntry(
      definitionOf(view),
      [](const LiveRecordVisitor& visit) {
        const TargetRegistry& registry = TargetRegistry::instance();
        for (const std::string& id : registry.ids())
          if (const Json* record = registry.record(id)) visit(*record);
      },
      key);
}

Json buildUiInventory(const Json& definition, Json liveTargets) {
  UiInventoryWalk walk;
  walkUiInventory(definition, walk);

  std::vector<std::string> placements(std::begin(kSeededPlacements), std::end(kSeededPlacements));
  placements.insert(placements.end(), std::make_move_iterator(walk.placements.begin()),
                    std::make_move_iterator(walk.placements.end()));
  std::sort(placements.begin(), placements.end());
  placements.erase(std::unique(placements.begin(), placements.end()), placements.end());

  // Keys keep the place of their first entry; an index spares the ordered map's linear look-ups.
  Json registry = Json::object();
  auto& items = static_cast<std::vector<std::pair<const std::string, Json>>&>(registry.get_ref<Json::object_t&>());
  std::unordered_map<std::string, size_t> placeOf;
  auto file = [&](Json entry) {
    std::optional<std::string> key = registryKeyOf(entry);
    if (!key) return;
    if (auto at = placeOf.find(*key); at != placeOf.end()) {
      items[at->second].second = std::move(entry);
      return;
    }
    placeOf.emplace(*key, items.size());
    items.emplace_back(std::move(*key), std::move(entry));
  };
  // Room for every entry at once: growing would copy every entry filed so far (a map's entries
  // hold their keys as constants, so they cannot move).
  Json coreEntries = fixedCoreEntries();
  items.reserve((liveTargets.is_object() ? liveTargets.size() : 0) + walk.nodes.size() + walk.actions.size() +
                coreEntries.size());
  // The live records are the caller's own copy: they move into the registry.
  if (liveTargets.is_object())
    for (auto it = liveTargets.begin(); it != liveTargets.end(); ++it)
      if (it.value().is_object()) file(std::move(it.value()));
  for (const Json& entry : walk.nodes) file(entry);
  for (const Json& entry : walk.actions) file(entry);
  for (Json& entry : coreEntries) file(std::move(entry));

  Json warnings = Json::array();
  for (const char* warning : kWarnings) warnings.push_back(warning);

  // Members are moved in one by one: a braced list would copy the nested values it is given.
  Json inventory = Json::object();
  auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(inventory.get_ref<Json::object_t&>());
  members.reserve(9);
  members.emplace_back("targetingContract", targetingContract());
  members.emplace_back("canonicalPlacements", canonicalPlacements());
  members.emplace_back("placements", textList(placements));
  members.emplace_back("nodes", std::move(walk.nodes));
  members.emplace_back("actions", std::move(walk.actions));
  members.emplace_back("targetRegistry", std::move(registry));
  members.emplace_back("targetsByRole", std::move(walk.byRole));
  members.emplace_back("builtInUiActions", builtInUiActions());
  members.emplace_back("warnings", std::move(warnings));
  return inventory;
}

Json redactInventoryValues(Json inventory) {
  redactInPlace(inventory);
  return inventory;
}

Json buildAiUiInventory(const Json& definition, const Json& liveTargets) {
  return redactInventoryValues(buildUiInventory(definitionWithoutSecretValues(definition), withoutSecretValues(liveTargets)));
}

Json buildAiUiInventory(StudioViewState& view) { return buildAiUiInventory(definitionOf(view), liveTargetMap()); }

Json buildUiInventoryForTrigger(StudioViewState& view) {
  return buildUiInventory(definitionOf(view), liveTargetMap());
}

}  // namespace korvane
