/*
 * Canonicalises target ids and keeps hidden ids, overrides and mutations under them. A merging
 * writer copies the entry a target has, changes the copy, stores it and only then runs the change
 * callback, so a callback that reads the registry sees the finished state. The structural writers
 * all end in mergeMutation, which does the storing, logging and notifying for them. Readers
 * canonicalise the same way, so an alias and its canonical id reach the same entry.
 */
#include "renderer/runtime_ui_registry.h"

#include "core/debug_log.h"
#include "plugins/node_owners.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvane {
namespace {

struct Alias {
  std::string_view alias;
  std::string_view canonical;
};

// Aliases are compared with a lower-cased id, so each must be written in lower case here. Every
// canonical id also has its own lower-case form in the table ("leftsidebar" for "leftSidebar"), so
// canonicalising an id twice gives the same result as doing it once.
constexpr std::array kAliases{
    Alias{"sidebar", "leftSidebar"},        Alias{"leftsidebar", "leftSidebar"},
    Alias{"left-sidebar", "leftSidebar"},   Alias{"left sidebar", "leftSidebar"},
    Alias{"rightpanel", "rightPanel"},      Alias{"right-panel", "rightPanel"},
    Alias{"right panel", "rightPanel"},     Alias{"mainpanel", "mainPanel"},
    Alias{"main-panel", "mainPanel"},       Alias{"main panel", "mainPanel"},
    Alias{"responseviewer", "responseViewer"}, Alias{"response-viewer", "responseViewer"},
    Alias{"response viewer", "responseViewer"}, Alias{"headerseditor", "headersEditor"},
    Alias{"headers-editor", "headersEditor"}, Alias{"headers editor", "headersEditor"},
    Alias{"bodyeditor", "bodyEditor"},      Alias{"body-editor", "bodyEditor"},
    Alias{"body editor", "bodyEditor"},     Alias{"send", "sendButton"},
    Alias{"sendbutton", "sendButton"},      Alias{"send-button", "sendButton"},
    Alias{"send button", "sendButton"},
};

// The cast matters for UTF-8 text: std::isspace is undefined for a negative char, which bytes
// above 0x7f can be.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// A node as the registry keeps it for insertion: what it says about owners dropped, and the plugin
// whose action inserted it written in (the render pass gives a node without one none).
Json insertedNode(const Json& node, const std::string& owner) {
  Json copy = node;
  dropNodeOwners(copy);
  // Written after the drop, so the owner passed in is the one the copy ends up with. A node that
  // is not an object has no members to hold the key and is kept without an owner.
  if (copy.is_object() && !owner.empty()) copy[kRuntimeInsertedKey] = owner;
  return copy;
}

}  // namespace

std::string canonicalTargetId(std::string_view id) {
  size_t start = 0, end = id.size();
  while (start < end && isSpace(id[start])) ++start;
  while (end > start && isSpace(id[end - 1])) --end;
  std::string trimmed(id.substr(start, end - start));
  // The longest alias has 15 characters, so the limit loses none of them. An alias longer than 16
  // would never match unless this number grows with it.
  if (trimmed.size() > 16) return trimmed;  // longer than every alias
  // Only this copy is lowered: " Send Button " is trimmed, lowered to "send button" and becomes
  // "sendButton", while "MyPanel" matches nothing and comes back as "MyPanel".
  std::string lower = trimmed;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& a : kAliases)
    if (a.alias == lower) return std::string(a.canonical);
  return trimmed;
}

RuntimeUiRegistry::RuntimeUiRegistry(std::function<void()> changeCallback)
    : changeCallback_(std::move(changeCallback)) {}

void RuntimeUiRegistry::changed() const {
  if (changeCallback_) changeCallback_();
}

// Merges one level deep: a key in the patch replaces the stored value whole, and keys it does not
// name stay. {"a":1,"b":2} patched with {"b":3} gives {"a":1,"b":3}. A patch that is not an object
// adds no keys, yet the entry is still stored and the callback still runs.
void RuntimeUiRegistry::setOverride(std::string_view target, const Json& patch, const std::string& owner) {
  const std::string c = canonicalTargetId(target);
  Json merged = overrides_.contains(c) ? overrides_[c] : Json::object();
  QStringList keys;
  if (patch.is_object()) {
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      // These keys are the registry's own bookkeeping. Skipping them means a patch cannot set who
      // wrote the override; that comes from `owner` alone.
      if (it.key() == kOverrideAuthorKey || it.key() == kNodeOwnerKey || it.key() == kRuntimeInsertedKey) continue;
      merged[it.key()] = it.value();
      dropNodeOwners(merged[it.key()]);
      keys << QString::fromStdString(it.key());
    }
  }
  // With an empty owner, an author recorded by an earlier call stays in the merged entry.
  if (!owner.empty()) merged[kOverrideAuthorKey] = owner;
  overrides_[c] = std::move(merged);
  logLine(QStringLiteral("RUNTIME OVERRIDE SET target=%1 canonical=%2 keys=%3")
              .arg(q(target), QString::fromStdString(c), keys.join(',')));
  changed();
}

// Merges by top-level key, like setOverride but without filtering. A list in the patch replaces
// the stored list and is not joined to it, which is why the prepend and append writers pass the
// whole extended list.
void RuntimeUiRegistry::mergeMutation(std::string_view target, const Json& patch) {
  const std::string c = canonicalTargetId(target);
  Json merged = mutations_.contains(c) ? mutations_[c] : Json::object();
  if (patch.is_object())
    for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
  mutations_[c] = std::move(merged);
  logLine(QStringLiteral("RUNTIME MUTATION SET target=%1 canonical=%2 patch=%3")
              .arg(q(target), QString::fromStdString(c), QString::fromStdString(dumpCompact(patch))));
  changed();
}

void RuntimeUiRegistry::replaceTargetWith(std::string_view target, const Json& node, const std::string& owner) {
  mergeMutation(target, Json{{"replaceWith", insertedNode(node, owner)}});
}

void RuntimeUiRegistry::markTargetEmpty(std::string_view target) { mergeMutation(target, Json{{"empty", true}}); }

void RuntimeUiRegistry::prependToTarget(std::string_view target, const Json& node, const std::string& owner) {
  Json current = mutationsFor(target);
  // A missing or non-array entry starts a new list. Each node goes in at the front, so prepending
  // A and then B stores [B, A].
  Json list = current.contains("prepend") && current["prepend"].is_array() ? current["prepend"] : Json::array();
  list.insert(list.begin(), insertedNode(node, owner));
  mergeMutation(target, Json{{"prepend", std::move(list)}});
}

void RuntimeUiRegistry::appendToTarget(std::string_view target, const Json& node, const std::string& owner) {
  Json current = mutationsFor(target);
  // Here the order of calls is kept: appending A and then B stores [A, B].
  Json list = current.contains("append") && current["append"].is_array() ? current["append"] : Json::array();
  list.push_back(insertedNode(node, owner));
  mergeMutation(target, Json{{"append", std::move(list)}});
}

void RuntimeUiRegistry::setHidden(std::string_view target, bool hidden) {
  const std::string c = canonicalTargetId(target);
  std::vector<std::string> next = hiddenIds();
  auto it = std::find(next.begin(), next.end(), c);
  // Adding only an absent id keeps the list free of duplicates, so the single erase below is
  // enough to show a target again. Repeating the current state leaves the list as it was but still
  // logs and calls back.
  if (hidden && it == next.end()) next.push_back(c);
  if (!hidden && it != next.end()) next.erase(it);
  QStringList shown;
  for (const auto& id : next) shown << QString::fromStdString(id);
  logLine(QStringLiteral("RUNTIME HIDDEN SET target=%1 canonical=%2 hidden=%3 next=[%4]")
              .arg(q(target), QString::fromStdString(c), hidden ? "true" : "false", shown.join(", ")));
  hidden_ = std::move(next);
  changed();
}

void RuntimeUiRegistry::clearHidden() {
  hidden_.clear();
  changed();
}

void RuntimeUiRegistry::resetRuntimeUi() {
  logLine(QStringLiteral("RUNTIME RESET ALL"));
  hidden_.clear();
  overrides_ = Json::object();
  mutations_ = Json::object();
  changed();
}

void RuntimeUiRegistry::removeOverrides(std::string_view target) {
  if (overrides_.erase(canonicalTargetId(target)) > 0) changed();
}

void RuntimeUiRegistry::removeOverridesWhere(const std::function<bool(const std::string&)>& predicate) {
  bool removed = false;
  for (auto it = overrides_.begin(); it != overrides_.end();) {
    if (predicate(it.key())) {
      // erase returns the iterator after the removed entry, so the loop steps forward itself only
      // when it keeps one.
      it = overrides_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) changed();
}

void RuntimeUiRegistry::removeMutations(std::string_view target) {
  if (mutations_.erase(canonicalTargetId(target)) > 0) changed();
}

void RuntimeUiRegistry::removeReplacements(std::string_view target) {
  const std::string c = canonicalTargetId(target);
  // Checked first because indexing a missing key would create an entry for it.
  if (!mutations_.contains(c)) return;
  Json& map = mutations_[c];
  const size_t removed = map.erase("replaceWith") + map.erase("empty");
  if (removed == 0) return;
  // Prepended and appended nodes stay. When nothing else is left the entry itself goes, so that
  // isEmpty() can become true again.
  if (map.empty()) mutations_.erase(c);
  changed();
}

bool RuntimeUiRegistry::containsHidden(std::string_view target) const {
  if (hidden_.empty()) return false;
  return std::find(hidden_.begin(), hidden_.end(), canonicalTargetId(target)) != hidden_.end();
}

Json RuntimeUiRegistry::mutationsFor(std::string_view target) const {
  if (mutations_.empty()) return Json::object();
  auto it = mutations_.find(canonicalTargetId(target));
  return it == mutations_.end() ? Json::object() : *it;
}

Json RuntimeUiRegistry::overridesFor(std::string_view target) const {
  if (overrides_.empty()) return Json::object();
  auto it = overrides_.find(canonicalTargetId(target));
  return it == overrides_.end() ? Json::object() : *it;
}

const Json* RuntimeUiRegistry::findMutations(std::string_view target) const {
  if (mutations_.empty()) return nullptr;
  auto it = mutations_.find(canonicalTargetId(target));
  // An entry that exists but holds no keys, as an empty patch can leave, counts as none here,
  // while isEmpty() still sees it.
  return it == mutations_.end() || it->empty() ? nullptr : &*it;
}

const Json* RuntimeUiRegistry::findOverrides(std::string_view target) const {
  if (overrides_.empty()) return nullptr;
  auto it = overrides_.find(canonicalTargetId(target));
  return it == overrides_.end() || it->empty() ? nullptr : &*it;
}

}  // namespace korvane
