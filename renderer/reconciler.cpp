/*
 * Keeps one ControlInfo per live control in controls_ and brings the controls in line with each
 * new description tree. The work goes depth first: the children of a node are settled before its
 * builder creates or updates the control, so the builder receives finished child widgets. The
 * node, stamp and frame ids are moved out of the descriptions, so a tree serves for one reconcile.
 * The same map answers the lookups by target id and routes context menu events to the inspect
 * menu.
 */
#include "renderer/reconciler.h"

#include "renderer/node_builder.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_registry.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <map>

namespace korvane {
namespace {

InspectMenuHandler& inspectHandler() {
  static InspectMenuHandler handler;
  return handler;
}

// Without an inspect panel the menu still offers its one item; choosing it does nothing more.
void defaultInspectMenu(StudioViewState& view, const Json&, const QPoint& globalPos) {
  auto* menu = new QMenu(view.view() ? static_cast<QWidget*>(nullptr) : nullptr);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QStringLiteral("Inspect"));
  menu->popup(globalPos);
}

}  // namespace

// The handler is shared by all reconcilers and replaces the one before; an empty one brings back
// the default menu.
void setInspectMenuHandler(InspectMenuHandler handler) { inspectHandler() = std::move(handler); }

Reconciler::Reconciler(StudioViewState& view, QWidget* viewWidget) : view_(view), viewWidget_(viewWidget) {}

Reconciler::~Reconciler() = default;

// Compares only the builder kind, since reconcileList has already compared the keys. An `old` of
// another kind is neither reused nor released here, which leaves it to the caller.
QWidget* Reconciler::reconcile(QWidget* old, NodeDescription& d) {
  const NodeBuilder* builder = nodeBuilder(d.builder);
  if (!builder) {
    // A kind with no builder is drawn by the "unknown" one, which must therefore be registered.
    // The name is written back so that the control is filed under the kind that made it.
    d.builder = "unknown";
    builder = nodeBuilder(d.builder);
  }
  auto it = old ? controls_.find(old) : controls_.end();
  if (it != controls_.end() && it->second.builder == d.builder) {
    ControlInfo& info = it->second;
    std::vector<QWidget*> children = reconcileList(info.children, d.children);
    std::vector<RowPlacement> placements;
    placements.reserve(d.children.size());
    for (const auto& c : d.children) placements.push_back(c->placement);
    ControlInfo& current = controls_.at(old);  // the map may have grown while reconciling children
    // Children are compared as pointers: a child updated in place does not make its parent update,
    // but one added, dropped, replaced or moved does. Placements are compared as well, because a
    // new flex or width leaves the pointers equal.
    const bool changed = builder->alwaysUpdate() || current.stamp != d.stamp || current.children != children ||
                         current.placements != placements || current.node != d.node;
    if (changed) {
      BuildContext context{view_, viewWidget_, children};
      builder->update(old, d, context);
      ++updatedInLastPass;
      current.node = std::move(d.node);
      current.stamp = std::move(d.stamp);
      current.children = std::move(children);
      current.placements = std::move(placements);
    }
    // Refreshed even without an update, since key, frame ids and the inspect flag play no part in
    // the comparison above.
    current.key = d.key;
    current.frameIds = std::move(d.frameIds);
    current.inspectable = d.inspectable;
    return old;
  }
  std::vector<QWidget*> children = reconcileList({}, d.children);
  BuildContext context{view_, viewWidget_, children};
  QWidget* control = builder->create(d, context);
  ++createdInLastPass;
  control->installEventFilter(this);
  ControlInfo info;
  info.builder = d.builder;
  info.key = d.key;
  info.node = std::move(d.node);
  info.stamp = std::move(d.stamp);
  info.children = std::move(children);
  for (const auto& c : d.children) info.placements.push_back(c->placement);
  info.frameIds = std::move(d.frameIds);
  info.inspectable = d.inspectable;
  controls_[control] = std::move(info);
  return control;
}

// Gives the controls in the order of the descriptions and releases the old ones that none of them
// took.
std::vector<QWidget*> Reconciler::reconcileList(const std::vector<QWidget*>& old,
                                                std::vector<NodeDescriptionPtr>& descriptions) {
  std::vector<QWidget*> out;
  out.reserve(descriptions.size());
  // The old controls that match the descriptions one for one from the start (the usual rebuild) are
  // paired at once; matching the k-th duplicate with the k-th old control holds for them as well.
  size_t paired = 0;
  const size_t common = std::min(old.size(), descriptions.size());
  std::vector<QWidget*> matched;
  matched.reserve(common);
  while (paired < common) {
    auto it = controls_.find(old[paired]);
    const NodeDescription& d = *descriptions[paired];
    if (it == controls_.end() || it->second.key != d.key || it->second.builder != d.builder) break;
    matched.push_back(old[paired]);
    ++paired;
  }
  for (size_t i = 0; i < paired; ++i) out.push_back(reconcile(matched[i], *descriptions[i]));
  if (paired == old.size() && paired == descriptions.size()) return out;

  // Past the paired start, controls are found by key and kind, wherever they stood. With old keys
  // A, B, C of one kind and descriptions A, C, the first loop pairs A and stops at B; C is then
  // reused from its queue and B, left over, is released.
  std::map<std::pair<std::string, std::string>, std::deque<QWidget*>> available;
  for (size_t i = paired; i < old.size(); ++i) {
    QWidget* w = old[i];
    auto it = controls_.find(w);
    if (it != controls_.end()) available[{it->second.key, it->second.builder}].push_back(w);
  }
  for (size_t i = paired; i < descriptions.size(); ++i) {
    auto& d = descriptions[i];
    QWidget* reuse = nullptr;
    // The builder kind a description ends with is known only after describe, which has run already.
    auto it = available.find({d->key, d->builder});
    if (it != available.end() && !it->second.empty()) {
      reuse = it->second.front();
      it->second.pop_front();
    }
    out.push_back(reconcile(reuse, *d));
  }
  for (auto& [key, queue] : available)
    for (QWidget* w : queue) release(w);
  return out;
}

std::vector<QWidget*> Reconciler::addChildren(QWidget* parent, std::vector<NodeDescriptionPtr>& descriptions) {
  if (!controls_.count(parent)) return {};
  std::vector<QWidget*> added = reconcileList({}, descriptions);
  ControlInfo& info = controls_.at(parent);  // the map may have grown meanwhile
  // Children and placements grow together, so a next build that describes the same list finds both
  // equal and need not update the parent. Its builder is not called here: putting the new widgets
  // into the parent's layout is up to the caller.
  info.children.insert(info.children.end(), added.begin(), added.end());
  for (const auto& d : descriptions) info.placements.push_back(d->placement);
  return added;
}

void Reconciler::forget(QWidget* control) {
  auto it = controls_.find(control);
  if (it == controls_.end()) return;
  // Taken out first, because erasing the entry destroys its child list. Only the records go; the
  // widgets are left alone.
  std::vector<QWidget*> children = std::move(it->second.children);
  controls_.erase(it);
  for (QWidget* child : children) forget(child);
}

void Reconciler::release(QWidget* control) {
  if (!control) return;
  // The records go first, so no later lookup can return a control that is about to be deleted.
  // deleteLater() waits for the event loop, which allows a release from within the control's own
  // event; hide() takes it off the screen at once.
  forget(control);
  control->removeEventFilter(this);
  control->hide();
  control->deleteLater();
}

// The callback must not reconcile or release, as that would change the map during the loop.
void Reconciler::forEachFramed(const std::function<void(QWidget*, const std::vector<std::string>&)>& fn) const {
  for (const auto& [control, info] : controls_)
    if (!info.frameIds.empty()) fn(control, info.frameIds);
}

QWidget* Reconciler::controlForTarget(const std::string& id) const {
  for (const auto& [control, info] : controls_)
    for (const auto& frame : info.frameIds)
      if (frame == id) return control;
  return nullptr;
}

Json Reconciler::recordOf(QWidget* control) const {
  auto it = controls_.find(control);
  if (it == controls_.end() || it->second.frameIds.empty()) return Json();
  // The first frame id decides. Where a replacement was rendered under a target id of its own,
  // that id stands before the one of the node it replaced.
  return TargetRegistry::instance().inspectedNode(it->second.frameIds.front());
}

bool Reconciler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ContextMenu) return false;
  // The cast holds because the filter is installed only on widgets made by reconcile. A descendant
  // of a released control may still send events here, but has no entry any more and is passed
  // over.
  auto it = controls_.find(static_cast<QWidget*>(watched));
  if (it == controls_.end() || !it->second.inspectable) return false;
  const Json record = recordOf(it->first);
  if (record.is_null()) return false;
  const QPoint pos = static_cast<QContextMenuEvent*>(event)->globalPos();
  if (inspectHandler()) inspectHandler()(view_, record, pos);
  else defaultInspectMenu(view_, record, pos);
  // Accepting keeps the event from going on to the parent widget, whose own filter would open a
  // second menu.
  event->accept();
  return true;
}

}  // namespace korvane
