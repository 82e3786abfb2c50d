#include "renderer/render_pass.h"

#include "app/debug_log.h"
#include "app/workspace_store.h"
#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/runtime_layer.h"
#include "renderer/studio_view_state.h"
#include "renderer/runtime_ui_registry.h"
#include "targets/target_ids.h"
#include "targets/target_registry.h"

#include <QStringList>

#include <algorithm>

namespace korvane {
namespace {

void mergeOver(Json& node, const Json& patch, const std::string& targetId, bool dropWidth) {
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (dropWidth && it.key() == "width") continue;
    node[it.key()] = it.value();
  }
  node["targetId"] = targetId;
  const Json* id = find(node, "id");
  if (!id || id->is_null()) node["id"] = targetId;
}

void setIdsWhereMissing(Json& node, const std::string& targetId) {
  for (const char* key : {"targetId", "id"}) {
    const Json* v = find(node, key);
    if (!v || v->is_null()) node[key] = targetId;
  }
}

}  // namespace

Json copyWithoutChildren(const Json& node) {
  Json copy = Json::object();
  if (!node.is_object()) return copy;
  for (auto it = node.begin(); it != node.end(); ++it)
    if (it.key() != "children") copy[it.key()] = it.value();
  return copy;
}

double columnGap(const Json& node) {
  const Json* gap = find(node, "gap");
  if (!gap || gap->is_null()) {
    const Json* style = find(node, "style");
    gap = style && style->is_object() ? find(*style, "gap") : nullptr;
  }
  return gap && gap->is_number() ? gap->get<double>() : 6;
}

RenderPass::RenderPass(StudioViewState& view, const ThemeSpec& theme,
                       std::unordered_map<const Json*, std::string>* signatureCache)
    : view_(view), theme_(theme), signatureCache_(signatureCache) {
  if (view.store()) {
    const Json* rules = find(view.store()->pluginData, "runtimeStyleRules");
    if (rules && rules->is_object() && !rules->empty()) styleRules_ = rules;
  }
}

const Json& RenderPass::viewRoot() const { return view_.rootNode(); }

const std::string& RenderPass::signatureOf(const Json& node, bool fromRoot, std::string& scratch) {
  if (fromRoot && signatureCache_) {
    auto it = signatureCache_->find(&node);
    if (it != signatureCache_->end()) return it->second;
    return signatureCache_->emplace(&node, nodeSignature(node)).first->second;
  }
  scratch = nodeSignature(node);
  return scratch;
}

NodeDescriptionPtr RenderPass::renderNode(const Json& node, bool fromRoot) {
  // 1. Target id, written into this pass's own copy of the node.
  Json work = copyWithoutChildren(node);
  const std::string targetId = deriveTargetId(view_, work);

  // 2. The control's description (runtime layer, then the builder).
  NodeDescriptionPtr d = buildNodeControl(node, work, targetId, fromRoot);

  // 3-4. The record: the node as given, with its bound value and runtime overrides; registered last.
  Json record = work;
  record["targetId"] = targetId;
  if (const Json* id = find(work, "id"); !id || id->is_null()) record["id"] = targetId;
  const std::string bind = [&] {
    const Json* b = find(record, "bind");
    if (!b || b->is_null()) return std::string();
    std::string t = valueText(*b);
    auto a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
  }();
  std::string bound;
  if (!bind.empty()) {
    bound = resolveBindPath(view_, bind);
    if (!bound.empty()) record["value"] = bound;
  }
  if (view_.hasRuntimeUiRegistry()) {
    Json overrides = view_.runtimeUiRegistry().overridesFor(targetId);
    if (!overrides.empty()) {
      mergeOver(record, overrides, targetId, false);
      // An override may change the bind; the record then reads the new one.
      const Json* b = find(record, "bind");
      std::string path = b && !b->is_null() ? valueText(*b) : std::string();
      auto a = path.find_first_not_of(" \t\r\n");
      path = a == std::string::npos ? std::string() : path.substr(a, path.find_last_not_of(" \t\r\n") - a + 1);
      bound = path.empty() ? std::string() : resolveBindPath(view_, path);
    }
  }
  const Json* recordTarget = find(record, "targetId");
  registerTargetRecord(view_, recordTarget && recordTarget->is_string() ? canonicalTargetId(recordTarget->get<std::string>()) : targetId, record, bound);

  // 5. The inspect gesture and the on-screen frame.
  const Json* type = find(record, "type");
  if (type && type->is_string() && type->get<std::string>() == "hidden") {
    d->inspectable = false;
  } else {
    const Json* frame = find(record, "targetId");
    if (!frame || frame->is_null()) frame = find(record, "id");
    std::string frameId = frame && !frame->is_null() ? valueText(*frame) : std::string();
    auto a = frameId.find_first_not_of(" \t\r\n");
    frameId = a == std::string::npos ? std::string() : frameId.substr(a, frameId.find_last_not_of(" \t\r\n") - a + 1);
    if (!frameId.empty() && std::find(d->frameIds.begin(), d->frameIds.end(), frameId) == d->frameIds.end())
      d->frameIds.push_back(frameId);
    if (d->record.is_null()) d->record = std::move(record);
  }
  return d;
}

NodeDescriptionPtr RenderPass::buildNodeControl(const Json& original, Json& work, const std::string& targetId,
                                                bool fromRoot) {
  auto d = std::make_unique<NodeDescription>();
  d->key = targetId;

  // Node signature, on the node as the definition gives it.
  std::string scratch;
  trackNodeSignature(view_, targetId, signatureOf(original, fromRoot, scratch));

  // Hidden targets draw an empty box and nothing else.
  if (isTargetHidden(view_, targetId)) {
    d->builder = "emptyBox";
    d->node = work;
    return d;
  }

  // Runtime overrides, then style rules (style rules win).
  Json node = work;
  if (view_.hasRuntimeUiRegistry()) {
    Json overrides = view_.runtimeUiRegistry().overridesFor(targetId);
    if (!overrides.empty()) mergeOver(node, overrides, targetId, isWholeNumber(find(work, "flex")));
  }
  if (styleRules_) {
    Json patch = matchRuntimeStyleRules(*styleRules_, node);
    if (!patch.empty()) mergeOver(node, patch, targetId, isWholeNumber(find(node, "flex")));
  }

  // Mutations.
  Json mutations = Json::object();
  const Json* skip = find(node, "__skipRuntimeMutations");
  if (!(skip && skip->is_boolean() && skip->get<bool>()) && view_.hasRuntimeUiRegistry())
    mutations = view_.runtimeUiRegistry().mutationsFor(targetId);
  const Json* ownChildren = find(original, "children");
  d->childSource = ownChildren && ownChildren->is_array() ? ownChildren : nullptr;
  d->childrenFromRoot = fromRoot;
  if (!mutations.empty()) {
    QStringList keys;
    for (auto it = mutations.begin(); it != mutations.end(); ++it) keys << QString::fromStdString(it.key());
    logLine(QStringLiteral("RUNTIME MUTATION APPLY target=%1 keys=[%2]")
                .arg(QString::fromStdString(targetId), keys.join(", ")));
    const Json* replacement = find(mutations, "replaceWith");
    if (replacement && replacement->is_object()) {
      Json copy = *replacement;
      setIdsWhereMissing(copy, targetId);
      copy["__skipRuntimeMutations"] = true;
      return renderNode(copy, false);
    }
    Json composed = Json::array();
    if (const Json* pre = find(mutations, "prepend"); pre && pre->is_array())
      for (const auto& c : *pre) composed.push_back(c);
    const Json* empty = find(mutations, "empty");
    if (!(empty && empty->is_boolean() && empty->get<bool>()) && ownChildren && ownChildren->is_array())
      for (const auto& c : *ownChildren) composed.push_back(c);
    if (const Json* app = find(mutations, "append"); app && app->is_array())
      for (const auto& c : *app) composed.push_back(c);
    d->ownedChildren = std::move(composed);
    d->childSource = nullptr;
    d->childrenFromRoot = false;
  }

  // Registration (replaced by the record of renderNode), then the builder.
  TargetRegistry::instance().reserve(targetId);
  d->node = std::move(node);
  const Json* type = find(d->node, "type");
  d->builder = builderKindForType(type && type->is_string() ? type->get<std::string>() : std::string());
  if (const NodeBuilder* builder = nodeBuilder(d->builder)) builder->describe(*this, *d);
  return d;
}

NodeDescriptionPtr RenderPass::renderChild(const Json& node, LayoutKind kind, bool fromRoot) {
  NodeDescriptionPtr d = renderNode(node, fromRoot);
  if (kind != LayoutKind::row) return d;
  // Sizing in a non-wrapping row reads the node as the definition gives it.
  const Json* flex = find(node, "flex");
  if (isWholeNumber(flex)) {
    d->placement.flex = std::max(0, static_cast<int>(flex->get<double>()));
    d->placement.tight = true;
    return d;
  }
  const Json* width = find(node, "width");
  if (!width || width->is_null()) {
    const Json* style = find(node, "style");
    width = style && style->is_object() ? find(*style, "width") : nullptr;
  }
  if (width && width->is_number()) {
    d->placement.fixedWidth = width->get<double>();
    return d;
  }
  const Json* type = find(node, "type");
  const std::string t = type && type->is_string() ? type->get<std::string>() : "";
  if (t == "input" || t == "dropdown" || t == "select") {
    d->placement.flex = 1;
    d->placement.tight = true;
  }
  return d;
}

std::vector<NodeDescriptionPtr> RenderPass::buildChildControls(const NodeDescription& parent, LayoutKind kind) {
  std::vector<NodeDescriptionPtr> out;
  const Json& list = parent.childList();
  if (!list.is_array()) return out;
  out.reserve(list.size());
  for (const auto& child : list)
    if (child.is_object()) out.push_back(renderChild(child, kind, parent.childrenFromRoot));
  return out;
}

}  // namespace korvane
