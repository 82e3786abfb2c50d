#pragma once
// The light description that a render pass makes of each node before any control is touched: which
// builder draws it, under which key it is matched with last build's control, the final node map the
// builder reads, and its rendered children. The reconciler turns descriptions into controls.

#include "core/json.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// How a child sits in a non-wrapping row: flexible (tight or loose) or at a fixed width.
struct RowPlacement {
  int flex = 0;          // 0: not flexible
  bool tight = false;    // an expanded child fills its share; a loose one may stay smaller
  std::optional<double> fixedWidth;
  bool operator==(const RowPlacement&) const = default;
};

struct NodeDescription {
  std::string builder;  // the builder kind; a control is reused only by the same kind
  // The canonical target id; for a generated id, its base and the node's place among the nodes of
  // that base in the build, which stay the same while the id may take a new suffix.
  std::string key;
  // A generated id's value in the last build of the view, when it differs from this build's.
  std::string previousTargetId;
  Json node;  // the final node map, without its `children` (set by every pass that makes one)
  std::vector<std::string> frameIds;  // target ids whose on-screen rectangle this control reports
  bool inspectable = true;            // false for nodes of type "hidden"
  RowPlacement placement;
  std::vector<std::unique_ptr<NodeDescription>> children;
  std::any extra;  // what a builder computed in its describe step for its create/update steps
  // What the control shows beyond its node map (resolved bind text, theme colours...): a control is
  // updated when its node map or its stamp changed.
  std::string stamp;

  // The node's effective `children` list (its own, or the one composed by runtime mutations).
  const Json& childList() const { return childSource ? *childSource : ownedChildren; }
  const Json* childSource = nullptr;  // points into the render pass's root copy
  Json ownedChildren;  // null until runtime mutations compose a list
  bool childrenFromRoot = true;
};

using NodeDescriptionPtr = std::unique_ptr<NodeDescription>;

}  // namespace korvane
