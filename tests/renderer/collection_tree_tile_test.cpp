// One tile on its own: the scroll while an item is dragged near the edge of the scrolling area, and
// the hover timer of a tile that goes away.
#include "renderer/collection_tree_tile.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

TreeTileLook folderLook() {
  TreeTileLook look;
  look.item = TreeItemRef{CollectionItemKind::folder, "f1", nullptr};
  look.name = "Users";
  look.hoverExpandMs = 20;
  return look;
}

TEST(TreeTile, DraggingNearTheTopOfTheScrollingAreaScrollsUpStepByStep) {
  QScrollArea area;
  area.resize(300, 200);
  auto* content = new QWidget;
  content->setFixedSize(280, 1000);
  auto* tile = new CollectionTreeTile;
  tile->setParent(content);
  area.setWidget(content);
  area.show();
  TreeTileCallbacks callbacks;
  callbacks.canAccept = [](const TreeItemRef&) { return true; };
  tile->apply(folderLook(), callbacks, {});
  tile->setGeometry(0, 300, 280, 80);
  QApplication::processEvents();
  QScrollBar* bar = area.verticalScrollBar();
  bar->setValue(290);

  std::unique_ptr<QMimeData> data(treeItemMimeData(TreeItemRef{CollectionItemKind::request, "r1", nullptr}));
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tile->card(), &enter);
  // The pointer 30 px below the top of the viewport, wherever the card now is.
  auto moveAtTop = [&] {
    const QPoint inCard = tile->card()->mapFrom(area.viewport(), QPoint(50, 30));
    QDragMoveEvent move(inCard, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile->card(), &move);
  };
  moveAtTop();
  EXPECT_EQ(bar->value(), 276);
  moveAtTop();
  EXPECT_EQ(bar->value(), 262);
  // In the middle nothing moves.
  const QPoint middle = tile->card()->mapFrom(area.viewport(), QPoint(50, 100));
  QDragMoveEvent still(middle, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tile->card(), &still);
  EXPECT_EQ(bar->value(), 262);
}

TEST(TreeTile, AHoverTimerNeverOpensATileThatIsGone) {
  int toggles = 0;
  TreeTileCallbacks callbacks;
  callbacks.canAccept = [](const TreeItemRef&) { return true; };
  callbacks.onToggle = [&] { ++toggles; };
  std::unique_ptr<QMimeData> data(treeItemMimeData(TreeItemRef{CollectionItemKind::request, "r1", nullptr}));

  auto tile = std::make_unique<CollectionTreeTile>();
  tile->apply(folderLook(), callbacks, {});
  ASSERT_TRUE(tile->dragArrived(data.get()));
  ASSERT_TRUE(tile->hoverExpandPending());
  tile.reset();
  QTest::qWait(60);
  EXPECT_EQ(toggles, 0);

  // A tile that stays opens once.
  CollectionTreeTile kept;
  kept.apply(folderLook(), callbacks, {});
  ASSERT_TRUE(kept.dragArrived(data.get()));
  QTRY_COMPARE_WITH_TIMEOUT(toggles, 1, 5000);
}

}  // namespace
}  // namespace korvane
