#pragma once
// One row of the collection tree: a bordered card with the item's icon, its name (renamed in place)
// and an optional trailing control, over a row of the drag handle and the action buttons; below the
// card, when expanded, the item's children. The card takes dropped tree items when its owner accepts
// them and opens a collapsed tile after a dragged item has hovered over it for a while. The tile
// knows nothing of the store: every decision and effect is a callback given by the tree.

#include "workspace/collection_tree_ops.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMimeData;
class QToolButton;
class QHBoxLayout;

namespace korvane {

class ColumnStackLayout;
class InlineNameEditor;
class RequestUrlLine;

inline constexpr char kTreeItemMimeType[] = "application/x-korvane-tree-item";
inline constexpr int kTreeAutoScrollEdge = 40;
inline constexpr int kTreeAutoScrollStep = 14;

// The drag payload of a tree item. Within this process the dragged record travels with it.
QMimeData* treeItemMimeData(const TreeItemRef& item);
std::optional<TreeItemRef> draggedTreeItem(const QMimeData* data);

// The scroll step for a pointer `y` pixels below the top of a scrolling area `height` pixels tall:
// -14 near the top, +14 near the bottom, else 0.
int treeAutoScrollStep(double y, double height);

struct TreeTileCallbacks {
  std::function<void()> onToggle, onMove, onExport, onDelete;
  std::function<void()> onOpen;       // none: a click toggles the first row and does nothing elsewhere
  std::function<void()> onNewFolder;  // none hides New folder and New request
  std::function<void()> onNewRequest;
  std::function<void(const QString&)> onRename;
  std::function<bool(const TreeItemRef&)> canAccept;
  std::function<void(const TreeItemRef&)> onDrop;
  std::function<void()> onUrlCopied;  // request rows
};

struct TreeTileLook {
  TreeItemRef item;
  QString name;
  bool expanded = false;
  bool selected = false;
  bool requestRow = false;
  QString method;  // request rows: shown in place of an icon, upper-cased
  QString url;     // request rows: the trailing URL line
  QColor surface, primary, onSurface, onSurfaceVariant, outlineVariant;
  int hoverExpandMs = 650;
  int renameCommitMs = 450;
};

class CollectionTreeTile : public QWidget {
  Q_OBJECT
 public:
  CollectionTreeTile();
  void apply(const TreeTileLook& look, TreeTileCallbacks callbacks, const std::vector<QWidget*>& children);

  // "Collection", "Folder", "Request".
  QString kindLabel() const;
  QWidget* card() const { return card_; }
  QWidget* dragHandle() const { return handle_; }
  InlineNameEditor* nameEditor() const { return name_; }
  RequestUrlLine* urlLine() const { return url_; }
  QToolButton* actionButton(const QString& label) const;
  bool hovered() const { return hovered_; }
  bool selected() const { return look_.selected; }
  bool expanded() const { return look_.expanded; }
  const QString& name() const { return look_.name; }
  bool hoverExpandPending() const { return hoverTimer_.isActive(); }
  bool childrenShown() const;
  const TreeItemRef& item() const { return look_.item; }

  // The drop target's steps (the card's drag events call them).
  bool dragArrived(const QMimeData* data);
  void dragLeft();
  bool dropped(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void makeActionButtons(const QString& suffix);
  void showActionButtons(const QString& suffix);
  void startDrag();
  void autoScroll(const QPoint& cardPos);

  TreeTileLook look_;
  TreeTileCallbacks callbacks_;
  QWidget* card_;
  QWidget* firstRow_;
  QWidget* actionsRow_;
  QLabel* icon_;
  InlineNameEditor* name_;
  RequestUrlLine* url_;
  QWidget* handle_;
  std::vector<QToolButton*> buttons_;
  QHBoxLayout* buttonRow_;
  QWidget* childBox_;
  ColumnStackLayout* childLayout_;
  QTimer hoverTimer_;
  QPoint pressAt_;
  bool handlePressed_ = false;
  bool hovered_ = false;
};

}  // namespace korvane
