#pragma once
// One describe pass of a studio view: every node goes through the pipeline in its fixed order (target
// id, node signature, hidden targets, runtime overrides, style rules, mutations, registration, builder)
// and comes out as a NodeDescription. Nothing here touches a control; the pass never writes into the
// node maps it is given (generated ids go into its own copies).

#include "renderer/theme.h"
#include "renderer/node_description.h"
#include "renderer/target_ids.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {


class StudioViewState;

enum class LayoutKind { none, row, wrap, column, grid };

class RenderPass {
 public:
  // `signatureCache` keeps the signature texts of the root's nodes for as long as the root is the same.
  // `idPartsCache` likewise keeps what their target ids are made from.
  RenderPass(StudioViewState& view, const ThemeSetup& theme,
             std::unordered_map<const Json*, std::string>* signatureCache = nullptr,
             std::unordered_map<const Json*, TargetIdParts>* idPartsCache = nullptr);

  StudioViewState& view() { return view_; }
  const ThemeSetup& theme() const { return theme_; }
  // The root node map that the view renders (its `theme` gives the corner radii).
  const Json& viewRoot() const;

  // The whole pipeline for one node map.
  NodeDescriptionPtr renderNode(const Json& node, bool fromRoot = true);
  // renderNode plus the sizing of a child in a non-wrapping row.
  NodeDescriptionPtr renderChild(const Json& node, LayoutKind kind, bool fromRoot = true);
  // A built-in control as a UI target: the node gets its target id, bound value and runtime overrides;
  // a hidden target gives an empty box (the builder is not asked and nothing is registered);
  // otherwise the record is registered and the builder kind draws the final node map.
  NodeDescriptionPtr wrapCoreNode(const Json& node, const std::string& builderKind);
  // The same, handing out the record it registered (null for a hidden target); `recordExtras` are
  // added to that record (see TargetRegistry::putNode).
  NodeDescriptionPtr wrapCoreNode(const Json& node, const std::string& builderKind,
                                  std::shared_ptr<const Json>& registered, const Json* recordExtras = nullptr);
  // The same for a map made for this pass, which has no `children`: it becomes the final map without a
  // copy. Made by copyWithoutChildren, it has room for the members the pass adds.
  NodeDescriptionPtr wrapCoreNode(Json&& node, const std::string& builderKind,
                                  std::shared_ptr<const Json>& registered, const Json* recordExtras = nullptr);
  // The registration that wrapCoreNode made in an earlier pass for an unchanged node map, done again
  // without describing the node: `finalNode` and `registered` are what that pass gave (the node's
  // final map and its record; `registered` is updated). Only while the node has no bind, and its target
  // is neither hidden nor overridden: otherwise false, nothing is done and the node is described anew.
  bool registerCoreNodeAgain(const std::string& targetId, const Json& finalNode,
                             std::shared_ptr<const Json>& registered);

  // The node's child maps, each rendered with renderChild for the kind (other elements skipped).
  std::vector<NodeDescriptionPtr> buildChildControls(const NodeDescription& parent, LayoutKind kind);

 private:
  // wrapCoreNode's work on the copy it made (`children`: the list of the map it was made from).
  NodeDescriptionPtr wrapCoreWork(Json work, const Json* children, const std::string& builderKind,
                                  std::shared_ptr<const Json>& registered, const Json* recordExtras);
  NodeDescriptionPtr buildNodeControl(const Json& original, Json& work, const std::string& targetId, bool fromRoot,
                                      bool& workMoved, NodeDescriptionPtr d);
  const std::string& signatureOf(const Json& node, bool fromRoot, std::string& scratch);
  // deriveTargetId, which also sets the description's key (and previous id for a generated one).
  // `source` is the root's own node map the work copy was made from, when there is one.
  std::string targetIdFor(Json& work, NodeDescription& d, const Json* source = nullptr);
  std::string boundTextOf(const Json& node) const;
  // The runtime overrides of a target, or null; valid until the runtime registry changes.
  const Json* overridesOf(const std::string& targetId) const;

  // The owner of the node being rendered and whether its subtree may name another one.
  struct OwnerFrame {
    std::string owner;
    bool fixed = false;
  };
  OwnerFrame ownerFrameFor(const Json& node);
  // The canonical id when it names an installed plugin, else "".
  std::string installedOwner(const Json& id);
  void stampOwner(Json& node) const;

  StudioViewState& view_;
  const ThemeSetup& theme_;
  std::vector<OwnerFrame> owners_;
  std::optional<std::set<std::string>> installedPlugins_;
  std::unordered_map<const Json*, std::string>* signatureCache_;
  std::unordered_map<const Json*, TargetIdParts>* idPartsCache_;
  const Json* styleRules_ = nullptr;
  bool anyHidden_ = false;
  int depth_ = 0;  // the nodes being rendered, one inside the other
};

// How deep nodes may nest: a node this deep inside others is drawn as a notice (kNestingTooDeepNotice)
// in place of itself and its children, so a pathological tree cannot freeze the window.
inline constexpr int kMaxNestingDepth = 200;
inline constexpr const char* kNestingTooDeepNotice =
    "This screen nests more than 200 levels deep; the deeper levels are not shown.";
inline constexpr const char* kNestingTooDeepId = "nestingTooDeep";

// nodeSignature of a node, kept in the cache by address together with those of its child nodes,
// which it reuses. The nodes must not change while the cache is in use.
const std::string& cachedNodeSignature(const Json& node, std::unordered_map<const Json*, std::string>& cache);

// The gap between the children of a column: the node's `gap`, else its style's; a number; default 6.
double columnGap(const Json& node);

// A shallow copy of a node map without its `children`.
Json copyWithoutChildren(const Json& node);

}  // namespace korvane
