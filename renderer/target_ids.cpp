#include "renderer/target_ids.h"

#include "core/slug.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/target_registry.h"

#include <array>
#include <cctype>

namespace korvane {
namespace {

struct PanelType {
  std::string_view type;
  std::string_view id;
};

constexpr std::array kPanelTypes{
    PanelType{"responseViewer", "responseViewer"}, PanelType{"headersEditor", "headersEditor"},
    PanelType{"bodyEditor", "bodyEditor"},         PanelType{"requestList", "requestList"},
    PanelType{"pluginList", "pluginList"},         PanelType{"pluginBuilder", "pluginBuilder"},
    PanelType{"debugConsole", "debugConsole"},     PanelType{"webview", "webview"},
    PanelType{"leftSidebar", "leftSidebar"},       PanelType{"rightPanel", "rightPanel"},
    PanelType{"mainPanel", "mainPanel"},           PanelType{"sidebar", "leftSidebar"},
    PanelType{"send", "sendButton"},
};

struct RoleRule {
  std::array<std::string_view, 3> words;
  std::string_view role;
};

constexpr std::array kRoleRules{
    RoleRule{{"send", "execute", "run request"}, "sendRequest"},
    RoleRule{{"header", {}, {}}, "headers"},
    RoleRule{{"body", {}, {}}, "body"},
    RoleRule{{"url", "endpoint", {}}, "url"},
    RoleRule{{"method", {}, {}}, "method"},
    RoleRule{{"response", {}, {}}, "response"},
    RoleRule{{"collection", "folder", {}}, "collection"},
    RoleRule{{"plugin", {}, {}}, "plugin"},
    RoleRule{{"tab", {}, {}}, "tabs"},
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

const Json* nonNull(const Json& node, std::string_view key) {
  const Json* v = find(node, key);
  return v && !v->is_null() ? v : nullptr;
}

// Words of a text split at runs of white space, blanks dropped.
void appendWords(Json& list, const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) list.push_back(text.substr(start, i - start));
  }
}

std::string knownCommand(const Json& node, bool& known) {
  known = false;
  if (const Json* c = nonNull(node, "command")) {
    known = true;
    return valueText(*c);
  }
  const Json* action = find(node, "action");
  if (action && action->is_object()) {
    if (const Json* c = nonNull(*action, "command")) {
      std::string t = trimmed(valueText(*c));
      if (!t.empty()) {
        known = true;
        return t;
      }
    }
  }
  return {};
}

}  // namespace

std::string valueText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "null";
  if (value.is_number_float()) return formatNumber(value.get<double>());
  return dumpCompact(value);
}

std::string targetSlug(std::string_view text) { return asciiSlug(text); }

std::string targetLabel(const Json& node) {
  for (const char* key : {"text", "label", "title", "name", "value", "type"})
    if (const Json* v = nonNull(node, key)) return valueText(*v);
  return "node";
}

namespace {

// Which rule words occur in a long text, read once through a small window instead of lower-casing
// the whole text and searching it once per word: a node's value may be a response body of megabytes.
// The window keeps the last few characters of what it searched, so a word across two reads is seen.
class RoleWordScan {
 public:
  void append(std::string_view text) {
    while (!text.empty() && best_ > 0) {
      const size_t take = std::min(text.size(), kWindow - window_.size());
      const size_t at = window_.size();
      window_.resize(at + take);
      char* out = window_.data() + at;
      for (const char c : text.substr(0, take)) {
        const auto u = static_cast<unsigned char>(c);
        *out++ = u < 0x80 ? static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u) : static_cast<char>(std::tolower(u));
      }
      text.remove_prefix(take);
      if (window_.size() == kWindow) searchWindow(true);
    }
  }
  bool empty() const { return window_.empty() && !searched_; }
  // The role of the first rule with a word in the text, once all of it is appended.
  std::string role() {
    searchWindow(false);
    return best_ < kRoleRules.size() ? std::string(kRoleRules[best_].role) : std::string("general");
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  static constexpr size_t kKept = 16;  // longer than any rule word

  // Only the rules before the first one found so far can still change the role.
  void searchWindow(bool more) {
    for (size_t r = 0; r < best_; ++r)
      for (const std::string_view word : kRoleRules[r].words)
        if (!word.empty() && window_.find(word) != std::string::npos) {
          best_ = r;
          break;
        }
    if (more) {
      window_.erase(0, window_.size() - kKept);
      searched_ = true;
    }
  }

  std::string window_;
  bool searched_ = false;
  size_t best_ = kRoleRules.size();  // the first rule with a word seen so far
};

}  // namespace

std::string deriveTargetRole(const Json& node) {
  // The texts are read lower-cased, joined by one space, without a copy of them.
  RoleWordScan scan;
  for (const char* key : {"id", "type", "text", "label", "title", "name", "value", "command", "action"}) {
    const Json* v = nonNull(node, key);
    if (!v) continue;
    if (!scan.empty()) scan.append(" ");
    if (v->is_string()) scan.append(v->get_ref<const std::string&>());
    else scan.append(v->is_object() ? dumpCompact(*v) : valueText(*v));
  }
  return scan.role();
}

std::string explicitTargetId(const Json& node) {
  // A blank targetId does not fall back to id; only an absent or null one does.
  const Json* raw = nonNull(node, "targetId");
  if (!raw) raw = nonNull(node, "id");
  if (raw) {
    std::string t = trimmed(valueText(*raw));
    if (!t.empty()) return canonicalTargetId(t);
  }
  const Json* typeValue = find(node, "type");
  const std::string type = typeValue ? valueText(*typeValue) : "node";
  for (const auto& p : kPanelTypes)
    if (p.type == type) return std::string(p.id);
  return {};
}

namespace {

// The scope, type part and label key of a generated id; the key is empty when the label has no slug.
struct GeneratedParts {
  std::string scope;
  std::string typePart;
  std::string key;
};

GeneratedParts generatedParts(const Json& node) {
  GeneratedParts parts;
  if (const Json* s = nonNull(node, "sourcePluginId")) parts.scope = targetSlug(valueText(*s));
  else if (const Json* p = nonNull(node, "pluginId")) parts.scope = targetSlug(valueText(*p));
  else parts.scope = "core";
  if (parts.scope.empty()) parts.scope = "core";
  const Json* typeValue = find(node, "type");
  parts.typePart = targetSlug(typeValue ? valueText(*typeValue) : "node");
  if (parts.typePart.empty()) parts.typePart = "node";
  parts.key = targetSlug(targetLabel(node));
  return parts;
}

}  // namespace

TargetIdParts targetIdParts(const Json& node) {
  TargetIdParts parts;
  parts.explicitId = explicitTargetId(node);
  if (!parts.explicitId.empty()) return parts;
  GeneratedParts generated = generatedParts(node);
  parts.prefix = generated.scope + "." + generated.typePart + ".";
  parts.key = std::move(generated.key);
  return parts;
}

std::string deriveTargetIdWithCounter(Json& node, int& targetIdCounter, std::string* generatedBase) {
  return deriveTargetIdFromParts(targetIdParts(node), node, targetIdCounter, generatedBase);
}

std::string deriveTargetIdFromParts(const TargetIdParts& parts, Json& node, int& targetIdCounter,
                                    std::string* generatedBase) {
  std::string id = parts.explicitId;
  if (generatedBase) generatedBase->clear();
  if (id.empty()) {
    if (generatedBase) *generatedBase = parts.prefix + parts.key;
    const std::string base = parts.prefix + (parts.key.empty() ? std::to_string(++targetIdCounter) : parts.key);
    id = base;
    const TargetRegistry& live = TargetRegistry::instance();
    while (live.contains(id)) id = base + "." + std::to_string(++targetIdCounter);
  }
  if (node.is_object()) {
    node["targetId"] = id;
    const Json* own = find(node, "id");
    if (!own || own->is_null()) node["id"] = id;
  }
  return id;
}

std::string nodeOwnerOf(const Json& node) {
  const Json* owner = find(node, kNodeOwnerKey);
  return owner && owner->is_string() ? owner->get<std::string>() : std::string();
}

Json buildTargetRecord(const Json& node, const std::string& id, const std::string& boundValue) {
  Json record = Json::object();
  const Json* typeValue = find(node, "type");
  const std::string type = typeValue && !typeValue->is_null() ? valueText(*typeValue) : "node";
  const std::string role = deriveTargetRole(node);
  const std::string label = targetLabel(node);
  record["targetId"] = id;
  record["id"] = id;
  record["type"] = type;
  record["role"] = role;
  if (const Json* l = find(node, "label")) record["label"] = *l;
  else record["label"] = label;
  if (!boundValue.empty()) record["value"] = boundValue;
  else if (const Json* v = find(node, "value")) record["value"] = *v;
  for (const char* key : {"text", "title", "name", "body", "headers", "statusCode", "method", "url", "expanded",
                          "collapsible"})
    if (const Json* v = find(node, key)) record[key] = *v;
  const Json* bindValue = nonNull(node, "bind");
  const std::string bind = bindValue ? trimmed(valueText(*bindValue)) : std::string();
  if (!bind.empty()) record["bind"] = bind;
  record["selector"] = "#" + id;
  const Json* action = find(node, "action");
  const bool actionMap = action && action->is_object();
  if (actionMap) record["action"] = *action;
  bool hasCommand = false;
  const std::string command = knownCommand(node, hasCommand);
  if (hasCommand) record["command"] = command;
  for (const char* key : {"submitCommand", "changeCommand"})
    if (const Json* v = nonNull(node, key)) record[key] = valueText(*v);
  if (const Json* p = find(node, "payload")) record["payload"] = *p;
  if (const Json* owner = find(node, kNodeOwnerKey); owner && owner->is_string()) record[kNodeOwnerKey] = *owner;
  const Json* collapsible = find(node, "collapsible");
  const bool clickable = type == "button" || type == "iconButton" || type == "tabButton" || type == "accordion" ||
                         (type == "section" && collapsible && collapsible->is_boolean() && collapsible->get<bool>()) ||
                         actionMap || hasCommand;
  record["clickable"] = clickable;
  Json classes = Json::array({type, "role-" + role});
  if (const Json* c = nonNull(node, "class")) appendWords(classes, valueText(*c));
  if (const Json* c = nonNull(node, "className")) appendWords(classes, valueText(*c));
  // Only texts name classes: a nested list or a number in `classes` is no class name.
  if (const Json* list = find(node, "classes"); list && list->is_array())
    for (const auto& item : *list)
      if (item.is_string()) appendWords(classes, item.get<std::string>());
  if (actionMap) classes.push_back("has-action");
  if (hasCommand) classes.push_back("has-command");
  record["classes"] = std::move(classes);
  Json aliases = Json::array({id, label, role, type});
  if (hasCommand) aliases.push_back(command);
  record["aliases"] = std::move(aliases);
  return record;
}

std::string nodeIdText(const Json& node) {
  const Json* id = find(node, "id");
  return id && !id->is_null() ? valueText(*id) : std::string();
}

}  // namespace korvane
