#include "renderer/target_ids.h"

#include "core/slug.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/target_registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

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

// The rule words as bit-parallel (shift-and) patterns: each word takes a run of bits, one per letter,
// in one of two 64-bit halves (a rule's words in one half); a byte's mask has the bits of the letters
// it matches, its upper-case ASCII form included, and a byte from 0x80 up matches what tolower makes
// of it.
struct RoleWordPattern {
  struct Half {
    std::array<std::uint64_t, 256> masks{};
    std::uint64_t starts = 0;                             // the first bit of every word
    std::array<std::uint64_t, kRoleRules.size()> ends{};  // the last bits of each rule's words
    size_t firstRule = kRoleRules.size();
  };
  std::array<Half, 2> halves;
  size_t longestWord = 0;

  RoleWordPattern() {
    size_t half = 0;
    int used = 0;
    for (size_t r = 0; r < kRoleRules.size(); ++r) {
      int letters = 0;
      for (const std::string_view word : kRoleRules[r].words) letters += static_cast<int>(word.size());
      if (used + letters > 64) {
        ++half;
        used = 0;
      }
      Half& h = halves.at(half);
      h.firstRule = std::min(h.firstRule, r);
      for (const std::string_view word : kRoleRules[r].words) {
        if (word.empty()) continue;
        std::uint64_t bit = std::uint64_t{1} << used;
        h.starts |= bit;
        for (const char c : word) {
          h.masks[static_cast<unsigned char>(c)] |= bit;
          bit <<= 1;
          ++used;
        }
        h.ends[r] |= std::uint64_t{1} << (used - 1);
        longestWord = std::max(longestWord, word.size());
      }
    }
    for (Half& h : halves) {
      const std::array<std::uint64_t, 256> lower = h.masks;
      for (int u = 'A'; u <= 'Z'; ++u) h.masks[u] = lower[u + 32];
      for (int u = 0x80; u < 256; ++u) h.masks[u] = lower[static_cast<unsigned char>(std::tolower(u))];
    }
  }
  static const RoleWordPattern& instance() {
    static const RoleWordPattern pattern;
    return pattern;
  }
};

// Which rule words occur in the texts of a node, read once without a lower-cased copy: a node's value
// may be a response body of megabytes. A long text is read as four interleaved parts, each starting
// a word's length early, so that the four searches overlap in the processor; a half whose rules all
// come after one already found is no longer read.
class RoleWordScan {
 public:
  void append(std::string_view text) {
    appended_ = appended_ || !text.empty();
    while (!text.empty() && best() > 0) {
      const size_t take = std::min(text.size(), kBlock);
      for (size_t h = 0; h < pattern_.halves.size(); ++h)
        if (pattern_.halves[h].firstRule < best()) scanBlock(h, text.substr(0, take));
      text.remove_prefix(take);
    }
  }
  bool empty() const { return !appended_; }
  // The role of the first rule with a word in the text, once all of it is appended.
  std::string role() const {
    const size_t r = best();
    return r < kRoleRules.size() ? std::string(kRoleRules[r].role) : std::string("general");
  }

 private:
  static constexpr size_t kBlock = 256 * 1024;
  static constexpr size_t kInterleaveFrom = 4096;

  size_t best() const {
    for (size_t r = 0; r < kRoleRules.size(); ++r)
      for (size_t h = 0; h < pattern_.halves.size(); ++h)
        if (found_[h] & pattern_.halves[h].ends[r]) return r;
    return kRoleRules.size();
  }

  void scanBlock(size_t half, std::string_view block) {
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    const size_t n = block.size();
    const auto& m = pattern_.halves[half].masks;
    const std::uint64_t starts = pattern_.halves[half].starts;
    std::uint64_t found = 0;
    if (n < kInterleaveFrom) {
      std::uint64_t s = state_[half];
      for (size_t i = 0; i < n; ++i) found |= s = ((s << 1) | starts) & m[p[i]];
      state_[half] = s;
      found_[half] |= found;
      return;
    }
    // Part k covers [k*q, (k+1)*q), the last one up to n; parts after the first start `lead` bytes
    // early with no state, enough to see a word that crosses into them.
    const size_t q = n / 4;
    const size_t lead = pattern_.longestWord - 1;
    const unsigned char* a = p;
    const unsigned char* b = p + q - lead;
    const unsigned char* c = p + 2 * q - lead;
    const unsigned char* d = p + 3 * q - lead;
    std::uint64_t s0 = state_[half], s1 = 0, s2 = 0, s3 = 0;
    for (size_t i = 0; i < q; ++i) {
      s0 = ((s0 << 1) | starts) & m[a[i]];
      s1 = ((s1 << 1) | starts) & m[b[i]];
      s2 = ((s2 << 1) | starts) & m[c[i]];
      s3 = ((s3 << 1) | starts) & m[d[i]];
      found |= s0 | s1 | s2 | s3;
    }
    for (size_t i = q; i < q + lead; ++i) {
      found |= s1 = ((s1 << 1) | starts) & m[b[i]];
      found |= s2 = ((s2 << 1) | starts) & m[c[i]];
    }
    for (size_t i = q; i < n - 3 * q + lead; ++i) found |= s3 = ((s3 << 1) | starts) & m[d[i]];
    state_[half] = s3;
    found_[half] |= found;
  }

  const RoleWordPattern& pattern_ = RoleWordPattern::instance();
  std::array<std::uint64_t, 2> state_{};
  std::array<std::uint64_t, 2> found_{};
  bool appended_ = false;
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
  // Room for every key up front (the rectangle and a few added later included): growing an ordered
  // map copies its members, a value or body of megabytes among them.
  record.get_ref<Json::object_t&>().reserve(32);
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
