#pragma once
// The control that draws one root node of the app definition: the main layout of the workspace, the
// content node of a plugin modal, or one panel in a drawer. Every trigger (a store notification, a new
// root node, a runtime UI change, a request-tab revision) marks it dirty; one build runs per event-loop
// turn. A build describes the whole tree (RenderPass) and then reconciles the controls in place, so
// focus, caret and undo history survive it.

#include "core/json.h"
#include "renderer/node_description.h"
#include "renderer/studio_view_state.h"
#include "renderer/target_ids.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvane {

class Reconciler;

class StudioView : public QWidget {
  Q_OBJECT
 public:
  StudioView(WorkspaceStore* store, PluginHost* host, StudioViewRole role = StudioViewRole::main,
             QWidget* parent = nullptr);
  ~StudioView() override;

  // The root node map to draw. The view keeps its own copy and never writes into it; a different
  // node schedules a build.
  void setRoot(Json node);
  const Json& root() const { return state_->rootNode(); }

  StudioViewState& state() { return *state_; }
  StudioViewRole role() const { return state_->role(); }

  // One build in the next event-loop turn, however often it is asked for.
  void scheduleRebuild();
  // Builds at once (a pending scheduled build is dropped).
  void rebuildNow();
  bool rebuildPending() const { return rebuildPending_; }
  int buildCount() const { return buildCount_; }

  // The control of the root node, and the control framed with a target id.
  QWidget* contentControl() const { return content_; }
  QWidget* controlForTarget(const std::string& targetId) const;
  // "runtime-workspace-content-<active workspace tab id or unsaved>".
  QString contentKey() const;

  // Reads where every framed target is on screen now and records it (also runs after each build).
  void refreshTargetRects();

  const Reconciler& reconciler() const { return *reconciler_; }
  // Makes controls for children that the last build described but gave none (rows that scroll into
  // view), under `parent`, one of this view's controls; their rectangles are recorded after layout.
  std::vector<QWidget*> addChildControls(QWidget* parent, std::vector<NodeDescriptionPtr>& descriptions);

  // A notice at the bottom of the view for 4 seconds.
  // A notice at the bottom of the view for 4 seconds, or for `durationMs`.
  void showNotice(const QString& text, int durationMs = 4000);

 signals:
  void built();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void scheduleRectRefresh();

  StudioViewState* state_;
  std::unique_ptr<Reconciler> reconciler_;
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
  QString contentKey_;
  QLabel* notice_ = nullptr;
  std::unordered_map<const Json*, std::string> signatureCache_;
  std::unordered_map<const Json*, TargetIdParts> idPartsCache_;
  bool rebuildPending_ = false;
  bool rectRefreshPending_ = false;
  int buildCount_ = 0;
  friend class StudioViewState;
};

// Runs at the start of every build of a view, after the main view's target reset: the core targets
// are seeded here. One hook for the process.
void setStudioBuildHook(std::function<void(StudioViewState&)> hook);

}  // namespace korvane
