/*
 * Holds one side panel in a scrollable overlay and lets the shell create, refill, show and remove
 * such overlays. A rebuild calls syncDrawer for each edge, and the open methods then show an
 * existing drawer above the scrim.
 */
#include "shell/workspace_drawers.h"

#include "renderer/studio_view.h"
#include "shell/workspace_shell.h"
#include "plugins/plugin_host.h"
#include "workspace/workspace_store.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {


PanelDrawer::PanelDrawer(WorkspaceStore* store, PluginHost* host, Qt::Edge edge, QWidget* parent)
    : QWidget(parent), edge_(edge) {
  setObjectName(edge == Qt::LeftEdge ? QStringLiteral("workspaceStartDrawer") : QStringLiteral("workspaceEndDrawer"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_ = new StudioView(store, host, StudioViewRole::drawer);
  scroll->setWidget(view_);
  layout->addWidget(scroll);
  // Starts hidden; filling a drawer does not open it.
  hide();
}

// The width is only stored here; placeOverlays applies it.
void PanelDrawer::setPanel(const Json& panel, int width) {
  width_ = width;
  view_->setRoot(panel);
}

// --- the shell's drawers ---

void WorkspaceShell::syncDrawer(PanelDrawer*& drawer, const Json& panel, Qt::Edge edge) {
  if (!panel.is_object()) {
    if (drawer) {
      drawer->hide();
      // Deletion waits for the event loop, so the drawer is hidden first and the member cleared at
      // once.
      drawer->deleteLater();
      drawer = nullptr;
    }
    return;
  }
  if (!drawer) drawer = new PanelDrawer(store_, host_, edge, this);
  // The panel node must carry a numeric "width".
  drawer->setPanel(panel, static_cast<int>(std::lround(korvane::find(panel, "width")->get<double>())));
}

void WorkspaceShell::openStartDrawer() {
  if (!startDrawer_) return;
  // Closing both first ensures that one drawer at most is open.
  closeDrawers();
  scrim_->show();
  startDrawer_->show();
  placeOverlays();
}

void WorkspaceShell::openEndDrawer() {
  if (!endDrawer_) return;
  closeDrawers();
  scrim_->show();
  endDrawer_->show();
  placeOverlays();
}

void WorkspaceShell::closeDrawers() {
  scrim_->hide();
  if (startDrawer_) startDrawer_->hide();
  if (endDrawer_) endDrawer_->hide();
}

}  // namespace korvane
