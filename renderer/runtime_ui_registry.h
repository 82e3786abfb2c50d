#pragma once
// Runtime changes that plugins and the user make to one studio view's rendered UI without touching the
// app definition: hidden targets, property overrides and structural mutations, all keyed by canonical
// target id. Memory only: never saved, never shown to plugin code.

#include "core/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The member of a target's overrides naming the plugin whose action wrote them (absent when only the
// host, the user, a page or a replay did): the render pass gives the target that owner.
inline constexpr const char* kOverrideAuthorKey = "__overriddenBy";

// The id trimmed and, when its lower-case form is a known alias ("send button", "left-sidebar"...),
// the canonical id of that alias; otherwise the trimmed id with its case kept.
std::string canonicalTargetId(std::string_view id);

class RuntimeUiRegistry {
 public:
  explicit RuntimeUiRegistry(std::function<void()> changeCallback = {});

  // Writers; each canonicalises the id, writes its debug line where it has one and calls back. What an
  // override or an inserted node says about owners is dropped (node_owners.h); an inserted node
  // belongs to `owner`, the plugin whose action inserted it ("" for none), and a target a plugin's
  // action overrode belongs to that plugin from then on (kOverrideAuthorKey), until its overrides go.
  // mergeMutation writes its patch as it is given.
  void setOverride(std::string_view target, const Json& patch, const std::string& owner = {});
  void mergeMutation(std::string_view target, const Json& patch);
  void replaceTargetWith(std::string_view target, const Json& node, const std::string& owner = {});
  void prependToTarget(std::string_view target, const Json& node, const std::string& owner = {});
  void appendToTarget(std::string_view target, const Json& node, const std::string& owner = {});
  void markTargetEmpty(std::string_view target);
  void setHidden(std::string_view target, bool hidden);
  void clearHidden();
  void resetRuntimeUi();

  // Removers; each calls back only when something was removed.
  void removeOverrides(std::string_view target);
  void removeMutations(std::string_view target);
  void removeReplacements(std::string_view target);
  // Removes every override whose canonical id satisfies the predicate; calls back once when any went.
  void removeOverridesWhere(const std::function<bool(const std::string&)>& predicate);

  // Readers hand out copies.
  bool containsHidden(std::string_view target) const;
  Json mutationsFor(std::string_view target) const;
  Json overridesFor(std::string_view target) const;
  // The same maps without a copy, or null when there are none; valid until the registry changes.
  const Json* findMutations(std::string_view target) const;
  const Json* findOverrides(std::string_view target) const;
  std::vector<std::string> hiddenIds() const { return hidden_; }

  // Whether the registry holds anything at all (lets the renderer skip its lookups).
  bool isEmpty() const { return hidden_.empty() && overrides_.empty() && mutations_.empty(); }

 private:
  void changed() const;

  std::function<void()> changeCallback_;
  std::vector<std::string> hidden_;  // insertion-ordered set
  Json overrides_ = Json::object();
  Json mutations_ = Json::object();
};

}  // namespace korvane
