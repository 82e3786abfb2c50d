/*
 * Turns a root node into live Qt controls and keeps the target registry informed of where they are
 * on screen. Store notifications and setRoot ask for a build through scheduleRebuild; rebuildNow
 * describes the tree with a RenderPass and hands the result to the Reconciler, which returns the
 * control to show. Rectangles are measured one event-loop turn later, when the layout has had a
 * chance to place new controls. Both steps pair a pending flag with a zero timer, so repeated
 * requests collapse into one run.
 */
#include "renderer/studio_view.h"

#include "renderer/theme_scope.h"
#include "workspace/workspace_store.h"
#include "renderer/node_builder.h"
#include "renderer/node_values.h"
#include "renderer/reconciler.h"
#include "renderer/render_pass.h"
#include "renderer/runtime_layer.h"
#include "renderer/target_registry.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>


namespace korvane {
namespace {

std::function<void(StudioViewState&)>& buildHook() {
  static std::function<void(StudioViewState&)> hook;
  return hook;
}


}  // namespace

void setStudioBuildHook(std::function<void(StudioViewState&)> hook) { buildHook() = std::move(hook); }

StudioView::StudioView(WorkspaceStore* store, PluginHost* host, StudioViewRole role, QWidget* parent)
    : QWidget(parent) {
  // The state is a QObject child of this widget, so Qt deletes it in the base destructor, after
  // the member reconciler_ that was built on it has gone.
  state_ = new StudioViewState(this, store, host, role);
  reconciler_ = std::make_unique<Reconciler>(*state_, this);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (store) store->addListener([this] { scheduleRebuild(); }, this);
}

StudioView::~StudioView() {
  // Controls go with this widget; the reconciler's bookkeeping must not outlive them.
  if (content_) reconciler_->release(content_);
}

// Anything but an object is drawn as an empty object, and an equal node returns without a build.
// Both caches are keyed by the address of a Json node, so they are emptied with the tree they
// pointed into; a reused address could otherwise bring back another node's entry.
void StudioView::setRoot(Json node) {
  if (!node.is_object()) node = Json::object();
  if (node == state_->rootNode_) return;
  state_->rootNode_ = std::move(node);
  signatureCache_.clear();
  idPartsCache_.clear();
  scheduleRebuild();
}

void StudioView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct rebuildNow clears the flag but leaves this timer queued; the check then makes it do
    // nothing.
    if (rebuildPending_) rebuildNow();
  });
}

QString StudioView::contentKey() const {
  const std::string tab = activeWorkspaceTabId(*state_);
  return QStringLiteral("runtime-workspace-content-") + (tab.empty() ? QStringLiteral("unsaved") : QString::fromStdString(tab));
}

void StudioView::rebuildNow() {
  rebuildPending_ = false;
  ++buildCount_;
  StudioViewState& view = *state_;
  WorkspaceStore* store = view.store();

  // The target bookkeeping: only the main layout starts the process-wide registry afresh.
  view.targetIdCounter = 0;
  view.previousGeneratedIds = std::move(view.generatedIds);
  view.generatedIds.clear();
  beginTargetBatch();
  if (view.resetsTargetRegistry()) resetTargetRegistry(store);
  if (buildHook()) buildHook()(view);

  // Describe.
  const ThemeSetup theme = themeSetupOf(this);
  NodeDescriptionPtr description;
  {
    RenderPass pass(view, theme, &signatureCache_, &idPartsCache_);
    description = pass.renderNode(view.rootNode_);
  }
  endTargetBatch(store);

  // Reconcile. A new workspace tab key starts the whole tree afresh.
  const QString key = contentKey();
  // Releasing the old root here means reconcile below starts from null and cannot reuse the former
  // tab's controls.
  if (key != contentKey_ && content_) {
    layout_->removeWidget(content_);
    reconciler_->release(content_);
    content_ = nullptr;
  }
  contentKey_ = key;
  reconciler_->createdInLastPass = 0;
  reconciler_->updatedInLastPass = 0;
  QWidget* control = reconciler_->reconcile(content_, *description);
  // The same pointer back means the root was updated in place and stays in the layout. Another
  // pointer replaces the old root, which leaves the layout before it is released.
  if (control != content_) {
    if (content_) {
      layout_->removeWidget(content_);
      reconciler_->release(content_);
    }
    content_ = control;
    layout_->insertWidget(0, content_, 1);
    content_->show();
  }
  // The notice floats outside the layout, so a newly added root would cover it.
  if (notice_) notice_->raise();
  scheduleRectRefresh();
  emit built();
}

QWidget* StudioView::controlForTarget(const std::string& targetId) const {
  return reconciler_->controlForTarget(targetId);
}

std::vector<QWidget*> StudioView::addChildControls(QWidget* parent, std::vector<NodeDescriptionPtr>& descriptions) {
  std::vector<QWidget*> added = reconciler_->addChildren(parent, descriptions);
  if (!added.empty()) scheduleRectRefresh();
  return added;
}

void StudioView::scheduleRectRefresh() {
  if (rectRefreshPending_) return;
  rectRefreshPending_ = true;
  QTimer::singleShot(0, this, [this] {
    rectRefreshPending_ = false;
    refreshTargetRects();
  });
}

void StudioView::refreshTargetRects() {
  WorkspaceStore* store = state_->store();
  beginTargetBatch();
  // Controls of one box share its origin in the window: each parent is mapped once per refresh.
  std::unordered_map<const QWidget*, QPoint> parentOrigins;
  // A parent at (10, 40) in its window and a control at (5, 6) inside it give (15, 46). A control
  // that is itself a window, or has no parent, starts at (0, 0).
  auto originOf = [&parentOrigins](QWidget* control) {
    QWidget* parent = control->isWindow() ? nullptr : control->parentWidget();
    if (!parent) return QPoint(0, 0);
    auto [at, added] = parentOrigins.try_emplace(parent);
    if (added) at->second = parent->mapTo(parent->window(), QPoint(0, 0));
    return at->second + control->pos();
  };
  reconciler_->forEachFramed([&](QWidget* control, const std::vector<std::string>& ids) {
    const QPoint origin = originOf(control);
    const QRectF rect(origin, control->size());
    for (const auto& id : ids) {
      storeTargetElement(id, control);
      // An unchanged rectangle is skipped only while the live record still has its `rect`; a
      // record without one is written again even if targetRects holds the same value.
      const Json* live = TargetRegistry::instance().record(id);
      const auto known = TargetRegistry::instance().targetRects.find(id);
      if (live && known != TargetRegistry::instance().targetRects.end() && known->second == rect &&
          korvane::find(*live, "rect"))
        continue;
      storeTargetRect(store, id, rect);
    }
  });
  endTargetBatch(store);
}

void StudioView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (notice_) notice_->setGeometry(8, height() - notice_->height() - 8, width() - 16, notice_->height());
  scheduleRectRefresh();
}

void StudioView::showNotice(const QString& text, int durationMs) {
  if (!notice_) {
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("studioNotice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 10px; border-radius: 6px;"));
  }
  notice_->setText(text);
  notice_->adjustSize();
  // In a view 400 wide and 300 high, a notice 40 high lands at (8, 252) and is 384 wide.
  notice_->setGeometry(8, height() - notice_->height() - 8, width() - 16, notice_->height());
  notice_->show();
  notice_->raise();
  QPointer<QLabel> label(notice_);
  const QString shown = text;
  QTimer::singleShot(durationMs, this, [label, shown] {
    if (label && label->text() == shown) label->hide();
  });
}

}  // namespace korvane
