/*
 * Shows a model of boxes and edges and turns presses, drags and drops into commands. The builder
 * reads the node into a model and two colours, and FlowCanvasControl::apply fits the existing
 * widgets to them. Boxes and ports hold no gesture state: they map pointer positions to canvas
 * coordinates and forward them, and the canvas keeps one Gesture from press to release. Drags from
 * other sources come in through the drag events instead, and both paths end in runCommand. A
 * gesture moves only a picture of the pressed control; the real boxes are placed by layoutChildren
 * from the model.
 */
#include "renderer/flow_canvas_node.h"

#include "renderer/accordion_node.h"
#include "renderer/drag_drop_nodes.h"
#include "renderer/icon_set.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

constexpr double kCanvasRadius = 14;
constexpr double kBoxRadius = 12;
constexpr double kPortRadius = 20;
constexpr double kBoxLeftBehindOpacity = 0.25;
constexpr double kBoxImageOpacity = 0.88;
constexpr double kPortLeftBehindOpacity = 0.35;
constexpr int kDragStartDistance = 3;  // pointer travel that turns a press into a drag
constexpr int kBoxPadding = 10;
constexpr int kPortGap = 4;

// Replaces the colour's alpha instead of scaling it, so a colour that is already translucent does
// not get fainter still.
QColor alpha(QColor colour, double opacity) {
  colour.setAlphaF(opacity);
  return colour;
}

// Paints the edges over the whole canvas, below the boxes.
class EdgeLayer : public QWidget {
 public:
  EdgeLayer(const GraphEdgePainter& painter, QWidget* parent) : QWidget(parent), painter_(painter) {
    // The layer spans the whole canvas, so mouse events have to pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    painter_.paint(p, size());
  }

 private:
  // Refers to the canvas's own painter_, so a painter that apply assigns there is used at the next
  // paint without telling the layer.
  const GraphEdgePainter& painter_;
};

// Grabs the control as it looks now and redraws it at the given opacity. The copy takes over the
// device pixel ratio: at ratio 2 a 172 by 118 box is grabbed as 344 by 236 pixels, which would
// show at double size without it.
QPixmap fadedImage(QWidget* control, double opacity) {
  const QPixmap shot = control->grab();
  QPixmap image(shot.size());
  image.setDevicePixelRatio(shot.devicePixelRatio());
  // A new pixmap has undefined content, so it is cleared before something translucent is drawn on
  // it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setOpacity(opacity);
  painter.drawPixmap(0, 0, shot);
  return image;
}

}  // namespace

// ---- output port ----

GraphOutputPort::GraphOutputPort(FlowCanvasControl* canvas, int boxIndex, QString output, QColor primary,
                                 QWidget* parent)
    : QWidget(parent), canvas_(canvas), boxIndex_(boxIndex), output_(std::move(output)), primary_(std::move(primary)) {
  QFont bold = font();
  bold.setBold(true);
  // The floor also covers a font sized in pixels: pointSizeF is then -1, and the result is 7.
  bold.setPointSizeF(std::max(7.0, bold.pointSizeF() - 1));
  setFont(bold);
  setToolTip(QString::fromLatin1(kConnectTooltip));
  setCursor(Qt::OpenHandCursor);
}

QSize GraphOutputPort::sizeHint() const {
  const QFontMetrics metrics(font());
  // The text gets 30 extra: 8 before it, 4 between text and icon, 12 for the icon and 6 after it.
  // paintEvent takes off the same amounts, so the two must change together.
  return QSize(metrics.horizontalAdvance(output_) + 8 + 12 + 4 + 6, metrics.height() + 6);
}

void GraphOutputPort::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 wide outline inside the widget.
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Limits the radius to half the height, which gives round ends: a port 20 high has a shape 19
  // high and a radius of 9.5.
  const double radius = std::min(kPortRadius, shape.height() / 2);
  painter.setPen(QPen(alpha(primary_, 0.45), 1));
  painter.setBrush(alpha(primary_, 0.08));
  painter.drawRoundedRect(shape, radius, radius);
  painter.setPen(primary_);
  const QRect textRect = rect().adjusted(8, 0, -(12 + 4 + 6), 0);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(output_, Qt::ElideRight, textRect.width()));
  const int icon = 12;
  // The icon is requested in device pixels but drawn into 12 by 12 logical ones, so it stays
  // sharp: at ratio 2 the request is 24 by 24.
  painter.drawPixmap(QRect(width() - 6 - icon, (height() - icon) / 2, icon, icon),
                     setIconPixmap(kIconArrowOutward, primary_, QSize(icon, icon) * devicePixelRatioF()));
}

void GraphOutputPort::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !canvas_) return;
  // After the press Qt sends the moves and the release to this port even when the pointer is over
  // another box. Canvas coordinates let the canvas find out what lies under it.
  canvas_->portPressed(boxIndex_, output_, mapTo(canvas_, event->position()));
  event->accept();
}

void GraphOutputPort::mouseMoveEvent(QMouseEvent* event) {
  if (canvas_) canvas_->pointerMoved(mapTo(canvas_, event->position()));
}

void GraphOutputPort::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && canvas_) canvas_->pointerReleased(mapTo(canvas_, event->position()));
}

// ---- box ----

GraphNodeBox::GraphNodeBox(FlowCanvasControl* canvas, int index) : NodeBox(canvas), canvas_(canvas), index_(index) {
  // graphEdgeGeometry uses the same two constants, so the edges meet the sides of the box only
  // while it has this size.
  setFixedSize(kGraphBoxWidth, kGraphBoxHeight);
  setAcceptDrops(true);
  title_ = new ElidedLabel(this);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  subtitle_ = new ElidedLabel(this);
  QFont small = subtitle_->font();
  small.setPointSizeF(std::max(7.0, small.pointSizeF() - 2));
  subtitle_->setFont(small);
}

void GraphNodeBox::apply(const GraphNode& node, bool selected, const QColor& primary, const QColor& divider) {
  // Must be worked out before node_ and primary_ are overwritten below. Ports get their output and
  // colour only when constructed, so a change to either means new ports; otherwise the old widgets
  // stay and a drag that began on one can go on.
  const bool portsChanged = node.outputs != node_.outputs || primary != primary_ || ports_.empty() != node.outputs.empty();
  node_ = node;
  selected_ = selected;
  primary_ = primary;
  divider_ = divider;
  title_->setText(node.label);
  subtitle_->setText(node.subtitle);
  subtitle_->setVisible(!node.subtitle.isEmpty());
  if (portsChanged) {
    // A gesture that began on one of these ports holds it in a QPointer, which turns null here.
    for (GraphOutputPort* port : ports_) delete port;
    ports_.clear();
    for (const QString& output : node.outputs) {
      auto* port = new GraphOutputPort(canvas_, index_, output, primary, this);
      // A child added to a parent that is already visible stays hidden until it is shown.
      port->show();
      ports_.push_back(port);
    }
  }
  placePorts();
  restyle();
}

QString GraphNodeBox::titleText() const { return title_->text(); }

void GraphNodeBox::setConnectionHover(bool on) {
  // pointerMoved calls this for the boxes on every move of a port drag, so an unchanged state must
  // not restyle.
  if (connectionHover_ == on) return;
  connectionHover_ = on;
  restyle();
}

void GraphNodeBox::restyle() {
  BoxDecoration box;
  box.background = palette().color(QPalette::Base);
  box.border = highlighted() ? primary_ : divider_;
  box.borderWidth = highlighted() ? 2 : 1;
  box.borderAllSides = true;
  box.radius = kBoxRadius;
  setDecoration(box);
}

// Lays out the labels from the top and the ports from the bottom. Rows fill greedily: the inner
// width is 172 - 20 = 152, so ports 70 and 60 wide share a row at 70 + 4 + 60 = 134, and a third
// of 50 would reach 188 and starts the next row.
void GraphNodeBox::placePorts() {
  const int inner = width() - 2 * kBoxPadding;
  const int titleHeight = title_->sizeHint().height();
  title_->setGeometry(kBoxPadding, kBoxPadding, inner, titleHeight);
  const int subtitleHeight = subtitle_->sizeHint().height();
  subtitle_->setGeometry(kBoxPadding, kBoxPadding + titleHeight + 2, inner, subtitleHeight);
  // Ports wrap in rows at the bottom of the box.
  std::vector<std::vector<GraphOutputPort*>> rows(1);
  int rowWidth = 0;
  for (GraphOutputPort* port : ports_) {
    const int w = std::min(port->sizeHint().width(), inner);
    // The check for an empty row matters for a port of the full 152: counted with a gap it would
    // seem too wide and leave an empty row before it.
    if (!rows.back().empty() && rowWidth + kPortGap + w > inner) {
      rows.emplace_back();
      rowWidth = 0;
    }
    rowWidth += (rows.back().empty() ? 0 : kPortGap) + w;
    rows.back().push_back(port);
  }
  int y = height() - kBoxPadding;
  // Goes from the last row up, so that the last row ends at the bottom padding however many rows
  // there are.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // Without ports the one initial row is empty, and front() must not be called on it.
    if (row->empty()) continue;
    const int h = row->front()->sizeHint().height();
    y -= h;
    int x = kBoxPadding;
    for (GraphOutputPort* port : *row) {
      const int w = std::min(port->sizeHint().width(), inner);
      port->setGeometry(x, y, w, h);
      x += w + kPortGap;
    }
    y -= kPortGap;
  }
}

void GraphNodeBox::resizeEvent(QResizeEvent* event) {
  NodeBox::resizeEvent(event);
  placePorts();
}

void GraphNodeBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !canvas_) return;
  canvas_->boxPressed(index_, mapTo(canvas_, event->position()));
  event->accept();
}

void GraphNodeBox::mouseMoveEvent(QMouseEvent* event) {
  if (canvas_) canvas_->pointerMoved(mapTo(canvas_, event->position()));
}

void GraphNodeBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && canvas_) canvas_->pointerReleased(mapTo(canvas_, event->position()));
}

void GraphNodeBox::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !boxAcceptsConnection(*value, node_.id)) {
    // An ignored drag is offered by Qt to the parent, so the canvas can still take a value that
    // this box refuses.
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setConnectionHover(true);
}

void GraphNodeBox::dragMoveEvent(QDragMoveEvent* event) {
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !boxAcceptsConnection(*value, node_.id)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void GraphNodeBox::dragLeaveEvent(QDragLeaveEvent*) { setConnectionHover(false); }

void GraphNodeBox::dropEvent(QDropEvent* event) {
  // A drop ends the drag without a leave event, so the highlight has to be cleared here.
  setConnectionHover(false);
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !boxAcceptsConnection(*value, node_.id) || !canvas_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  canvas_->connectionDropped(index_, *value);
}

// ---- canvas ----

FlowCanvasControl::FlowCanvasControl(StudioViewState& view) : view_(&view) {
  setAcceptDrops(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Siblings stack in the order they are created, so the edge layer comes first to lie at the
  // bottom.
  edgeLayer_ = new EdgeLayer(painter_, this);
  emptyLabel_ = new QLabel(this);
  emptyLabel_->setAlignment(Qt::AlignCenter);
  emptyLabel_->setWordWrap(true);
  emptyLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont bold = emptyLabel_->font();
  bold.setBold(true);
  emptyLabel_->setFont(bold);
  dragImage_ = new QLabel(this);
  dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dragImage_->hide();
}

// Fits the widgets to the new model in place. The order counts: the old painter is compared before
// it is replaced, a gesture without its box ends before boxes are deleted, and the drag picture is
// raised after the boxes so that it stays on top.
void FlowCanvasControl::apply(const Json&, const FlowCanvasModel& model, const QColor& primary, const QColor& divider) {
  GraphEdgePainter next(model.positions, model.edges, primary);
  const bool repaintEdges = next.shouldRepaint(painter_);
  model_ = model;
  painter_ = std::move(next);
  primary_ = primary;
  divider_ = divider;
  if (model_.dropCommand.empty()) dropHover_ = false;
  setFixedHeight(roundPx(model_.height));
  // A gesture in progress keeps its box only while the list still has it.
  if (gesture_ && gesture_->boxIndex >= static_cast<int>(model_.nodes.size())) {
    // pointerMoved and pointerReleased use the index on model_.nodes, so the gesture cannot
    // outlive its entry. The source still exists at this point and gets its opacity back.
    endGestureImage();
    gesture_.reset();
  }
  // Boxes belong to nodes by list position, not by id. Removing from the end keeps the index of
  // the remaining boxes right: going from 5 nodes to 3 deletes boxes 4 and 3.
  while (boxes_.size() > model_.nodes.size()) {
    delete boxes_.back();
    boxes_.pop_back();
  }
  while (boxes_.size() < model_.nodes.size()) {
    auto* box = new GraphNodeBox(this, static_cast<int>(boxes_.size()));
    box->show();
    boxes_.push_back(box);
  }
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const GraphNode& node = model_.nodes[i];
    // An empty selectedId selects nothing, not even a node whose id is empty.
    const bool selected = !model_.selectedId.empty() && node.id == model_.selectedId;
    boxes_[i]->apply(node, selected, primary, divider);
    // Raising in list order puts later nodes on top, which boxAt relies on.
    boxes_[i]->raise();
  }
  dragImage_->raise();
  restyle();
  layoutChildren();
  if (repaintEdges) edgeLayer_->update();
}

// Nodes without an id are passed over, and of several with the same id the first is returned.
GraphNodeBox* FlowCanvasControl::boxWithId(const std::string& id) const {
  for (GraphNodeBox* box : boxes_)
    if (box->node().hasId && box->node().id == id) return box;
  return nullptr;
}

void FlowCanvasControl::restyle() {
  BoxDecoration box;
  box.background = alpha(primary_, dropHover_ ? 0.10 : 0.03);
  box.border = dropHover_ ? alpha(primary_, 0.8) : divider_;
  box.borderWidth = dropHover_ ? 2 : 1;
  box.borderAllSides = true;
  box.radius = kCanvasRadius;
  setDecoration(box);
  emptyLabel_->setText(dropHover_ ? QString::fromLatin1(kCanvasReleaseText) : model_.emptyText);
  // The release text is therefore seen only on an empty canvas; with boxes, a hovering drop shows
  // in the border and background alone.
  emptyLabel_->setVisible(model_.nodes.empty());
}

void FlowCanvasControl::layoutChildren() {
  edgeLayer_->setGeometry(rect());
  emptyLabel_->setGeometry(rect().adjusted(16, 16, -16, -16));
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // The clamped place is used for display and is not written back to the model.
    const QPointF place = clampBoxPlace(model_.nodes[i].place, width(), height());
    boxes_[i]->move(roundPx(place.x()), roundPx(place.y()));
  }
}

void FlowCanvasControl::resizeEvent(QResizeEvent* event) {
  NodeBox::resizeEvent(event);
  layoutChildren();
}

void FlowCanvasControl::setDropHover(bool on) {
  if (dropHover_ == on) return;
  dropHover_ = on;
  restyle();
}

void FlowCanvasControl::runCommand(const std::string& command, const Json& payload) {
  // An empty name means that the node set no command for this gesture, which then has no effect.
  if (command.empty() || !view_) return;
  view_->nodeEvents().nodeCommandRun(*view_, command, payload);
}

GraphNodeBox* FlowCanvasControl::boxAt(QPointF at) const {
  // Searches from the back so that the topmost of overlapping boxes is found.
  for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
    if ((*it)->geometry().contains(at.toPoint())) return *it;
  return nullptr;
}

void FlowCanvasControl::boxPressed(int index, QPointF at) {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return;
  // No output marks this as a box gesture. The press point and the box corner are kept so that
  // each move is computed from the start and rounding does not add up.
  gesture_ = Gesture{index, std::nullopt, at, boxes_[index]->pos(), false, boxes_[index]};
}

void FlowCanvasControl::portPressed(int index, const QString& output, QPointF at) {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return;
  QWidget* port = nullptr;
  for (GraphOutputPort* p : boxes_[index]->ports())
    if (p->output() == output) port = p;
  // If no port has this output, the source is null: the gesture runs without a picture but can
  // still connect.
  gesture_ = Gesture{index, output, at, port ? QPointF(port->mapTo(this, QPoint(0, 0))) : at, false, port};
}

void FlowCanvasControl::startGestureImage() {
  if (!gesture_->source) return;
  const bool box = !gesture_->output;
  // The picture is taken first, while the source still has its normal look; the source is faded
  // afterwards.
  dragImage_->setPixmap(fadedImage(gesture_->source, box ? kBoxImageOpacity : 1.0));
  dragImage_->resize(gesture_->source->size());
  dragImage_->move(gesture_->imageAtPress.toPoint());
  dragImage_->raise();
  dragImage_->show();
  setControlOpacity(gesture_->source, box ? kBoxLeftBehindOpacity : kPortLeftBehindOpacity);
}

// Has to be called while gesture_ is still set, since it finds the faded source there; callers
// reset the gesture afterwards.
void FlowCanvasControl::endGestureImage() {
  dragImage_->hide();
  dragImage_->clear();
  if (gesture_ && gesture_->source) setControlOpacity(gesture_->source, 1.0);
  for (GraphNodeBox* box : boxes_) box->setConnectionHover(false);
}

void FlowCanvasControl::pointerMoved(QPointF at) {
  if (!gesture_) return;
  if (!gesture_->dragging) {
    // The distance is the sum of both axes: from (10, 10), a move to (11, 11) is 2 and still a
    // press, while (12, 11) is 3 and starts a drag. Once started, the drag stays one even if the
    // pointer returns.
    if ((at - gesture_->pressAt).manhattanLength() < kDragStartDistance) return;
    gesture_->dragging = true;
    startGestureImage();
  }
  // The picture keeps its offset to the pointer: pressed at (50, 45) with the corner at (40, 30),
  // a pointer at (70, 50) puts it at (60, 35).
  dragImage_->move((gesture_->imageAtPress + (at - gesture_->pressAt)).toPoint());
  if (!gesture_->output) return;
  const Json connection = outputDragData(model_.nodes[gesture_->boxIndex].id, *gesture_->output);
  GraphNodeBox* over = boxAt(at);
  // Goes over the whole list so that the box the pointer has left loses its highlight. The release
  // repeats the same check on the same kind of data.
  for (GraphNodeBox* box : boxes_)
    box->setConnectionHover(box == over && boxAcceptsConnection(connection, box->node().id));
}

// Ends the gesture and decides what it was: without a drag it selects, from a port it connects,
// from a box it drops, moves or does both. The node and model are copied first, so a second
// command still uses the values of the release if the first one changes the canvas.
void FlowCanvasControl::pointerReleased(QPointF at) {
  if (!gesture_) return;
  const Gesture gesture = *gesture_;
  endGestureImage();
  gesture_.reset();
  const GraphNode node = model_.nodes[gesture.boxIndex];
  const FlowCanvasModel model = model_;
  if (!gesture.dragging) {
    runCommand(model.selectCommand, boxSelectPayload(node.id));
    return;
  }
  if (gesture.output) {
    const Json connection = outputDragData(node.id, *gesture.output);
    GraphNodeBox* over = boxAt(at);
    if (over && boxAcceptsConnection(connection, over->node().id))
      runCommand(model.connectCommand, connectPayload(connection, over->node().id));
    return;
  }
  // A box released over the canvas is offered to it as a drop first, then moved.
  const QPointF imageAt = gesture.imageAtPress + (at - gesture.pressAt);
  // The canvas may be gone when the drop command returns. The guard detects that, and the width is
  // read beforehand for the move.
  QPointer<FlowCanvasControl> self(this);
  const double canvasWidth = width();
  if (rect().contains(at.toPoint()) && canvasAcceptsDrop(model, boxDragData(node.id)))
    runCommand(model.dropCommand, canvasDropPayload(boxDragData(node.id), clampDropPoint(imageAt, model.height)));
  // Measured from the place in the model, so a box put back near it sends no move.
  if (!self || !movedFarEnough(node.place, imageAt)) return;
  runCommand(model.moveCommand, boxMovePayload(node.id, clampBoxPlace(imageAt, canvasWidth, model.height)));
}

void FlowCanvasControl::connectionDropped(int index, const Json& connection) {
  if (index < 0 || index >= static_cast<int>(model_.nodes.size())) return;
  runCommand(model_.connectCommand, connectPayload(connection, model_.nodes[index].id));
}

void FlowCanvasControl::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !canvasAcceptsDrop(model_, *value)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setDropHover(true);
}

void FlowCanvasControl::dragMoveEvent(QDragMoveEvent* event) {
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !canvasAcceptsDrop(model_, *value)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void FlowCanvasControl::dragLeaveEvent(QDragLeaveEvent*) { setDropHover(false); }

void FlowCanvasControl::dropEvent(QDropEvent* event) {
  setDropHover(false);
  const std::optional<Json> value = nodeDragValue(event->mimeData());
  if (!value || !canvasAcceptsDrop(model_, *value)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The hotspot is the pointer's offset within the drag picture. With the pointer at (200, 150)
  // and a hotspot of (20, 10), the drop point before clamping is the picture's corner, (180, 140).
  const QPointF imageAt = event->position() - QPointF(nodeDragHotspot(event->mimeData()));
  runCommand(model_.dropCommand, canvasDropPayload(*value, clampDropPoint(imageAt, model_.height)));
}

namespace {

struct FlowCanvasLook {
  FlowCanvasModel model;
  QColor primary;
  QColor divider;
};

class FlowCanvasBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    FlowCanvasLook look{readFlowCanvas(d.node), pass.theme().primary, pass.theme().text};
    // The divider is the text colour at alpha 31 of 255, about 12 percent.
    look.divider.setAlpha(0x1f);
    // The colours come from the theme and not from the node, so they go into the stamp for a
    // change of theme to show there.
    d.stamp = look.primary.name(QColor::HexArgb).toStdString() + look.divider.name(QColor::HexArgb).toStdString();
    d.extra = std::move(look);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* canvas = new FlowCanvasControl(c.view);
    // A new canvas is filled through the same path as a later refresh.
    update(canvas, d, c);
    return canvas;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    // The type must be exactly the one describe stored in extra; with another, the cast throws
    // std::bad_any_cast.
    const auto& look = std::any_cast<const FlowCanvasLook&>(d.extra);
    static_cast<FlowCanvasControl*>(control)->apply(d.node, look.model, look.primary, look.divider);
  }
};

}  // namespace

void registerFlowCanvasBuilder() { registerNodeBuilder("flowCanvas", std::make_shared<FlowCanvasBuilder>()); }

}  // namespace korvane
