/*
 * Lets a node's value be dragged from a chip to a drop zone. The chip wraps the value as JSON in
 * mime data and hands it to the view's drag runner; the zone unpacks it, merges it into its own
 * payload and reports the drop through the view's node events. Both controls also report plain
 * clicks as taps. Builders resolve captions, commands and theme colours into a look, which apply
 * puts on the control at creation and at every update. Controls hold their view weakly and check
 * it before use.
 */
#include "renderer/drag_drop_nodes.h"

#include "renderer/icon_set.h"
#include "renderer/node_box.h"
#include "renderer/node_builder.h"
#include "renderer/node_events.h"
#include "renderer/node_values.h"
#include "renderer/render_pass.h"
#include "renderer/studio_view_state.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {
namespace {

constexpr const char* kHotspotMimeType = "application/x-korvane-drag-hotspot";
constexpr double kChipMinWidth = 126;
constexpr double kChipMinHeight = 48;
constexpr double kChipRadius = 10;
constexpr double kDisabledOpacity = 0.45;
constexpr double kDraggingOpacity = 0.35;
constexpr double kDragImageOpacity = 0.95;
constexpr int kDragImageMaxWidth = 220;
constexpr double kZoneRadius = 12;

// The first of the keys whose value is given (not null).
const Json* firstGiven(const Json& node, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const Json* v = find(node, key); v && !v->is_null()) return v;
  return nullptr;
}

QColor alpha(QColor colour, double opacity) {
  colour.setAlphaF(opacity);
  return colour;
}

std::string colourStamp(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

void runQtDrag(QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotspot) {
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  drag->setPixmap(image);
  drag->setHotSpot(hotspot);
  // exec returns only when the drag has ended, so the caller is suspended here while other events,
  // rebuilds included, go on. The drag object owns the mime data.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// The image a drag shows: the control as drawn, faded and no wider than `maxWidth`.
QPixmap dragImageOf(QWidget* control, double opacity, int maxWidth) {
  const QPixmap shot = control->grab();
  QPixmap image(shot.size());
  // The size is in device pixels, so the ratio must be carried over or the shot would be drawn at
  // the wrong scale.
  image.setDevicePixelRatio(shot.devicePixelRatio());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setOpacity(opacity);
  painter.drawPixmap(0, 0, shot);
  painter.end();
  // The limit is in logical pixels, the scaling in device pixels: a control 300 wide at ratio 2
  // has a 600 pixel shot, which is scaled to 440 for a limit of 220.
  if (maxWidth > 0 && control->width() > maxWidth)
    image = image.scaledToWidth(maxWidth * image.devicePixelRatio(), Qt::SmoothTransformation);
  return image;
}

// ---- drag source ----

struct DragSourceLook {
  QString caption;
  Json value;
  bool disabled = false;
  std::string command;
  QColor primary;
  QColor text;
};

// A press is remembered until it becomes either a drag, once the pointer has moved far enough, or
// a tap on release. pressed_ is cleared on both ways out, so one press cannot end as both.
class DragSourceChip : public NodeBox {
 public:
  explicit DragSourceChip(StudioViewState& view) : view_(&view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 12, 6);
    layout->setSpacing(8);
    handle_ = new QLabel;
    caption_ = new QLabel;
    caption_->setWordWrap(true);
    QFont font = caption_->font();
    font.setBold(true);
    caption_->setFont(font);
    layout->addWidget(handle_);
    layout->addWidget(caption_, 1);
    setMinimumSize(kChipMinWidth, kChipMinHeight);
  }

  void apply(const Json& node, const DragSourceLook& look) {
    node_ = node;
    look_ = look;
    handle_->setPixmap(setIconPixmap(kIconDragHandle, look.primary, QSize(18, 18)));
    const QFontMetrics metrics(caption_->font());
    caption_->setText(look.caption);
    // Room for two lines of caption; a longer one is cut off, and the tooltip carries the full
    // text.
    caption_->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    caption_->setToolTip(look.caption);
    BoxDecoration box;
    box.background = alpha(look.primary, 0.08);
    box.border = alpha(look.primary, 0.45);
    box.borderAllSides = true;
    box.radius = kChipRadius;
    setDecoration(box);
    setControlOpacity(this, look.disabled ? kDisabledOpacity : 1.0);
    setCursor(look.disabled ? Qt::ArrowCursor : Qt::OpenHandCursor);
  }
  const Json& value() const { return look_.value; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (look_.disabled || event->button() != Qt::LeftButton) return;
    pressAt_ = event->position().toPoint();
    pressed_ = true;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // With a start distance of 10, a move of 6 across and 4 down is enough to start.
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, whose event loop may deliver further mouse events to this chip.
    pressed_ = false;
    // The press point is passed, not the current one, so the image stays held where the user took
    // hold of it.
    startDrag(pressAt_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    // Releasing outside the chip cancels the tap.
    if (rect().contains(event->position().toPoint())) tapped();
  }

 private:
  void tapped() {
    if (view_) view_->nodeEvents().nodeTapped(*view_, node_, look_.command);
  }
  void startDrag(QPoint hotspot) {
    // Starting a drag also counts as a tap, so the node's command runs before the drag; the view
    // is checked again afterwards because the command may have ended it.
    tapped();
    if (!view_) return;
    // Grabbed before the chip is dimmed below, or the image would be faded twice.
    const QPixmap image = dragImageOf(this, kDragImageOpacity, kDragImageMaxWidth);
    // The hotspot shrinks with the image: on a chip 440 wide the scale is 0.5, and a press at
    // (100, 20) is held at (50, 10).
    const double scale = width() > kDragImageMaxWidth ? double(kDragImageMaxWidth) / width() : 1.0;
    const QPoint held(std::lround(hotspot.x() * scale), std::lround(hotspot.y() * scale));
    // A local runner stays valid even if the view and its state go away during the drag.
    NodeDragRunner run = dragDropStateOf(*view_).runDrag;
    QPointer<DragSourceChip> self(this);
    setControlOpacity(this, kDraggingOpacity);
    run(this, makeNodeDragData(look_.value, held), image, held);
    // The drag runs its own event loop; the view may have rebuilt and dropped this chip meanwhile.
    if (self) setControlOpacity(self, self->look_.disabled ? kDisabledOpacity : 1.0);
  }

  QPointer<StudioViewState> view_;
  Json node_;
  DragSourceLook look_;
  QLabel* handle_;
  QLabel* caption_;
  QPoint pressAt_;
  bool pressed_ = false;
};

class DragSourceBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    DragSourceLook look;
    look.caption = QString::fromStdString(dragSourceCaption(d.node));
    look.value = dragSourceValue(d.node);
    look.disabled = isTrue(find(d.node, "disabled"));
    look.command = textFormOf(d.node, "command");
    look.primary = pass.theme().primary;
    look.text = pass.theme().text;
    d.stamp = colourStamp(look.primary);
    d.extra = std::move(look);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* chip = new DragSourceChip(c.view);
    update(chip, d, c);
    return chip;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<DragSourceChip*>(control)->apply(d.node, std::any_cast<const DragSourceLook&>(d.extra));
  }
};

// ---- drop zone ----

struct DropZoneLook {
  QString caption;
  std::string command;
  double minHeight = kDefaultDropZoneMinHeight;
  QColor primary;
};

// Accepts node drags only while its node has a command. The hover state changes both caption and
// colours, and restyle is the one place that draws it.
class DropZoneControl : public NodeBox {
 public:
  explicit DropZoneControl(StudioViewState& view) : view_(&view) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    caption_ = new QLabel;
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setWordWrap(true);
    QFont font = caption_->font();
    font.setBold(true);
    caption_->setFont(font);
    layout->addWidget(caption_);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  }

  void apply(const Json& node, const DropZoneLook& look) {
    node_ = node;
    look_ = look;
    // Without a command the zone refuses drags, so a highlight left from a drag in progress must
    // go.
    if (look.command.empty()) hovering_ = false;
    setMinimumHeight(std::max(0, roundPx(look.minHeight)));
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::WindowText, look.primary);
    caption_->setPalette(palette);
    restyle();
  }
  bool hovering() const { return hovering_; }
  QString captionText() const { return caption_->text(); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (look_.command.empty() || !nodeDragValue(event->mimeData())) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
    setHovering(true);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    // Checked again on each move, because a rebuild during the drag may have taken the command
    // away.
    if (look_.command.empty() || !nodeDragValue(event->mimeData())) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { setHovering(false); }
  void dropEvent(QDropEvent* event) override {
    // Qt sends no leave event after a drop, so the highlight has to be cleared here, for refused
    // drops too.
    setHovering(false);
    const std::optional<Json> value = nodeDragValue(event->mimeData());
    if (look_.command.empty() || !value || !view_) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
    view_->nodeEvents().nodeDropped(*view_, node_, look_.command, dropZonePayload(node_, *value));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (look_.command.empty() || !view_) return;
    view_->nodeEvents().nodeTapped(*view_, node_, look_.command);
  }
  // Accepting the press makes this control receive the release, which is where a tap is
  // recognised.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  void setHovering(bool on) {
    if (hovering_ == on) return;
    hovering_ = on;
    restyle();
  }
  void restyle() {
    caption_->setText(hovering_ ? QString::fromLatin1(kDropZoneHoverCaption) : look_.caption);
    BoxDecoration box;
    box.background = alpha(look_.primary, hovering_ ? 0.16 : 0.05);
    box.border = hovering_ ? look_.primary : alpha(look_.primary, 0.3);
    box.borderWidth = hovering_ ? 2 : 1;
    box.borderAllSides = true;
    box.radius = kZoneRadius;
    setDecoration(box);
  }

  QPointer<StudioViewState> view_;
  Json node_;
  DropZoneLook look_;
  QLabel* caption_;
  bool hovering_ = false;
};

class DropZoneBuilder : public NodeBuilder {
 public:
  void describe(RenderPass& pass, NodeDescription& d) const override {
    DropZoneLook look;
    look.caption = QString::fromStdString(dropZoneCaption(d.node));
    look.command = textFormOf(d.node, "command");
    look.minHeight = nodeOrStyleNumber(d.node, "minHeight").value_or(kDefaultDropZoneMinHeight);
    look.primary = pass.theme().primary;
    // Caption, command and height come from the node itself; the theme colour is the only input
    // from elsewhere, so the stamp holds just that.
    d.stamp = colourStamp(look.primary);
    d.extra = std::move(look);
  }
  QWidget* create(const NodeDescription& d, BuildContext& c) const override {
    auto* zone = new DropZoneControl(c.view);
    update(zone, d, c);
    return zone;
  }
  void update(QWidget* control, const NodeDescription& d, BuildContext&) const override {
    static_cast<DropZoneControl*>(control)->apply(d.node, std::any_cast<const DropZoneLook&>(d.extra));
  }
};

}  // namespace

QMimeData* makeNodeDragData(const Json& value, QPoint hotspot) {
  auto* data = new QMimeData;
  // The wrapper object gives plain numbers and strings a key to be found by. Invalid UTF-8 in the
  // value is replaced when dumped, where the default would throw.
  const Json wrapped{{"value", value}};
  data->setData(kNodeDragMimeType,
                QByteArray::fromStdString(wrapped.dump(-1, ' ', false, Json::error_handler_t::replace)));
  data->setData(kHotspotMimeType, QByteArray::number(hotspot.x()) + ',' + QByteArray::number(hotspot.y()));
  return data;
}

std::optional<Json> nodeDragValue(const QMimeData* data) {
  if (!data || !data->hasFormat(kNodeDragMimeType)) return std::nullopt;
  // Parsing without exceptions turns malformed data into a discarded value, which is no object and
  // so ends as "no value".
  Json wrapped = Json::parse(data->data(kNodeDragMimeType).toStdString(), nullptr, false);
  const Json* value = wrapped.is_object() ? find(wrapped, "value") : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

// Reads back the "x,y" text: "12,8" gives (12, 8), while a missing format or a wrong number of
// parts gives (0, 0).
QPoint nodeDragHotspot(const QMimeData* data) {
  if (!data || !data->hasFormat(kHotspotMimeType)) return {};
  const QList<QByteArray> parts = data->data(kHotspotMimeType).split(',');
  if (parts.size() != 2) return {};
  return QPoint(parts[0].toInt(), parts[1].toInt());
}

DragDropViewState& dragDropStateOf(StudioViewState& view) {
  DragDropViewState& state = view.extension<DragDropViewState>();
  // The Qt runner is filled in only when none is set, so a runner installed earlier is kept.
  if (!state.runDrag) state.runDrag = runQtDrag;
  return state;
}

std::string dragSourceCaption(const Json& node) {
  // The order is the priority: a node with only a value of 5 is captioned with the text form of 5.
  const Json* caption = firstGiven(node, {"text", "label", "value"});
  return caption ? textForm(*caption) : std::string(kDefaultDragSourceCaption);
}

// Falls back to the caption as a string, so a chip always has something to carry.
Json dragSourceValue(const Json& node) {
  if (const Json* value = firstGiven(node, {"dragData", "payload"})) return *value;
  return dragSourceCaption(node);
}

std::string dropZoneCaption(const Json& node) {
  const Json* caption = firstGiven(node, {"text", "label"});
  return caption ? textForm(*caption) : std::string(kDefaultDropZoneCaption);
}

bool dropZoneAccepts(const Json& node) { return !textFormOf(node, "command").empty(); }

// Works on a copy of the node's payload, and the dropped value wins: {"list": "a", "dragData": 1}
// with 7 dropped gives {"list": "a", "dragData": 7}. A payload that is not an object is left out.
Json dropZonePayload(const Json& node, const Json& value) {
  const Json* base = find(node, "payload");
  Json payload = base && base->is_object() ? *base : Json::object();
  payload["dragData"] = value;
  return payload;
}

// Full opacity removes the effect instead of setting it to 1, which spares the control the detour
// of being drawn through an effect. Below that, an existing opacity effect is reused; a new one
// belongs to the control, which deletes it when it is replaced or removed.
void setControlOpacity(QWidget* control, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
  if (opacity >= 1.0) {
    if (effect) control->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(control);
    control->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

double controlOpacity(const QWidget* control) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

void registerDragDropNodeBuilders() {
  registerNodeBuilder("dragSource", std::make_shared<DragSourceBuilder>());
  registerNodeBuilder("dropZone", std::make_shared<DropZoneBuilder>());
}

}  // namespace korvane
