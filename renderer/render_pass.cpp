#include "renderer/render_pass.h"

#include "core/debug_log.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "workspace/workspace_store.h"
#include "renderer/bind_paths.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/runtime_layer.h"
#include "renderer/studio_view_state.h"
#include "renderer/runtime_ui_registry.h"
#include "renderer/target_ids.h"
#include "renderer/target_registry.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdint>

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

// Keeps the owner frame of a node on the pass's stack while the node and its children render.
template <typename Frame>
class FrameGuard {
 public:
  FrameGuard(std::vector<Frame>& frames, Frame frame) : frames_(frames) { frames_.push_back(std::move(frame)); }
  ~FrameGuard() { frames_.pop_back(); }
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  std::vector<Frame>& frames_;
};

}  // namespace

std::string RenderPass::installedOwner(const Json& id) {
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) return {};
  if (!installedPlugins_) {
    installedPlugins_.emplace();
    if (PluginHost* host = view_.host(); host && !host->isDisposed())
      for (const InstalledPluginPtr& plugin : host->sortedPlugins())
        installedPlugins_->insert(canonicalPluginId(plugin->manifest.id));
  }
  std::string owner = canonicalPluginId(id.get<std::string>());
  return installedPlugins_->count(owner) ? owner : std::string();
}

RenderPass::OwnerFrame RenderPass::ownerFrameFor(const Json& node) {
  // A modal's content comes from an action's answer: nothing in it is the host's record.
  OwnerFrame frame = !owners_.empty() ? owners_.back() : OwnerFrame{{}, view_.role() == StudioViewRole::modal};
  if (const Json* inserted = find(node, kRuntimeInsertedKey); inserted && inserted->is_string())
    return OwnerFrame{installedOwner(*inserted), true};
  if (frame.fixed) return frame;
  if (const Json* owner = find(node, kNodeOwnerKey)) frame.owner = installedOwner(*owner);
  return frame;
}

void RenderPass::stampOwner(Json& node) const {
  const std::string owner = owners_.empty() ? std::string() : owners_.back().owner;
  if (owner.empty())
    node.erase(kNodeOwnerKey);
  else
    node[kNodeOwnerKey] = owner;
}

// The resolved text of a node's trimmed `bind` ("" without one).
std::string RenderPass::boundTextOf(const Json& node) const {
  const Json* b = find(node, "bind");
  if (!b || b->is_null()) return {};
  std::string path = b->is_string() ? b->get<std::string>() : valueText(*b);
  auto a = path.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  path = path.substr(a, path.find_last_not_of(" \t\r\n") - a + 1);
  return resolveBindPath(view_, path);
}

Json copyWithoutChildren(const Json& node) {
  Json copy = Json::object();
  if (!node.is_object()) return copy;
  // The keys are already unique, so each is appended without a search, into room for the target id,
  // the id and the owner stamp that the pass adds next.
  auto& members = copy.get_ref<Json::object_t&>();
  members.reserve(node.size() + 3);
  for (auto it = node.begin(); it != node.end(); ++it)
    if (it.key() != "children") members.emplace_back(it.key(), it.value());
  return copy;
}

double columnGap(const Json& node) { return nodeOrStyleNumber(node, "gap").value_or(6); }

RenderPass::RenderPass(StudioViewState& view, const ThemeSetup& theme,
                       std::unordered_map<const Json*, std::string>* signatureCache,
                       std::unordered_map<const Json*, TargetIdParts>* idPartsCache)
    : view_(view), theme_(theme), signatureCache_(signatureCache), idPartsCache_(idPartsCache) {
  if (view.store()) {
    const Json* rules = find(view.store()->pluginData, "runtimeStyleRules");
    if (rules && rules->is_object() && !rules->empty()) styleRules_ = rules;
  }
}

const Json& RenderPass::viewRoot() const { return view_.rootNode(); }

const Json* RenderPass::overridesOf(const std::string& targetId) const {
  return view_.hasRuntimeUiRegistry() ? view_.runtimeUiRegistry().findOverrides(targetId) : nullptr;
}

namespace {

// Appends what nodeSignature gives for a key or a scalar, written directly for the plain cases (printable
// ASCII strings without quotes or backslashes, whole numbers, booleans, null) and by the serializer
// otherwise, so that the text is the same either way.
void appendPlainString(std::string& out, const std::string& text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
      out += nodeSignature(Json(text));
      return;
    }
  out += '"';
  out += text;
  out += '"';
}

void appendSignature(std::string& out, const Json& value) {
  char buffer[24];
  switch (value.type()) {
    case Json::value_t::string:
      appendPlainString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_integer:
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>()).ptr);
      return;
    case Json::value_t::number_unsigned:
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>()).ptr);
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::null:
      out += "null";
      return;
    default:
      out += nodeSignature(value);
  }
}

}  // namespace

const std::string& cachedNodeSignature(const Json& node, std::unordered_map<const Json*, std::string>& cache) {
  if (auto it = cache.find(&node); it != cache.end()) return it->second;
  if (!node.is_object()) return cache.emplace(&node, nodeSignature(node)).first->second;
  // The compact JSON text of a map, with the texts of its child nodes spliced in from the cache, so
  // that a tree is written out once and not again for every node above each node. The pieces are
  // made first and joined into one text of the exact size.
  std::vector<std::string> members;
  std::vector<const std::string*> children;
  const Json* childList = nullptr;
  size_t size = 2;
  for (auto it = node.begin(); it != node.end(); ++it) {
    std::string member;
    appendPlainString(member, it.key());
    member += ':';
    if (it.key() == "children" && it.value().is_array()) {
      childList = &it.value();
      member += '[';
      for (const auto& child : it.value()) {
        children.push_back(&cachedNodeSignature(child, cache));
        size += children.back()->size() + 1;
      }
      size += 1;
    } else {
      appendSignature(member, it.value());
    }
    size += member.size() + 1;
    members.push_back(std::move(member));
  }
  std::string text;
  text.reserve(size);
  text += '{';
  auto member = members.begin();
  for (auto it = node.begin(); it != node.end(); ++it, ++member) {
    if (member != members.begin()) text += ',';
    text += *member;
    if (&it.value() != childList) continue;
    for (size_t i = 0; i < children.size(); ++i) {
      if (i) text += ',';
      text += *children[i];
    }
    text += ']';
  }
  text += '}';
  return cache.emplace(&node, std::move(text)).first->second;
}

const std::string& RenderPass::signatureOf(const Json& node, bool fromRoot, std::string& scratch) {
  if (fromRoot && signatureCache_) return cachedNodeSignature(node, *signatureCache_);
  scratch = nodeSignature(node);
  return scratch;
}

std::string RenderPass::targetIdFor(Json& work, NodeDescription& d, const Json* source) {
  // Where the build starts the registry afresh, a generated id is the same at every build of an
  // unchanged tree and serves as the key itself.
  std::string base;
  std::string* wantedBase = view_.resetsTargetRegistry() ? nullptr : &base;
  std::string targetId;
  if (source && idPartsCache_) {
    auto at = idPartsCache_->find(source);
    if (at == idPartsCache_->end()) at = idPartsCache_->emplace(source, targetIdParts(work)).first;
    targetId = deriveTargetIdFromParts(at->second, work, view_.targetIdCounter, wantedBase);
  } else {
    targetId = deriveTargetIdWithCounter(work, view_.targetIdCounter, wantedBase);
  }
  if (base.empty()) {
    d.key = targetId;
    return targetId;
  }
  auto& ids = view_.generatedIds[base];
  const size_t place = ids.size();
  ids.push_back(targetId);
  d.key = base + "#" + std::to_string(place);
  auto last = view_.previousGeneratedIds.find(base);
  if (last != view_.previousGeneratedIds.end() && place < last->second.size() && last->second[place] != targetId)
    d.previousTargetId = last->second[place];
  return targetId;
}

NodeDescriptionPtr RenderPass::renderNode(const Json& requested, bool fromRoot) {
  // 0. Too deep: the notice stands in for the node and everything below it.
  static const Json tooDeep{{"type", "text"}, {"id", kNestingTooDeepId}, {"value", kNestingTooDeepNotice}};
  const bool atLimit = depth_ >= kMaxNestingDepth;
  const Json& node = atLimit ? tooDeep : requested;
  fromRoot = fromRoot && !atLimit;
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(depth_);
  FrameGuard owner(owners_, ownerFrameFor(node));
  // 1. Target id, written into this pass's own copy of the node.
  Json work = copyWithoutChildren(node);
  auto d = std::make_unique<NodeDescription>();
  const std::string targetId = targetIdFor(work, *d, fromRoot ? &node : nullptr);
  // A target whose props a plugin's action overrode belongs to that plugin, and so does what it holds.
  if (const Json* overrides = overridesOf(targetId))
    if (const Json* author = find(*overrides, kOverrideAuthorKey)) owners_.back().owner = installedOwner(*author);
  stampOwner(work);

  // 2. The control's description (runtime layer, then the builder). When nothing changed the node on
  // its way, the description holds `work` itself.
  bool workMoved = false;
  d = buildNodeControl(node, work, targetId, fromRoot, workMoved, std::move(d));
  const Json& given = workMoved ? d->node : work;

  // 3-4. The record: the node as given (its ids are already in it), with its bound value and
  // runtime overrides; registered last, so it replaces the one made while building.
  std::string bound = boundTextOf(given);
  const Json* overrides = overridesOf(targetId);
  if (!overrides) {
    registerTargetRecord(view_, targetId, given, bound);
  } else {
    Json record = given;
    if (!bound.empty()) record["value"] = bound;
    mergeOver(record, *overrides, targetId, false);
    stampOwner(record);
    bound = boundTextOf(record);  // an override may change the bind
    registerTargetRecord(view_, targetId, record, bound);
    overrides = overridesOf(targetId);  // registering may have changed the registry
  }

  // 5. The inspect gesture and the on-screen frame, under the target id.
  const Json* type = find(given, "type");
  const Json* overriddenType = overrides ? find(*overrides, "type") : nullptr;
  if (overriddenType) type = overriddenType;
  if (type && type->is_string() && type->get<std::string>() == "hidden") {
    d->inspectable = false;
  } else if (std::find(d->frameIds.begin(), d->frameIds.end(), targetId) == d->frameIds.end()) {
    d->frameIds.push_back(targetId);
  }
  return d;
}

NodeDescriptionPtr RenderPass::buildNodeControl(const Json& original, Json& work, const std::string& targetId,
                                                bool fromRoot, bool& workMoved, NodeDescriptionPtr d) {
  // Node signature, on the node as the definition gives it.
  std::string scratch;
  trackNodeSignature(view_, targetId, signatureOf(original, fromRoot, scratch));

  // Hidden targets draw an empty box and nothing else.
  if (isTargetHidden(view_, targetId)) {
    d->builder = "emptyBox";
    d->node = std::move(work);
    workMoved = true;
    return d;
  }

  // Runtime overrides, then style rules (style rules win).
  const Json* overrides = overridesOf(targetId);
  Json patch;
  if (styleRules_) {
    if (!overrides) {
      patch = matchRuntimeStyleRules(*styleRules_, work);
    } else {
      Json merged = work;
      mergeOver(merged, *overrides, targetId, isWholeNumber(find(work, "flex")));
      patch = matchRuntimeStyleRules(*styleRules_, merged);
    }
    // Style rules are plugin data: whatever they say about owners is not the host's record.
    if (!patch.empty()) dropNodeOwners(patch);
  }
  Json node;
  if (!overrides && patch.empty()) {
    node = std::move(work);
    workMoved = true;
  } else {
    node = work;
    if (overrides) mergeOver(node, *overrides, targetId, isWholeNumber(find(work, "flex")));
    if (!patch.empty()) mergeOver(node, patch, targetId, isWholeNumber(find(node, "flex")));
    stampOwner(node);
  }

  // Mutations (copied: building the replacement or the children below may change the registry).
  Json mutations;
  if (view_.hasRuntimeUiRegistry() && !isTrue(find(node, "__skipRuntimeMutations")))
    if (const Json* found = view_.runtimeUiRegistry().findMutations(targetId)) mutations = *found;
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
      if (const Json* by = find(copy, kRuntimeInsertedKey); !by || !by->is_string()) copy[kRuntimeInsertedKey] = "";
      if (workMoved) {
        work = std::move(node);
        workMoved = false;
      }
      return renderNode(copy, false);
    }
    Json composed = Json::array();
    const auto inserted = [](Json child) {
      if (!child.is_object()) return child;
      if (const Json* by = find(child, kRuntimeInsertedKey); !by || !by->is_string()) child[kRuntimeInsertedKey] = "";
      return child;
    };
    if (const Json* pre = find(mutations, "prepend"); pre && pre->is_array())
      for (const auto& c : *pre) composed.push_back(inserted(c));
    if (!isTrue(find(mutations, "empty")) && ownChildren && ownChildren->is_array())
      for (const auto& c : *ownChildren) composed.push_back(c);
    if (const Json* app = find(mutations, "append"); app && app->is_array())
      for (const auto& c : *app) composed.push_back(inserted(c));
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

NodeDescriptionPtr RenderPass::wrapCoreNode(const Json& node, const std::string& builderKind) {
  std::shared_ptr<const Json> registered;
  return wrapCoreNode(node, builderKind, registered);
}

bool RenderPass::registerCoreNodeAgain(const std::string& targetId, const Json& finalNode,
                                       std::shared_ptr<const Json>& registered) {
  if (!registered || isTargetHidden(view_, targetId) || overridesOf(targetId)) return false;
  if (const Json* bind = find(finalNode, "bind"); bind && !bind->is_null()) return false;
  registered = registerTargetRecordAgain(view_, targetId, finalNode, registered);
  return true;
}

NodeDescriptionPtr RenderPass::wrapCoreNode(const Json& node, const std::string& builderKind,
                                            std::shared_ptr<const Json>& registered, const Json* recordExtras) {
  const Json* ownChildren = find(node, "children");
  return wrapCoreWork(copyWithoutChildren(node), ownChildren && ownChildren->is_array() ? ownChildren : nullptr,
                      builderKind, registered, recordExtras);
}

NodeDescriptionPtr RenderPass::wrapCoreNode(Json&& node, const std::string& builderKind,
                                            std::shared_ptr<const Json>& registered, const Json* recordExtras) {
  Json work = node.is_object() ? std::move(node) : Json::object();
  work.erase("children");
  return wrapCoreWork(std::move(work), nullptr, builderKind, registered, recordExtras);
}

NodeDescriptionPtr RenderPass::wrapCoreWork(Json work, const Json* children, const std::string& builderKind,
                                            std::shared_ptr<const Json>& registered, const Json* recordExtras) {
  registered.reset();
  auto d = std::make_unique<NodeDescription>();
  work.erase(kNodeOwnerKey);
  const std::string targetId = targetIdFor(work, *d);
  d->childSource = children;
  d->childrenFromRoot = false;
  if (isTargetHidden(view_, targetId)) {
    d->builder = "emptyBox";
    d->node = Json::object();
    d->inspectable = false;
    return d;
  }
  Json final = withBoundValueAndOverrides(view_, std::move(work));
  final.erase(kNodeOwnerKey);  // built-in controls belong to no plugin
  registered = registerTargetRecord(view_, targetId, final, boundTextOf(final), recordExtras);
  d->builder = builderKind;
  d->frameIds.push_back(targetId);
  d->node = std::move(final);
  if (const NodeBuilder* builder = nodeBuilder(builderKind)) builder->describe(*this, *d);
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
