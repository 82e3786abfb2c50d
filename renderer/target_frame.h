#pragma once
// Target frames for controls drawn outside a studio view (the workspace shell's tab bar): the frame
// reports where its control is after every layout change, and a secondary click on the control opens
// the registry popup, which shows the target's record from `uiTargetRegistry` as indented JSON.

#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <string>

class QMenu;

namespace korvane {

class WorkspaceStore;

// What the popup shows when the registry has no record for a shell target.
Json shellTargetRecord(const std::string& targetId);
// The record the popup shows: the registry's entry when it is a map, else shellTargetRecord.
Json registryPopupRecord(const Json& pluginData, const std::string& targetId);

// Opens the registry popup at a global position over a context control; the menu deletes itself
// when it closes. Its one row cannot be chosen and shows the record in selectable 12-point text.
QMenu* showTargetRegistryPopup(QWidget* context, const Json& record, const QPoint& globalPos);

// Watches a control: after it is shown, moved or resized (coalesced to once per event-loop turn) it
// calls back with the target id and the control's rectangle in window coordinates, unless the
// control has no size yet. Lives as a child of the control.
class TargetFrame : public QObject {
  Q_OBJECT
 public:
  using RectCallback = std::function<void(const std::string& targetId, const QRectF& rect)>;
  TargetFrame(QWidget* control, std::string targetId, RectCallback onRect);

  const std::string& targetId() const { return targetId_; }
  // Reports in the next event-loop turn (several calls give one report).
  void scheduleReport();

 signals:
  void secondaryClicked(const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report();

  QPointer<QWidget> control_;
  std::string targetId_;
  RectCallback onRect_;
  bool pending_ = false;
};

// A shell control under a fixed target id: its rectangle goes to the target registry and its
// secondary click opens the registry popup of the store's `uiTargetRegistry` record.
TargetFrame* wrapShellTarget(WorkspaceStore* store, const std::string& targetId, QWidget* control);

}  // namespace korvane
