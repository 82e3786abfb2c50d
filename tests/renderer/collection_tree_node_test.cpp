// The collection tree as drawn for a `requestList` node: accordion, header buttons, search, tiles,
// drag and drop, rename in place and the request rows' URL line.
#include "renderer/collection_tree_node.h"

#include "accordion_fixture.h"
#include "renderer/collection_tree_events.h"
#include "renderer/collection_tree_model.h"
#include "renderer/collection_tree_name_editor.h"
#include "renderer/collection_tree_tile.h"
#include "plugins/app_definition.h"
#include "renderer/request_row_url.h"
#include "support/temp_support_dir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvane {
namespace {

// Records what the tree asks of the layers above it.
class RecordingTreeEvents : public CollectionTreeEvents {
 public:
  std::vector<std::string> calls;
  std::vector<TreeItemRef> items;
  std::vector<Json> actions;
  void newCollectionRequested(StudioViewState&) override { calls.push_back("newCollection"); }
  void newFolderRequested(StudioViewState&, std::string collectionId, std::optional<TreeItemRef> parent) override {
    calls.push_back("newFolder " + collectionId + " " + (parent ? parent->id : "-"));
  }
  void deleteRequested(StudioViewState&, TreeItemRef item, std::string shownName) override {
    calls.push_back("delete " + shownName);
    items.push_back(item);
  }
  void moveRequested(StudioViewState&, TreeItemRef item) override {
    calls.push_back("move " + item.id);
    items.push_back(item);
  }
  void nodeActionRequested(StudioViewState&, Json action) override { actions.push_back(action); }
  void requestOpened(StudioViewState&, RequestPtr request) override { calls.push_back("open " + request->name); }
  void activeRequestRenamed(StudioViewState&, std::string name) override { calls.push_back("renamed " + name); }
};

// "dup" is the id of two root requests of Shop (a clone keeps its id).
constexpr const char* kNodeTree = R"([
  {"id":"c1","name":"Shop","requests":[{"id":"dup","name":"Dup A","method":"get","url":"https://shop.test/a"},
                                      {"id":"r1","name":"List","method":"GET","url":""},
                                      {"id":"dup","name":"Dup B","method":"POST","url":"https://shop.test/b"}],
   "folders":[{"id":"f1","name":"Users","requests":[{"id":"r3","name":"Me"}]}]},
  {"id":"c2","name":"Weather","requests":[{"id":"r5","name":"Forecast"}]}
])";

class TreeNode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Json& c : Json::parse(kNodeTree)) f.store.collections.push_back(collectionFromJson(c));
    f.store.pluginData["collectionExpansionState"] = Json{{"c1", true}};
    auto& tree = collectionTreeStateOf(f.view->state());
    tree.events = events;
    tree.hoverExpandMs = 30;
    tree.renameCommitMs = 30;
  }

  void render(Json children = Json::array()) {
    f.render(Json{{"type", "column"},
                  {"id", "root"},
                  {"children", Json::array({Json{{"type", "requestList"}, {"id", "requestList"},
                                                  {"children", std::move(children)}}})}});
  }
  void open() {
    QWidget* header = f.view->findChild<QWidget*>("collectionsAccordion.header");
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton);
    f.advance(300);
    f.settle();
  }
  // The tiles on screen, top to bottom.
  std::vector<CollectionTreeTile*> tiles() const {
    std::vector<CollectionTreeTile*> out;
    for (CollectionTreeTile* tile : f.view->findChildren<CollectionTreeTile*>())
      if (tile->isVisibleTo(f.window.get())) out.push_back(tile);
    std::sort(out.begin(), out.end(), [&](QWidget* a, QWidget* b) {
      return a->mapTo(f.window.get(), QPoint()).y() < b->mapTo(f.window.get(), QPoint()).y();
    });
    return out;
  }
  std::vector<std::string> tileNames() const {
    std::vector<std::string> out;
    for (CollectionTreeTile* tile : tiles()) out.push_back(tile->name().toStdString());
    return out;
  }
  CollectionTreeTile* tileNamed(const QString& name) const {
    for (CollectionTreeTile* tile : tiles())
      if (tile->name() == name) return tile;
    return nullptr;
  }

  test::TempSupportDir dir;
  test::AccordionFixture f{StudioViewRole::main, QSize(700, 1400)};
  std::shared_ptr<RecordingTreeEvents> events = std::make_shared<RecordingTreeEvents>();
};

TEST_F(TreeNode, DrawsTheCollapsedAccordionThenTheTreeWithRepeatedIdsApart) {
  render();
  for (QLabel* label : f.view->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().startsWith("Unknown node type")) << label->text().toStdString();
  EXPECT_TRUE(tiles().empty());  // the section starts collapsed
  ASSERT_NE(f.record("collectionsAccordion"), nullptr);

  open();
  // Shop is open (stored), its folder is not; Weather is closed.
  EXPECT_EQ(tileNames(), (std::vector<std::string>{"Shop", "Users", "Dup A", "List", "Dup B", "Weather"}));
  ASSERT_NE(f.record("collection.c1"), nullptr);
  EXPECT_EQ((*f.record("collection.c1"))["type"], "collectionTile");
  EXPECT_NE(f.view->findChild<QLineEdit*>("collectionSearchInput"), nullptr);

  // The active request is the second "dup" record: only its row is selected.
  f.store.activeRequest = f.store.collections[0]->requests[2];
  f.store.notify();
  f.settle();
  EXPECT_FALSE(tileNamed("Dup A")->selected());
  EXPECT_TRUE(tileNamed("Dup B")->selected());

  // Each row acts on its own record: delete and move name the second record.
  CollectionTreeTile* dupB = tileNamed("Dup B");
  QTest::mouseClick(dupB->actionButton("Delete"), Qt::LeftButton);
  QTest::mouseClick(dupB->actionButton("Move"), Qt::LeftButton);
  ASSERT_EQ(events->items.size(), 2u);
  for (const TreeItemRef& item : events->items) EXPECT_EQ(item.record.get(), f.store.collections[0]->requests[2].get());
  EXPECT_EQ(events->calls[0], "delete Dup B");

  // Opening a row hands over its record.
  QWidget* openArea = tileNamed("Dup A")->card()->findChild<QWidget*>("openRequest.dup");
  ASSERT_NE(openArea, nullptr);
  QTest::mouseClick(openArea, Qt::LeftButton, {}, QPoint(2, openArea->height() / 2));
  EXPECT_EQ(events->calls.back(), "open Dup A");
}

TEST_F(TreeNode, HeaderButtonsExtraControlsAndTileActions) {
  render(Json::array({Json{{"type", "button"}, {"id", "newCollectionButton"}, {"text", "New Collection"}},
                      Json{{"type", "button"}, {"id", "exportCollectionButton"}, {"command", "collection.exportById"}},
                      Json{{"type", "text"}, {"id", "treeHint"}, {"value", "Drag to move"}},
                      Json{{"type", "button"}, {"id", "importCollectionButton"},
                           {"action", Json{{"command", "collection.import"}, {"payload", Json{{"x", 1}}}}}},
                      Json{{"type", "button"}, {"id", "exportCollectionButton"}, {"command", "other.export"},
                           {"payload", Json{{"y", 2}}}}}));
  std::vector<QToolButton*> exports, imports;
  for (QToolButton* b : f.view->findChildren<QToolButton*>()) {
    if (b->objectName() == "exportCollectionButton") exports.push_back(b);
    if (b->objectName() == "importCollectionButton") imports.push_back(b);
  }
  ASSERT_EQ(exports.size(), 2u);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0]->toolTip(), kImportCollectionTooltip);
  EXPECT_EQ(exports[0]->toolTip(), kExportCollectionTooltip);
  QTest::mouseClick(imports[0], Qt::LeftButton);
  for (QToolButton* b : exports) QTest::mouseClick(b, Qt::LeftButton);
  ASSERT_EQ(events->actions.size(), 3u);
  EXPECT_EQ(events->actions[0].dump(), R"({"command":"collection.import","payload":{"x":1}})");
  std::vector<std::string> exported{events->actions[1].dump(), events->actions[2].dump()};
  std::sort(exported.begin(), exported.end());
  EXPECT_EQ(exported[0], R"({"command":"collection.exportById"})");
  EXPECT_EQ(exported[1], R"({"command":"other.export","payload":{"y":2}})");

  // A later definition with one Export button leaves one in the header.
  render(Json::array({Json{{"type", "button"}, {"id", "exportCollectionButton"}, {"command", "collection.exportById"}}}));
  int shownExports = 0;
  for (QToolButton* b : f.view->findChildren<QToolButton*>())
    if (b->objectName() == "exportCollectionButton" && b->isVisibleTo(f.window.get())) ++shownExports;
  EXPECT_EQ(shownExports, 1);
  render(Json::array({Json{{"type", "text"}, {"id", "treeHint"}, {"value", "Drag to move"}}}));

  // The built-in New collection button is the only one of its id.
  std::vector<QToolButton*> newButtons;
  for (QToolButton* b : f.view->findChildren<QToolButton*>())
    if (b->objectName() == "newCollectionButton") newButtons.push_back(b);
  ASSERT_EQ(newButtons.size(), 1u);
  EXPECT_EQ(newButtons[0]->toolTip(), kNewCollectionTooltip);
  QTest::mouseClick(newButtons[0], Qt::LeftButton);
  EXPECT_EQ(events->calls.back(), "newCollection");

  open();
  ASSERT_NE(f.control("treeHint"), nullptr);
  EXPECT_TRUE(f.control("treeHint")->isVisibleTo(f.window.get()));

  // A folder tile's buttons and tooltips; no New request on a folder.
  CollectionTreeTile* users = tileNamed("Users");
  ASSERT_NE(users, nullptr);
  struct Tip {
    const char* label;
    const char* tooltip;
  } tips[] = {{"Move", "Move Folder"}, {"Export", "Export Folder"}, {"Delete", "Delete Folder"},
              {"Add", "New folder"},   {"Expand", "Expand Folder"}};
  for (const Tip& t : tips) {
    QToolButton* button = users->actionButton(t.label);
    ASSERT_NE(button, nullptr) << t.label;
    EXPECT_EQ(button->toolTip(), t.tooltip);
  }
  EXPECT_EQ(users->actionButton("NewRequest"), nullptr);
  EXPECT_EQ(users->dragHandle()->toolTip(), "Drag folder");
  EXPECT_EQ(users->actionButton("Move")->objectName(), "moveFolder.f1");
  QTest::mouseClick(users->actionButton("Export"), Qt::LeftButton);
  EXPECT_EQ(events->actions.back().dump(), R"({"command":"collection.exportItemById","payload":{"kind":"folder","itemId":"f1"}})");
  QTest::mouseClick(users->actionButton("Add"), Qt::LeftButton);
  EXPECT_EQ(events->calls.back(), "newFolder c1 f1");

  // Expanding the folder stores it and shows its request.
  QTest::mouseClick(users->actionButton("Expand"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.store.pluginData["folderExpansionState"], (Json{{"f1", true}}));
  EXPECT_NE(tileNamed("Me"), nullptr);

  // New request in a collection: a default request at its end, active.
  QTest::mouseClick(tileNamed("Weather")->actionButton("NewRequest"), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.store.collections[1]->requests.back()->name, "New Request 1");
  EXPECT_EQ(f.store.activeRequest, f.store.collections[1]->requests.back());
  EXPECT_TRUE(isTreeItemExpanded(f.view->state(), CollectionItemKind::collection, "c2"));
}

TEST_F(TreeNode, SearchFiltersAsTheUserTypesAndKeepsTheField) {
  render();
  open();
  QLineEdit* search = f.view->findChild<QLineEdit*>("collectionSearchInput");
  ASSERT_NE(search, nullptr);
  search->setFocus();
  QTest::keyClicks(search, "post");
  f.settle();
  EXPECT_EQ(f.view->findChild<QLineEdit*>("collectionSearchInput"), search);
  EXPECT_TRUE(search->hasFocus());
  EXPECT_EQ(tileNames(), (std::vector<std::string>{"Shop", "Dup B"}));
  QTest::keyClicks(search, "zzz");
  f.settle();
  EXPECT_TRUE(tileNames().empty());
  QLabel* none = f.view->findChild<QLabel*>("collectionSearchNoMatch");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->isVisibleTo(f.window.get()));
  EXPECT_EQ(none->text(), kNoMatchingCollectionsText);

  QToolButton* clear = f.view->findChild<QToolButton*>("collectionSearchClear");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->toolTip(), kClearCollectionSearchTooltip);
  QTest::mouseClick(clear, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(search->text(), "");
  EXPECT_FALSE(none->isVisibleTo(f.window.get()));
  EXPECT_EQ(tileNames().size(), 6u);
}

TEST_F(TreeNode, DragAndDropMovesTheDraggedRecordAndHoverOpensCollapsedTiles) {
  render();
  open();
  RequestPtr dupB = f.store.collections[0]->requests[2];
  std::unique_ptr<QMimeData> dragged(treeItemMimeData(treeItemOf(dupB)));

  // Over the collapsed folder: accepted, opened after the hover delay.
  CollectionTreeTile* users = tileNamed("Users");
  ASSERT_TRUE(users->dragArrived(dragged.get()));
  EXPECT_TRUE(users->hovered());
  EXPECT_TRUE(users->hoverExpandPending());
  QTRY_VERIFY_WITH_TIMEOUT(isTreeItemExpanded(f.view->state(), CollectionItemKind::folder, "f1"), 5000);

  // Leaving in time opens nothing; a request row never starts the timer.
  CollectionTreeTile* weather = tileNamed("Weather");
  ASSERT_TRUE(weather->dragArrived(dragged.get()));
  EXPECT_TRUE(weather->hoverExpandPending());
  weather->dragLeft();
  EXPECT_FALSE(weather->hoverExpandPending());
  EXPECT_FALSE(weather->hovered());
  CollectionTreeTile* list = tileNamed("List");
  ASSERT_TRUE(list->dragArrived(dragged.get()));
  EXPECT_FALSE(list->hoverExpandPending());

  // A folder over a request row is refused and never highlighted; its drop does nothing.
  std::unique_ptr<QMimeData> folder(treeItemMimeData(treeItemOf(f.store.collections[0]->folders[0])));
  EXPECT_FALSE(list->dragArrived(folder.get()));
  EXPECT_FALSE(list->hovered());
  EXPECT_FALSE(list->dropped(folder.get()));

  // The second "dup" dropped on the row of List goes right before it; the first stays first.
  f.settle();
  std::unique_ptr<QMimeData> again(treeItemMimeData(treeItemOf(dupB)));
  ASSERT_TRUE(tileNamed("List")->dropped(again.get()));
  f.settle();
  const auto& root = f.store.collections[0]->requests;
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0]->name, "Dup A");
  EXPECT_EQ(root[1]->name, "Dup B");
  EXPECT_EQ(root[2]->name, "List");

  // An open tile starts no timer; a collection dropped on a collection goes in front of it.
  std::unique_ptr<QMimeData> weatherItem(treeItemMimeData(treeItemOf(f.store.collections[1])));
  CollectionTreeTile* shop = tileNamed("Shop");
  ASSERT_TRUE(shop->dragArrived(weatherItem.get()));
  EXPECT_FALSE(shop->hoverExpandPending());
  ASSERT_TRUE(shop->dropped(weatherItem.get()));
  EXPECT_EQ(f.store.collections[0]->name, "Weather");
  EXPECT_FALSE(shop->hovered());

  // A payload from elsewhere (no record) names the first item of its id.
  QMimeData foreign;
  foreign.setData(kTreeItemMimeType, R"({"kind":"request","id":"dup","token":"0"})");
  const std::optional<TreeItemRef> named = draggedTreeItem(&foreign);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->record, nullptr);
  EXPECT_EQ(named->id, "dup");
}

TEST_F(TreeNode, RenameInPlaceCommitsAfterThePauseAndEscapeUndoesIt) {
  render();
  open();
  RequestPtr dupB = f.store.collections[0]->requests[2];
  f.store.activeRequest = cloneRequest(*dupB);  // the active request is a copy of the second record
  InlineNameEditor* editor = tileNamed("Dup B")->nameEditor();
  EXPECT_EQ(editor->nameLabel()->objectName(), "renameRequest.dup");
  QTest::mouseClick(editor->nameLabel(), Qt::LeftButton);
  ASSERT_TRUE(editor->editing());
  EXPECT_EQ(editor->field()->objectName(), "nameEditorRequest.dup");
  QTest::keyClicks(editor->field(), " 2");
  QTRY_COMPARE_WITH_TIMEOUT(dupB->name, std::string("Dup B 2"), 5000);
  EXPECT_EQ(f.store.collections[0]->requests[0]->name, "Dup A");
  EXPECT_EQ(f.store.activeRequest->name, "Dup B 2");
  EXPECT_EQ(events->calls.back(), "renamed Dup B 2");
  // Escape undoes the committed name.
  QTest::keyClick(editor->field(), Qt::Key_Escape);
  EXPECT_FALSE(editor->editing());
  EXPECT_EQ(dupB->name, "Dup B");

  // Enter commits at once; a blank name keeps the old one.
  f.settle();
  editor = tileNamed("Dup B")->nameEditor();
  QTest::mouseClick(editor->nameLabel(), Qt::LeftButton);
  editor->field()->clear();
  QTest::keyClicks(editor->field(), "Orders");
  QTest::keyClick(editor->field(), Qt::Key_Return);
  EXPECT_EQ(dupB->name, "Orders");
  f.settle();
  editor = tileNamed("Orders")->nameEditor();
  QTest::mouseClick(editor->nameLabel(), Qt::LeftButton);
  editor->field()->clear();
  QTest::keyClicks(editor->field(), "   ");
  QTest::keyClick(editor->field(), Qt::Key_Return);
  EXPECT_EQ(dupB->name, "Orders");
  EXPECT_FALSE(editor->editing());

  // While the second "dup" is being renamed, the first one goes: the editor stays with its record.
  editor = tileNamed("Orders")->nameEditor();
  QTest::mouseClick(editor->nameLabel(), Qt::LeftButton);
  ASSERT_TRUE(editor->editing());
  auto& root = f.store.collections[0]->requests;
  root.erase(root.begin());
  f.store.notify();
  f.settle();
  ASSERT_NE(tileNamed("Orders"), nullptr);
  EXPECT_EQ(tileNamed("Orders")->nameEditor(), editor);
  EXPECT_TRUE(editor->editing());
  QTest::keyClicks(editor->field(), "!");
  QTest::keyClick(editor->field(), Qt::Key_Return);
  EXPECT_EQ(dupB->name, "Orders!");
}

TEST_F(TreeNode, RequestRowsShowTheMethodAndCopyTheirUrl) {
  render();
  open();
  CollectionTreeTile* dupA = tileNamed("Dup A");
  ASSERT_NE(dupA->urlLine(), nullptr);
  EXPECT_EQ(dupA->urlLine()->objectName(), "copyRequestUrl.dup");
  EXPECT_EQ(dupA->urlLine()->toolTip(), "https://shop.test/a");
  EXPECT_EQ(dupA->card()->findChild<QLabel*>("treeItemIcon")->text(), "GET");  // the stored "get", upper-cased

  QSignalSpy notices(&f.view->state(), &StudioViewState::noticeShown);
  QTest::mouseClick(dupA->urlLine(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://shop.test/a");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), kUrlCopiedNotice);
  EXPECT_TRUE(events->calls.empty());  // copying does not open the request
  // The notice stands for one second, not the four of other notices.
  QLabel* notice = f.view->findChild<QLabel*>("studioNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 2500);

  // Without a URL: "No URL yet", and a click copies nothing.
  CollectionTreeTile* list = tileNamed("List");
  EXPECT_EQ(list->urlLine()->toolTip(), kNoUrlText);
  QTest::mouseClick(list->urlLine(), Qt::LeftButton);
  EXPECT_EQ(notices.size(), 1);
}

// The default app definition puts a requestList in the left sidebar: it is drawn as the tree.
TEST_F(TreeNode, TheDefaultDefinitionDrawsTheTreeInTheSidebar) {
  f.render(defaultAppDefinition()["layout"]);
  for (QLabel* label : f.view->findChildren<QLabel*>())
    EXPECT_NE(label->text(), "Unknown node type: requestList");
  EXPECT_NE(f.view->findChild<QWidget*>("collectionsAccordion.header"), nullptr);
  // Its "newCollectionButton" child is the built-in button, not a second one.
  int newButtons = 0;
  for (QWidget* w : f.view->findChildren<QWidget*>())
    if (w->objectName() == "newCollectionButton" && w->isVisibleTo(f.window.get())) ++newButtons;
  EXPECT_EQ(newButtons, 1);
}

TEST_F(TreeNode, RuntimeOverridesAndHiddenTargetsReachTheTiles) {
  f.view->state().setRuntimeOverride("collection.c2", Json{{"name", "Forecasts"}, {"expanded", true}});
  f.view->state().setRuntimeTargetHidden("folder.f1", true);
  render();
  open();
  EXPECT_EQ(tileNames(), (std::vector<std::string>{"Shop", "Dup A", "List", "Dup B", "Forecasts", "Forecast"}));
  // A tap on the first row of a collection or folder toggles it.
  f.view->state().setRuntimeTargetHidden("folder.f1", false);
  f.settle();
  QWidget* row = tileNamed("Users")->card()->findChild<QWidget*>("openFolder.f1");
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, row->height() / 2));
  f.settle();
  EXPECT_TRUE(isTreeItemExpanded(f.view->state(), CollectionItemKind::folder, "f1"));
  EXPECT_NE(tileNamed("Me"), nullptr);
}

TEST(RequestUrlFit, KeepsTheEndOfTheUrlInWholeCharacters) {
  // Each UTF-16 unit is 10 px wide.
  const TextWidth measure = [](const QString& text) { return 10.0 * static_cast<double>(text.size()); };
  struct Case {
    const char* name;
    QString url;
    std::optional<double> width;
    QString expected;
  } cases[] = {
      {"fits whole", "abcdef", 62, "abcdef"},
      {"the tail that fits after the ellipsis", "https://x.test/path", 62, "\u2026/path"},
      {"unbounded is never cut", "https://x.test/a/very/long/path", std::nullopt, "https://x.test/a/very/long/path"},
      {"a combined character is never split", "ab\u0065\u0301cd", 49, "\u2026cd"},
      {"it comes whole when it fits", "ab\u0065\u0301cd", 52, "\u2026\u0065\u0301cd"},
      {"an emoji is one character", "ab\U0001F600c", 42, "\u2026\U0001F600c"},
      {"no URL", "", 200, kNoUrlText},
      {"no URL, narrow", "", 52, "\u2026 yet"},
      {"not even one character", "abcdef", 5, "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(fitUrlTail(c.url, c.width, measure), c.expected) << c.name;
}

TEST(TreeAutoScroll, StepsNearTheEdgesOnly) {
  struct Case {
    double y, height;
    int step;
  } cases[] = {{30, 400, -14}, {0, 400, -14}, {40, 400, 0}, {200, 400, 0}, {360, 400, 0}, {361, 400, 14}};
  for (const Case& c : cases) EXPECT_EQ(treeAutoScrollStep(c.y, c.height), c.step) << c.y;
}

}  // namespace
}  // namespace korvane
