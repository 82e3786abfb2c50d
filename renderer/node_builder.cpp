/*
 * Keeps a process-wide map from builder kind to builder and decides which kind draws a node.
 * builderKindForType turns a node type into a kind, and nodeBuilder looks that kind up.
 * Registration has to come before the lookup, since a type without a builder resolves to
 * "unknown". The frame functions serve builders whose control only wraps one child.
 */
#include "renderer/node_builder.h"

#include "renderer/target_ids.h"

#include <QString>
#include <QVBoxLayout>

#include <unordered_map>
#include <unordered_set>

namespace korvane {
namespace {

// The local static is built at first use, so registration does not depend on the order in which
// files initialise their globals.
std::unordered_map<std::string, std::shared_ptr<const NodeBuilder>>& builders() {
  static std::unordered_map<std::string, std::shared_ptr<const NodeBuilder>> map;
  return map;
}

}  // namespace

const std::vector<std::string>& dispatchedNodeTypes() {
  static const std::vector<std::string> types{
      "hidden",       "colourPicker",  "colorPicker",      "colourSlider",     "colorSlider",
      "splitter",     "row",           "column",           "columns",          "grid",
      "panel",        "card",          "image",            "text",             "selectableText",
      "button",       "tabButton",     "dragSource",       "dropZone",         "flowCanvas",
      "slot",         "iconButton",    "input",            "textarea",         "checkbox",
      "keyValueEditor", "compactKeyValueTable", "tabs",    "webview",          "cameraPreview",
      "debugConsole", "accordion",     "section",          "dropdown",         "requestCurlEditor",
      "requestList",  "headersEditor", "bodyEditor",       "responseViewer",   "pluginList",
      "workflowRecorderControls",      "pluginBuilder",    "divider",          "spacer"};
  return types;
}

void registerNodeBuilder(const std::string& kind, std::shared_ptr<const NodeBuilder> builder) {
  builders()[kind] = std::move(builder);
}

// The map keeps ownership; the pointer is good until the kind is registered again.
const NodeBuilder* nodeBuilder(const std::string& kind) {
  auto it = builders().find(kind);
  return it == builders().end() ? nullptr : it->second.get();
}

std::string builderKindForType(const std::string& type) {
  static const std::unordered_set<std::string> known(dispatchedNodeTypes().begin(), dispatchedNodeTypes().end());
  // Both tests matter: "emptyBox" has a builder but is not a dispatched type, so it gives
  // "unknown".
  if (known.count(type) && builders().count(type)) return type;
  return "unknown";
}

QString unknownNodeTypeText(const Json& node) {
  const Json* type = find(node, "type");
  return QStringLiteral("Unknown node type: %1")
      .arg(QString::fromStdString(type ? valueText(*type) : std::string("null")));
}

QWidget* newChildFrame() {
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  return frame;
}

void showFirstChild(QWidget* frame, const BuildContext& context) {
  QLayout* layout = frame->layout();
  QWidget* child = context.children.empty() ? nullptr : context.children.front();
  QLayoutItem* item = layout->itemAt(0);
  if (item && item->widget() == child) return;
  // removeWidget only takes the old child out of the layout; it neither deletes nor hides it.
  if (item) layout->removeWidget(item->widget());
  if (child) {
    layout->addWidget(child);
    child->show();
  }
}

}  // namespace korvane
