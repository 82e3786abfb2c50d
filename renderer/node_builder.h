#pragma once
// Node builders: one per node type. A builder first describes its node inside a render pass (rendering
// its child nodes), then creates a control for a new description or updates the control it made
// before. Builders of later node types register themselves with registerNodeBuilder; a type of the
// dispatch table without a builder shows "Unknown node type: <type>".

#include "renderer/node_description.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class RenderPass;
class StudioViewState;

// What create and update get besides the description: the view and the reconciled child controls,
// in the order of the description's children.
struct BuildContext {
  StudioViewState& view;
  QWidget* viewWidget;  // the StudioView (for the theme scope)
  const std::vector<QWidget*>& children;
};

class NodeBuilder {
 public:
  virtual ~NodeBuilder() = default;
  // Fills the description: renders the child nodes (RenderPass::buildChildControls and friends) and
  // stores in `extra` whatever create/update need. The default renders no children.
  virtual void describe(RenderPass& pass, NodeDescription& d) const {}
  virtual QWidget* create(const NodeDescription& d, BuildContext& context) const = 0;
  virtual void update(QWidget* control, const NodeDescription& d, BuildContext& context) const = 0;
  // Whether update must run although neither the node nor the child controls changed (controls that
  // show store values read outside their node map).
  virtual bool alwaysUpdate() const { return false; }
};

// The node types in dispatch order (compared exactly).
const std::vector<std::string>& dispatchedNodeTypes();

// A frame without margins for a node whose only control is its first child: newChildFrame makes it,
// showFirstChild puts the context's first child control in it (or empties it when there is none).
QWidget* newChildFrame();
void showFirstChild(QWidget* frame, const BuildContext& context);

// Registers the builder of one node type (replacing an earlier one) or of one builder kind.
void registerNodeBuilder(const std::string& kind, std::shared_ptr<const NodeBuilder> builder);
const NodeBuilder* nodeBuilder(const std::string& kind);

// The builder kind for a node type: the type itself when it has a builder, else "unknown".
std::string builderKindForType(const std::string& type);

// The text shown for a node whose type has no builder.
QString unknownNodeTypeText(const Json& node);

}  // namespace korvane
