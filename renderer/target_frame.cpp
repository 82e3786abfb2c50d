/*
 * Reports where a control lies in its window and opens a popup with its registry record on a
 * secondary click. A TargetFrame filters its control's events: show, move and resize go through
 * scheduleReport to a deferred report and the rectangle callback, while a context-menu event
 * becomes the secondaryClicked signal. wrapShellTarget ties both to a store, so the rectangle goes
 * to the target registry and the click looks up the record in the store's plugin data.
 */
#include "renderer/target_frame.h"

#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

namespace korvane {

namespace {
constexpr int kPopupRowHeight = 48;
constexpr int kPopupFontPointSize = 12;
}  // namespace

Json shellTargetRecord(const std::string& targetId) {
  return Json{{"targetId", targetId}, {"id", targetId}, {"type", "shellTarget"}, {"label", targetId}};
}

Json registryPopupRecord(const Json& pluginData, const std::string& targetId) {
  const Json* registry = find(pluginData, "uiTargetRegistry");
  const Json* entry = registry && registry->is_object() ? find(*registry, targetId) : nullptr;
  return entry && entry->is_object() ? *entry : shellTargetRecord(targetId);
}

QMenu* showTargetRegistryPopup(QWidget* context, const Json& record, const QPoint& globalPos) {
  auto* menu = new QMenu(context);
  menu->setObjectName(QStringLiteral("targetRegistryPopup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto* text = new QLabel(QString::fromStdString(dumpIndented(record)), menu);
  text->setObjectName(QStringLiteral("targetRegistryRecord"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = text->font();
  font.setPointSize(kPopupFontPointSize);
  text->setFont(font);
  text->setMinimumHeight(kPopupRowHeight);
  text->setContentsMargins(12, 4, 12, 4);
  auto* row = new QWidgetAction(menu);
  row->setDefaultWidget(text);
  row->setEnabled(false);  // shown, never chosen
  menu->addAction(row);
  // popup() returns at once, unlike exec(), so the returned pointer is valid only until the menu
  // closes.
  menu->popup(globalPos);
  return menu;
}

TargetFrame::TargetFrame(QWidget* control, std::string targetId, RectCallback onRect)
    : QObject(control), control_(control), targetId_(std::move(targetId)), onRect_(std::move(onRect)) {
  control->installEventFilter(this);
  // A control that is already visible gets no Show event, so the first report is asked for here.
  scheduleReport();
}

void TargetFrame::scheduleReport() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before reporting, so a resize caused by the callback can schedule another report.
    pending_ = false;
    report();
  });
}

void TargetFrame::report() {
  if (!control_ || !control_->isVisible() || control_->size().isEmpty() || !onRect_) return;
  const QPoint origin = control_->mapTo(control_->window(), QPoint(0, 0));
  onRect_(targetId_, QRectF(origin, control_->size()));
}

bool TargetFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == control_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        scheduleReport();
        break;
      case QEvent::ContextMenu:
        emit secondaryClicked(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Consumes the event, so the control's own context-menu handling does not run as well.
        return true;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

TargetFrame* wrapShellTarget(WorkspaceStore* store, const std::string& targetId, QWidget* control) {
  // Once the store is gone, rectangles are dropped and the popup shows the fallback record.
  QPointer<WorkspaceStore> owner(store);
  auto* frame = new TargetFrame(control, targetId, [owner](const std::string& id, const QRectF& rect) {
    if (owner) storeTargetRect(owner, id, rect);
  });
  QObject::connect(frame, &TargetFrame::secondaryClicked, control, [owner, control, targetId](const QPoint& at) {
    const Json record = registryPopupRecord(owner ? owner->pluginData : Json::object(), targetId);
    showTargetRegistryPopup(control, record, at);
  });
  storeTargetElement(targetId, control);
  return frame;
}

}  // namespace korvane
