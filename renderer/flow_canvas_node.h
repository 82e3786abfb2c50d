#pragma once
// The `flowCanvas` node: a small node-graph editor that draws the boxes and edges its node lists and
// turns gestures into queued commands (a value dropped on the canvas, a tapped box, a moved box, an
// output port dragged onto another box). It never changes its own data: the plugin answers the
// commands and publishes new nodes and edges. Boxes and ports are dragged within the canvas by the
// pointer; values from drag sources arrive as drops.

#include "renderer/flow_canvas_model.h"
#include "renderer/node_box.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace korvane {

class ElidedLabel;
class FlowCanvasControl;
class StudioViewState;

// A chip of one output, dragged onto another box to connect the two.
class GraphOutputPort : public QWidget {
  Q_OBJECT
 public:
  GraphOutputPort(FlowCanvasControl* canvas, int boxIndex, QString output, QColor primary, QWidget* parent);
  const QString& output() const { return output_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<FlowCanvasControl> canvas_;
  int boxIndex_;
  QString output_;
  QColor primary_;
};

// One box of the graph: title, subtitle and its output ports.
class GraphNodeBox : public NodeBox {
  Q_OBJECT
 public:
  GraphNodeBox(FlowCanvasControl* canvas, int index);
  void apply(const GraphNode& node, bool selected, const QColor& primary, const QColor& divider);
  void setConnectionHover(bool on);
  bool highlighted() const { return selected_ || connectionHover_; }
  const GraphNode& node() const { return node_; }
  std::vector<GraphOutputPort*> ports() const { return ports_; }
  QString titleText() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restyle();
  void placePorts();

  QPointer<FlowCanvasControl> canvas_;
  int index_;
  GraphNode node_;
  bool selected_ = false;
  bool connectionHover_ = false;
  QColor primary_;
  QColor divider_;
  ElidedLabel* title_;
  ElidedLabel* subtitle_;
  std::vector<GraphOutputPort*> ports_;
};

class FlowCanvasControl : public NodeBox {
  Q_OBJECT
 public:
  explicit FlowCanvasControl(StudioViewState& view);
  void apply(const Json& node, const FlowCanvasModel& model, const QColor& primary, const QColor& divider);

  const FlowCanvasModel& model() const { return model_; }
  const GraphEdgePainter& edgePainter() const { return painter_; }
  std::vector<GraphNodeBox*> boxes() const { return boxes_; }
  GraphNodeBox* boxWithId(const std::string& id) const;
  bool dropHovering() const { return dropHover_; }
  // The centred text shown while there are no boxes (hidden otherwise).
  QLabel* emptyLabel() const { return emptyLabel_; }

  // The pointer gestures of boxes and ports, in canvas coordinates.
  void boxPressed(int index, QPointF at);
  void portPressed(int index, const QString& output, QPointF at);
  void pointerMoved(QPointF at);
  void pointerReleased(QPointF at);
  // A connection carried by a drag arrived on box `index`.
  void connectionDropped(int index, const Json& connection);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct Gesture {
    int boxIndex = -1;
    std::optional<QString> output;  // set for a port's drag
    QPointF pressAt;
    QPointF imageAtPress;  // the dragged control's top-left when pressed
    bool dragging = false;
    QPointer<QWidget> source;
  };
  void layoutChildren();
  void restyle();
  void setDropHover(bool on);
  void startGestureImage();
  void endGestureImage();
  GraphNodeBox* boxAt(QPointF at) const;
  void runCommand(const std::string& command, const Json& payload);

  QPointer<StudioViewState> view_;
  FlowCanvasModel model_;
  GraphEdgePainter painter_;
  QColor primary_;
  QColor divider_;
  bool dropHover_ = false;
  QWidget* edgeLayer_;
  QLabel* emptyLabel_;
  std::vector<GraphNodeBox*> boxes_;
  std::optional<Gesture> gesture_;
  QLabel* dragImage_;
};

void registerFlowCanvasBuilder();

}  // namespace korvane
