/*
 * Draws one tile of the collection tree and handles its clicks, dragging and drops. The tile holds
 * the last look and callbacks it was given; apply replaces both and updates the existing widgets,
 * and later events read them from there. A drag carries a small JSON payload with a token, through
 * which a drop in the same process gets back the dragged record. TileCard passes drag events to
 * the tile, whose hovered flag in turn decides how the card is painted and whether further moves
 * are accepted. Mouse events on the rows and handle arrive through eventFilter.
 */
#include "renderer/collection_tree_tile.h"

#include "renderer/collection_tree_name_editor.h"
#include "renderer/icon_set.h"
#include "renderer/node_layouts.h"
#include "renderer/request_row_url.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace korvane {
namespace {

constexpr int kButtonBox = 28;
constexpr int kButtonIcon = 16;
constexpr int kFeedbackWidth = 230;

// The record of the drag in flight from this process, matched by a token carried in the payload.
struct ActiveDrag {
  // Zero means no drag has started yet: treeItemMimeData raises the token before using it, so the
  // first one given out is 1.
  quint64 token = 0;
  TreeItemRef item;
};
// One slot for the whole process. The stored item stays until the next drag replaces it, which
// also keeps its record alive that long.
ActiveDrag& activeDrag() {
  static ActiveDrag drag;
  return drag;
}

// The reverse of collectionItemKindName, found by trying the three kinds. An unknown name gives no
// value, which makes draggedTreeItem refuse the payload.
std::optional<CollectionItemKind> kindNamed(const QString& name) {
  for (CollectionItemKind kind : {CollectionItemKind::collection, CollectionItemKind::folder, CollectionItemKind::request})
    if (name.toStdString() == collectionItemKindName(kind)) return kind;
  return std::nullopt;
}

// Makes "folder" into "Folder" for object names and tooltips. The empty test is needed because
// out[0] would be out of range.
QString capitalised(const std::string& text) {
  QString out = QString::fromStdString(text);
  if (!out.isEmpty()) out[0] = out[0].toUpper();
  return out;
}


// The card: paints its border and background and hands drag events to its tile.
class TileCard : public QWidget {
 public:
  explicit TileCard(CollectionTreeTile* tile) : tile_(tile) { setAcceptDrops(true); }
  bool selected = false;
  QColor surface, primary, outline;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = tile_->hovered();
    // An unset surface colour falls back to the palette, as the card can be painted before apply
    // has given it colours.
    QColor background = surface.isValid() ? surface : palette().color(QPalette::Base);
    if (selected || hovered) {
      QColor tint = primary;
      const double a = 0.10;
      // Mixes 10 percent of the primary colour into the background. A channel of 1.0 with a
      // primary of 0.2 becomes 0.9 + 0.02 = 0.92.
      background = QColor::fromRgbF(background.redF() * (1 - a) + tint.redF() * a,
                                    background.greenF() * (1 - a) + tint.greenF() * a,
                                    background.blueF() * (1 - a) + tint.blueF() * a);
    }
    const double width = hovered ? 2 : 1;
    QPen pen(selected || hovered ? primary : outline, width);
    painter.setPen(pen);
    painter.setBrush(background);
    // A pen is centred on its path, so the rectangle is inset by half the width to keep the border
    // inside the widget: 1 pixel for the hovered border of 2.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 6, 6);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (tile_->dragArrived(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent*) override { tile_->dragLeft(); }
  void dropEvent(QDropEvent* event) override {
    if (tile_->dropped(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
  }

 private:
  CollectionTreeTile* tile_;
};

}  // namespace

// Starts a new drag record and must be called once per drag, since a second call overwrites the
// slot and makes the earlier payload's token stale. The caller owns the result until it hands it
// to a QDrag.
QMimeData* treeItemMimeData(const TreeItemRef& item) {
  ActiveDrag& drag = activeDrag();
  drag.token += 1;
  drag.item = item;
  QJsonObject payload{{QStringLiteral("kind"), QString::fromStdString(collectionItemKindName(item.kind))},
                      {QStringLiteral("id"), QString::fromStdString(item.id)},
                      {QStringLiteral("token"), QString::number(drag.token)}};
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kTreeItemMimeType), QJsonDocument(payload).toJson(QJsonDocument::Compact));
  return data;
}

std::optional<TreeItemRef> draggedTreeItem(const QMimeData* data) {
  if (!data || !data->hasFormat(QString::fromLatin1(kTreeItemMimeType))) return std::nullopt;
  // Malformed JSON yields an empty object, so the kind is read as an empty string and the lookup
  // below rejects it.
  const QJsonObject payload = QJsonDocument::fromJson(data->data(QString::fromLatin1(kTreeItemMimeType))).object();
  const std::optional<CollectionItemKind> kind = kindNamed(payload.value(QStringLiteral("kind")).toString());
  if (!kind) return std::nullopt;
  TreeItemRef item{*kind, payload.value(QStringLiteral("id")).toString().toStdString(), nullptr};
  const ActiveDrag& drag = activeDrag();
  // The record is attached only if token, kind and id all match the drag in flight. A payload from
  // an older drag or another process still gives kind and id, but with a null record.
  if (payload.value(QStringLiteral("token")).toString() == QString::number(drag.token) && drag.item.kind == item.kind &&
      drag.item.id == item.id)
    item.record = drag.item.record;
  return item;
}

// Gives the scroll step for a pointer at `y` in an area of this height. If the edge were 20 and
// the height 300, y 10 scrolls up, 290 scrolls down, and 20 to 280 inclusive don't scroll. In a
// very low area, where the bands overlap, the top one wins.
int treeAutoScrollStep(double y, double height) {
  if (y < kTreeAutoScrollEdge) return -kTreeAutoScrollStep;
  if (y > height - kTreeAutoScrollEdge) return kTreeAutoScrollStep;
  return 0;
}

// Reuses the answer from dragArrived, kept in the hovered flag, rather than parsing the payload
// and asking the store on each move.
void TileCard::dragMoveEvent(QDragMoveEvent* event) {
  if (tile_->hovered()) event->acceptProposedAction();
  else event->ignore();
}

CollectionTreeTile::CollectionTreeTile() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 2, 0, 2);
  outer->setSpacing(0);
  auto* card = new TileCard(this);
  card_ = card;
  // The filter lets the tile see drag moves on the card before the card handles them, which is
  // where automatic scrolling starts.
  card_->installEventFilter(this);
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(8, 6, 8, 4);
  cardLayout->setSpacing(2);

  firstRow_ = new QWidget;
  firstRow_->installEventFilter(this);
  auto* first = new QHBoxLayout(firstRow_);
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(6);
  icon_ = new QLabel;
  icon_->setObjectName(QStringLiteral("treeItemIcon"));
  icon_->setTextFormat(Qt::PlainText);
  name_ = new InlineNameEditor;
  url_ = new RequestUrlLine;
  url_->hide();
  first->addWidget(icon_);
  first->addWidget(name_, 1);
  first->addSpacing(2);
  first->addWidget(url_, 3);

  actionsRow_ = new QWidget;
  actionsRow_->installEventFilter(this);
  buttonRow_ = new QHBoxLayout(actionsRow_);
  buttonRow_->setContentsMargins(0, 0, 0, 0);
  buttonRow_->setSpacing(0);
  handle_ = new QWidget;
  handle_->setFixedSize(kButtonBox, kButtonBox);
  handle_->setCursor(Qt::OpenHandCursor);
  handle_->installEventFilter(this);
  auto* grip = new QLabel(QStringLiteral("\u2807"), handle_);
  grip->setAlignment(Qt::AlignCenter);
  grip->setGeometry(0, 0, kButtonBox, kButtonBox);
  // Without this the grip label would be the target of presses meant for the handle, and the
  // filter on handle_ would not see them first.
  grip->setAttribute(Qt::WA_TransparentForMouseEvents);
  buttonRow_->addWidget(handle_);
  buttonRow_->addStretch(1);

  cardLayout->addWidget(firstRow_);
  cardLayout->addWidget(actionsRow_);
  outer->addWidget(card_);

  childBox_ = new QWidget;
  childLayout_ = new ColumnStackLayout(childBox_);
  childLayout_->setGap(0);
  outer->addWidget(childBox_);
  childBox_->hide();

  // Opens a closed tile after a drag has rested on it. The look is tested again on timeout because
  // the tile may have been expanded meanwhile, and toggling would then close it.
  hoverTimer_.setSingleShot(true);
  connect(&hoverTimer_, &QTimer::timeout, this, [this] {
    // The timer dies with the tile, so a tile that is gone never opens.
    if (!look_.expanded && callbacks_.onToggle) callbacks_.onToggle();
  });
}

QString CollectionTreeTile::kindLabel() const { return capitalised(collectionItemKindName(look_.item.kind)); }

// Finds a visible button by the name makeActionButtons gave it: "Move" on folder f1 looks for
// "moveFolder.f1". Hidden buttons are skipped, so null means the action isn't on offer at present.
QToolButton* CollectionTreeTile::actionButton(const QString& label) const {
  const QString key = label.toLower() + kindLabel() + "." + QString::fromStdString(look_.item.id);
  for (QToolButton* button : buttons_)
    if (button->objectName() == key && !button->isHidden()) return button;
  return nullptr;
}

bool CollectionTreeTile::childrenShown() const { return !childBox_->isHidden(); }

// Brings the tile in line with a new look while keeping its widgets, so it can be called
// repeatedly. Callbacks are replaced each time; the button and name handlers read them when fired
// and so follow along.
void CollectionTreeTile::apply(const TreeTileLook& look, TreeTileCallbacks callbacks,
                               const std::vector<QWidget*>& children) {
  // Compared before look_ is overwritten. The empty test makes the first call build the buttons
  // even if the item equals the default one.
  const bool itemChanged = !(look.item.kind == look_.item.kind && look.item.id == look_.item.id) || buttons_.empty();
  look_ = look;
  callbacks_ = std::move(callbacks);
  const QString kind = kindLabel();
  const QString suffix = kind + "." + QString::fromStdString(look.item.id);
  card_->setObjectName(QStringLiteral("drop") + suffix);
  firstRow_->setObjectName(QStringLiteral("open") + suffix);
  handle_->setObjectName(QStringLiteral("drag") + suffix);
  handle_->setToolTip(QStringLiteral("Drag ") + QString::fromStdString(collectionItemKindName(look.item.kind)));

  auto* card = static_cast<TileCard*>(card_);
  card->selected = look.selected;
  card->surface = look.surface;
  card->primary = look.primary;
  card->outline = look.outlineVariant;
  card_->update();

  if (look.requestRow) {
    icon_->setText(look.method.toUpper());
    QFont font = icon_->font();
    font.setPixelSize(10);
    font.setWeight(QFont::ExtraBold);
    icon_->setFont(font);
    QPalette palette = icon_->palette();
    palette.setColor(QPalette::WindowText, look.primary);
    icon_->setPalette(palette);
  } else {
    const char* icon = look.item.kind == CollectionItemKind::collection ? kIconBookmark : kIconFolder;
    icon_->setPixmap(setIconPixmap(icon, icon_->palette().color(QPalette::WindowText), QSize(16, 16)));
  }

  name_->setKeySuffix(suffix);
  name_->setName(look.name);
  name_->setMaxLines(look.requestRow ? 1 : 2);
  name_->setTextColour(look.onSurface);
  name_->setCommitDelay(look.renameCommitMs);
  name_->onRename = [this](const QString& text) {
    if (callbacks_.onRename) callbacks_.onRename(text);
  };
  auto* first = static_cast<QHBoxLayout*>(firstRow_->layout());
  first->setStretchFactor(name_, look.requestRow ? 2 : 1);
  url_->setVisible(look.requestRow);
  if (look.requestRow) {
    url_->setObjectName(QStringLiteral("copyRequestUrl.") + QString::fromStdString(look.item.id));
    url_->setUrl(look.url);
    url_->setColour(look.onSurfaceVariant);
    url_->copied = [this] {
      if (callbacks_.onUrlCopied) callbacks_.onUrlCopied();
    };
  }

  // Buttons are rebuilt only for another kind or id, but their visibility is worked out each time,
  // since expansion can change on the same item. The order matters: showActionButtons needs names
  // ending in the current suffix.
  if (itemChanged) makeActionButtons(suffix);
  showActionButtons(suffix);

  // Nested tiles are indented by 16 pixels; a request's details are not.
  childBox_->setContentsMargins(look.requestRow ? 0 : 16, 0, 0, 0);
  // A collapsed tile hands the layout an empty list even if children were passed.
  childLayout_->setControls(look.expanded ? children : std::vector<QWidget*>{});
  childBox_->setVisible(look.expanded && !children.empty());
  if (look.expanded) hoverTimer_.stop();
}

// The action buttons: Move, Export, Delete, [New folder, [New request]], Expand or Collapse.
void CollectionTreeTile::makeActionButtons(const QString& suffix) {
  const QString kind = kindLabel();
  // deleteLater is used because a rebuild can be reached from within the click handler of one of
  // these buttons, where deleting it at once would destroy the sender.
  for (QToolButton* button : buttons_) button->deleteLater();
  buttons_.clear();
  struct TileButton {
    const char* label;
    const char* icon;
  };
  const TileButton setups[] = {{"Move", kIconMove},           {"Export", kIconFileUpload}, {"Delete", kIconTrash},
                               {"Add", kIconNewFolder},       {"NewRequest", kIconNoteAdd},
                               {"Expand", kIconChevronRight}, {"Collapse", kIconExpandMore}};
  // Both Expand and Collapse are made, and showActionButtons hides the one that doesn't apply, so
  // toggling needs no rebuild.
  for (const TileButton& setup : setups) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFixedSize(kButtonBox, kButtonBox);
    button->setIconSize(QSize(kButtonIcon, kButtonIcon));
    button->setIcon(setIconFor(setup.icon, button));
    const QString label = QString::fromLatin1(setup.label);
    button->setObjectName(label.toLower() + suffix);
    const QString tip = label == "Add" ? QStringLiteral("New folder")
                        : label == "NewRequest" ? QStringLiteral("New request")
                                                : label + " " + kind;
    button->setToolTip(tip);
    connect(button, &QToolButton::clicked, this, [this, label] {
      const auto& c = callbacks_;
      if (label == "Move" && c.onMove) c.onMove();
      else if (label == "Export" && c.onExport) c.onExport();
      else if (label == "Delete" && c.onDelete) c.onDelete();
      else if (label == "Add" && c.onNewFolder) c.onNewFolder();
      else if (label == "NewRequest" && c.onNewRequest) c.onNewRequest();
      else if ((label == "Expand" || label == "Collapse") && c.onToggle) c.onToggle();
    });
    buttonRow_->addWidget(button);
    buttons_.push_back(button);
  }
}

void CollectionTreeTile::showActionButtons(const QString& suffix) {
  for (QToolButton* button : buttons_) {
    // Recovers the label by cutting the suffix off the object name: "expandFolder.f1" less the 9
    // characters of "Folder.f1" leaves "expand". Labels are in lower case here, hence
    // "newrequest".
    const QString label = button->objectName().left(button->objectName().size() - suffix.size());
    bool shown = true;
    if (label == "add") shown = static_cast<bool>(callbacks_.onNewFolder);
    else if (label == "newrequest") shown = callbacks_.onNewFolder && callbacks_.onNewRequest;
    else if (label == "expand") shown = !look_.expanded;
    else if (label == "collapse") shown = look_.expanded;
    button->setVisible(shown);
  }
}

// Decides whether this tile takes the drag and records the answer in hovered_. The hover timer is
// stopped first, then restarted for an accepted drag over a closed collection or folder; request
// rows never open this way.
bool CollectionTreeTile::dragArrived(const QMimeData* data) {
  hoverTimer_.stop();
  const std::optional<TreeItemRef> item = draggedTreeItem(data);
  const bool accepted = item && callbacks_.canAccept && callbacks_.canAccept(*item);
  if (accepted != hovered_) {
    hovered_ = accepted;
    card_->update();
  }
  if (accepted && !look_.expanded && !look_.requestRow) {
    hoverTimer_.setInterval(look_.hoverExpandMs);
    hoverTimer_.start();
  }
  return accepted;
}

void CollectionTreeTile::dragLeft() {
  hoverTimer_.stop();
  if (hovered_) {
    hovered_ = false;
    card_->update();
  }
}

// Clears the hover state before anything else, so a refused drop leaves no highlight. Acceptance
// is asked again because the store may have changed since the drag entered. After onDrop no member
// is touched, as the move may rebuild the tree.
bool CollectionTreeTile::dropped(const QMimeData* data) {
  hoverTimer_.stop();
  if (hovered_) {
    hovered_ = false;
    card_->update();
  }
  const std::optional<TreeItemRef> item = draggedTreeItem(data);
  if (!item || !callbacks_.canAccept || !callbacks_.canAccept(*item)) return false;
  if (callbacks_.onDrop) callbacks_.onDrop(*item);
  return true;
}

// Scrolls the nearest enclosing scroll area by one step per drag move. The position goes from card
// to global to viewport coordinates, as the card may be nested several tiles deep. Without such an
// area, or with an empty viewport, nothing happens.
void CollectionTreeTile::autoScroll(const QPoint& cardPos) {
  QWidget* widget = parentWidget();
  QAbstractScrollArea* area = nullptr;
  for (; widget; widget = widget->parentWidget())
    if ((area = qobject_cast<QAbstractScrollArea*>(widget))) break;
  if (!area || area->viewport()->height() <= 0) return;
  const QPoint inArea = area->viewport()->mapFromGlobal(card_->mapToGlobal(cardPos));
  const int step = treeAutoScrollStep(inArea.y(), area->viewport()->height());
  if (step == 0) return;
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
}

// Draws the floating label, fades the handle and runs the drag. `exec` returns when the drag ends,
// and events are handled meanwhile, so nothing after it may use a member without a check.
void CollectionTreeTile::startDrag() {
  auto* drag = new QDrag(handle_);
  drag->setMimeData(treeItemMimeData(look_.item));
  QPixmap feedback(kFeedbackWidth, 36);
  feedback.fill(Qt::transparent);
  {
    QPainter painter(&feedback);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(look_.outlineVariant);
    painter.setBrush(look_.surface.isValid() ? look_.surface : QColor(Qt::white));
    painter.drawRoundedRect(QRectF(0.5, 0.5, kFeedbackWidth - 1, 35), 6, 6);
    painter.setPen(look_.onSurface);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QString label = (look_.requestRow ? look_.method.toUpper() + "  " : QString()) + look_.name;
    // The text has 10 pixels free on both sides, which leaves 210 of the 230 for the label before
    // it is elided.
    painter.drawText(QRect(10, 0, kFeedbackWidth - 20, 36), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(label, Qt::ElideRight, kFeedbackWidth - 20));
  }
  drag->setPixmap(feedback);
  drag->setHotSpot(pressAt_);
  auto* faded = new QGraphicsOpacityEffect(handle_);
  faded->setOpacity(0.3);
  handle_->setGraphicsEffect(faded);
  // Declared before exec so it turns null if the handle is destroyed during the drag. Setting a
  // null effect also deletes the fading one, which the widget owns.
  QPointer<QWidget> handle(handle_);
  drag->exec(Qt::MoveAction);
  if (handle) handle->setGraphicsEffect(nullptr);  // the tile may have gone during the drag
}

bool CollectionTreeTile::eventFilter(QObject* watched, QEvent* event) {
  if (watched == handle_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A press with another button is consumed too, but doesn't arm the drag.
      handlePressed_ = mouse->button() == Qt::LeftButton;
      pressAt_ = mouse->position().toPoint();
      return true;
    }
    if (event->type() == QEvent::MouseMove && handlePressed_) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Small movements don't start a drag: with a start distance of 10, a move of 3 across and 4
      // down counts as 7 and is too short.
      if ((mouse->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before startDrag because the tile may be gone when that returns.
        handlePressed_ = false;
        startDrag();
      }
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      handlePressed_ = false;
      return true;
    }
    return false;
  }
  if (watched == card_ && event->type() == QEvent::DragMove) {
    // Returning false lets the event go on to TileCard::dragMoveEvent, which still has to accept
    // or ignore it.
    autoScroll(static_cast<QDragMoveEvent*>(event)->position().toPoint());
    return false;
  }
  if ((watched == firstRow_ || watched == actionsRow_) && event->type() == QEvent::MouseButtonPress) {
    // Consuming the left press keeps it from passing up to the parent widgets; other buttons go on
    // as usual.
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  }
  if ((watched == firstRow_ || watched == actionsRow_) && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    // A request opens from either row, since it has onOpen. Collections and folders toggle from
    // the first row alone, and a click on the free space of their action row is consumed without
    // effect.
    if (callbacks_.onOpen) callbacks_.onOpen();
    else if (watched == firstRow_ && callbacks_.onToggle) callbacks_.onToggle();
    return true;
  }
  return false;
}

}  // namespace korvane
