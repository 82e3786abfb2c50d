#pragma once
// The drawers of the workspace shell: when the window is too narrow for the left sidebar or the right
// panel, that panel is shown in a drawer sliding over the page from its edge, above a scrim. The
// shell opens, closes and re-fills them (WorkspaceShell members defined beside this header).

#include "core/json.h"

#include <QWidget>

namespace korvane {

class PluginHost;
class StudioView;
class WorkspaceStore;

// A drawer at one edge of the shell holding a drawer studio view of one panel node.
class PanelDrawer : public QWidget {
  Q_OBJECT
 public:
  PanelDrawer(WorkspaceStore* store, PluginHost* host, Qt::Edge edge, QWidget* parent);
  Qt::Edge edge() const { return edge_; }
  StudioView* view() const { return view_; }
  void setPanel(const Json& panel, int width);
  int drawerWidth() const { return width_; }

 private:
  Qt::Edge edge_;
  StudioView* view_;
  int width_ = 0;
};

}  // namespace korvane
