// The collection tree's dialogs, answered by pressing their buttons, and what their answers do.
#include "commands/collection_tree_dialogs.h"

#include "commands/collection_tree_actions.h"
#include "renderer/collection_tree_model.h"
#include "renderer/studio_fixture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Shop holds folder "users" (with "admin" below it) and a request id "dup" twice; Weather has a
// folder "users" of its own.
constexpr const char* kTree = R"([
  {"id":"c1","name":"Shop","requests":[{"id":"dup","name":"Dup A"},{"id":"dup","name":"Dup B"}],
   "folders":[{"id":"users","name":"Users","folders":[{"id":"admin","name":"Admin"}]},{"id":"orders","name":"Orders"}]},
  {"id":"c2","name":"Weather","folders":[{"id":"users","name":"Users"}]},
  {"id":"c3","name":"Empty"}
])";

// Each test starts from the three collections of kTree. The prompts under test return a task that
// stays pending while their dialog is open, so a test starts the task, finds the dialog by object
// name, answers it, and only then waits. Waiting before answering would leave nobody to close the
// dialog.
class TreeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Json& c : Json::parse(kTree)) f.store.collections.push_back(collectionFromJson(c));
  }
  // Hidden dialogs are skipped because one answered earlier in the same test may still be a child
  // of the view. Returns null when none is visible, so a test checks the result before pressing
  // buttons.
  QDialog* dialog(const char* name) const {
    for (QDialog* d : f.view->findChildren<QDialog*>(name))
      if (d->isVisible()) return d;
    return nullptr;
  }
  QPushButton* button(QDialog* d, const char* name) const { return d->findChild<QPushButton*>(name); }
  // Found by position, so this is Shop only while c1 stays first. Once a test has moved c1 to the
  // end, it returns the collection that took its place.
  CollectionRecord& shop() { return *f.store.collections[0]; }
  QPointer<StudioViewState> view() { return &f.view->state(); }

  // Declared before the studio so that it is constructed first and destroyed last; the directory
  // exists for the whole life of the fixture below.
  test::TempSupportDir dir;
  test::StudioFixture f;
};

// Flattens each destination to "key title / subtitle", so one vector comparison checks keys, texts
// and order together.
std::vector<std::string> rows(const std::vector<MoveDestination>& destinations) {
  std::vector<std::string> out;
  for (const MoveDestination& d : destinations)
    out.push_back(d.key() + " " + d.title.toStdString() + " / " + d.subtitle.toStdString());
  return out;
}

TEST_F(TreeDialogs, MoveDestinationsLeaveOutWhatCannotTakeTheItem) {
  // The folder "users" of Shop: not itself, not "admin" below it; every root and other folder.
  EXPECT_EQ(rows(moveDestinations(f.store, treeItemOf(shop().folders[0]))),
            (std::vector<std::string>{"moveDestination.c1.root Shop / Collection root",
                                      "moveDestination.c1.orders Orders / Shop",
                                      "moveDestination.c2.root Weather / Collection root",
                                      "moveDestination.c2.users Users / Weather",
                                      "moveDestination.c3.root Empty / Collection root"}));
  // A collection: every other one, then the end.
  const auto collections = moveDestinations(f.store, treeItemOf(f.store.collections[1]));
  EXPECT_EQ(rows(collections), (std::vector<std::string>{"moveDestination.c1.root Shop / Place before this collection",
                                                         "moveDestination.c3.root Empty / Place before this collection",
                                                         "moveDestination.end.root End of collections / Place after the last collection"}));
  // The end entry has no collection to stand before, which its answer expresses as a null
  // collectionId.
  EXPECT_EQ(collections.back().toJson().dump(), R"({"collectionId":null})");
  // A folder destination names its collection as well as its folder, because folder ids repeat:
  // both c1 and c2 have a "users".
  EXPECT_EQ(moveDestinations(f.store, treeItemOf(shop().requests[0]))[1].toJson().dump(),
            R"({"collectionId":"c1","folderId":"users"})");
}

// Both requests of Shop have the id "dup". The second one is deleted and "Dup A" must remain, so
// the deletion has to follow the record of the row and not the first match of its id.
TEST_F(TreeDialogs, DeleteAsksAndDeletesTheRecordOfTheRow) {
  EXPECT_EQ(deleteQuestion(CollectionItemKind::request, "Users"), "Delete \"Users\"?");
  EXPECT_EQ(deleteQuestion(CollectionItemKind::folder, "Users"), "Delete \"Users\" and its contents?");

  // Cancel, and a dialog closed any other way, delete nothing.
  for (const char* how : {"cancelButton", "dismiss"}) {
    auto task = confirmDeleteItem(view(), treeItemOf(shop().requests[1]), "Dup B");
    QDialog* d = dialog(kDeleteDialogName);
    ASSERT_NE(d, nullptr);
    // The loop value is also the object name of the button to press; "dismiss" has no button and
    // goes through reject(), which QDialog also uses for the Escape key. The task must finish
    // either way, or the wait below would not end.
    if (std::string(how) == "dismiss") d->reject();
    else QTest::mouseClick(button(d, how), Qt::LeftButton);
    test::waitForTask(std::move(task));
    EXPECT_EQ(shop().requests.size(), 2u) << how;
  }

  auto task = confirmDeleteItem(view(), treeItemOf(shop().requests[1]), "Dup B");
  QDialog* d = dialog(kDeleteDialogName);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Delete Request");
  EXPECT_EQ(d->findChild<QLabel*>("deleteQuestion")->text(), "Delete \"Dup B\"?");
  QTest::mouseClick(button(d, "confirmButton"), Qt::LeftButton);
  test::waitForTask(std::move(task));
  ASSERT_EQ(shop().requests.size(), 1u);
  EXPECT_EQ(shop().requests[0]->name, "Dup A");
}

// The button and the Return key follow the same rule: with three blanks typed, both leave the
// dialog open and the store at three collections. A name with text is trimmed, so "  Payments " is
// stored as "Payments".
TEST_F(TreeDialogs, NewCollectionTakesOnlyANameThatIsNotBlank) {
  auto task = promptNewCollection(view());
  QDialog* d = dialog(kNewCollectionDialogName);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), kNewCollectionTitle);
  auto* field = d->findChild<QLineEdit*>("collectionNameField");
  QTest::keyClicks(field, "   ");
  QTest::mouseClick(button(d, "confirmButton"), Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(f.store.collections.size(), 3u);
  // setText replaces the blanks typed above, where keyClicks would have added to them.
  field->setText("  Payments ");
  QTest::keyClick(field, Qt::Key_Return);
  test::waitForTask(std::move(task));
  ASSERT_EQ(f.store.collections.size(), 4u);
  EXPECT_EQ(f.store.collections.back()->name, "Payments");
  EXPECT_EQ(f.store.activeCollection, f.store.collections.back());
  // The new collection brings a default request, and the two become active together.
  EXPECT_EQ(f.store.activeRequest->name, "New Request 1");

  // Cancel creates nothing.
  auto cancelled = promptNewCollection(view());
  QTest::mouseClick(button(dialog(kNewCollectionDialogName), "cancelButton"), Qt::LeftButton);
  test::waitForTask(std::move(cancelled));
  EXPECT_EQ(f.store.collections.size(), 4u);
}

TEST_F(TreeDialogs, NewSubfolderGoesIntoTheFolderOfTheChosenCollectionAndOpensIt) {
  // Weather's own "users", although Shop has a folder of that id first.
  auto task = promptNewFolder(view(), "c2", TreeItemRef{CollectionItemKind::folder, "users"});
  QDialog* d = dialog(kFolderNameDialogName);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), kNewSubfolderTitle);
  auto* field = d->findChild<QLineEdit*>("folderNameField");
  QTest::mouseClick(button(d, "confirmButton"), Qt::LeftButton);  // nothing typed: stays open
  EXPECT_TRUE(d->isVisible());
  QTest::keyClicks(field, " Archive ");
  QTest::mouseClick(button(d, "confirmButton"), Qt::LeftButton);
  test::waitForTask(std::move(task));
  ASSERT_EQ(f.store.collections[1]->folders[0]->folders.size(), 1u);
  EXPECT_EQ(f.store.collections[1]->folders[0]->folders[0]->name, "Archive");
  // Shop's "users" still holds only "admin". A search by folder id alone would have met this
  // folder first and put "Archive" here.
  EXPECT_EQ(shop().folders[0]->folders.size(), 1u);
  // The collection and the parent folder are both expanded, so that the row of the new folder can
  // be seen.
  EXPECT_TRUE(isTreeItemExpanded(f.view->state(), CollectionItemKind::collection, "c2"));
  EXPECT_TRUE(isTreeItemExpanded(f.view->state(), CollectionItemKind::folder, "users"));

  // Without a parent folder the new one goes to the root of the collection, and the dialog takes
  // its other title.
  auto top = promptNewFolder(view(), "c3", std::nullopt);
  EXPECT_EQ(dialog(kFolderNameDialogName)->windowTitle(), kNewFolderTitle);
  QTest::keyClicks(dialog(kFolderNameDialogName)->findChild<QLineEdit*>("folderNameField"), "Top");
  QTest::keyClick(dialog(kFolderNameDialogName)->findChild<QLineEdit*>("folderNameField"), Qt::Key_Return);
  test::waitForTask(std::move(top));
  ASSERT_EQ(f.store.collections[2]->folders.size(), 1u);
  EXPECT_EQ(f.store.collections[2]->folders[0]->name, "Top");
}

TEST_F(TreeDialogs, MoveIsEnabledOnceADestinationIsChosen) {
  // Keeps the record alive and comparable after the move has taken it out of Shop's list.
  RequestPtr dupB = shop().requests[1];
  auto task = promptMoveItem(view(), treeItemOf(dupB));
  QDialog* d = dialog(kMoveDialogName);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Move Request");
  QPushButton* move = button(d, "confirmButton");
  EXPECT_FALSE(move->isEnabled());
  QTest::mouseClick(d->findChild<QPushButton*>("moveDestination.c2.users"), Qt::LeftButton);
  EXPECT_TRUE(move->isEnabled());
  EXPECT_TRUE(d->findChild<QPushButton*>("moveDestination.c2.users")->isChecked());
  QTest::mouseClick(move, Qt::LeftButton);
  test::waitForTask(std::move(task));
  ASSERT_EQ(shop().requests.size(), 1u);
  EXPECT_EQ(shop().requests[0]->name, "Dup A");
  ASSERT_EQ(f.store.collections[1]->folders[0]->requests.size(), 1u);
  // The very same record arrives, not a copy, and it is the second "dup" although the first has
  // the same id.
  EXPECT_EQ(f.store.collections[1]->folders[0]->requests[0], dupB);
  EXPECT_TRUE(isTreeItemExpanded(f.view->state(), CollectionItemKind::collection, "c2"));

  // A collection to the end of the list.
  auto collection = promptMoveItem(view(), treeItemOf(f.store.collections[0]));
  // The first move dialog has closed by now, so the lookup by the same name finds the new one.
  QDialog* second = dialog(kMoveDialogName);
  QTest::mouseClick(second->findChild<QPushButton*>("moveDestination.end.root"), Qt::LeftButton);
  QTest::mouseClick(button(second, "confirmButton"), Qt::LeftButton);
  test::waitForTask(std::move(collection));
  EXPECT_EQ(f.store.collections.back()->id, "c1");
}

// A button that runs "core.collection.new" opens the same dialog; the family's other entries stay.
TEST_F(TreeDialogs, TheCollectionFamilyOpensTheNewCollectionDialog) {
  // Counts the actions forwarded to it and ends its prompts at once. If the new-collection prompt
  // were passed on to this class, no dialog would appear and the assertion below would fail.
  struct Inner final : CollectionActions {
    int runs = 0;
    QCoro::Task<> runCollectionAction(Json) override {
      ++runs;
      co_return;
    }
    QCoro::Task<> promptNewCollection(QPointer<StudioViewState>) override { co_return; }
    QCoro::Task<> promptSaveToCollection(QPointer<StudioViewState>) override { co_return; }
  };
  auto inner = std::make_shared<Inner>();
  ActionFamilies families;
  families.collections = inner;
  // The maker puts its own family in place of the one in families.collections and forwards to that
  // one, so the inner family has to be set before this call.
  collectionTreeFamilyMaker()(ActionFamilyContext{}, families);
  test::waitForTask(families.collections->runCollectionAction(Json::object()));
  EXPECT_EQ(inner->runs, 1);
  auto task = families.collections->promptNewCollection(view());
  QDialog* d = dialog(kNewCollectionDialogName);
  ASSERT_NE(d, nullptr);
  d->reject();
  test::waitForTask(std::move(task));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST_F(TreeDialogs, OpeningARowMakesACopyOfItsRecordActiveAndRenamesReachTheNameField) {
  RequestPtr dupB = shop().requests[1];
  // Another collection is made active first, so the check below shows that opening a row activates
  // the collection holding its record.
  f.store.activeCollection = f.store.collections[2];
  CommandCollectionTreeEvents events;
  events.requestOpened(f.view->state(), dupB);
  EXPECT_EQ(f.store.activeCollection, f.store.collections[0]);
  ASSERT_TRUE(f.store.activeRequest);
  EXPECT_NE(f.store.activeRequest, dupB);  // a detached copy: editing it leaves the tree alone
  EXPECT_EQ(f.store.activeRequest->name, "Dup B");
  const Json* tabs = find(f.store.pluginData, "requestTabsPlugin");
  ASSERT_TRUE(tabs) << "the row opens in a request tab";
  EXPECT_EQ((*tabs)["tabs"].back()["name"], "Dup B");
  // The tab of the opened row is added last and becomes the active one.
  EXPECT_EQ((*tabs)["activeTabId"], (*tabs)["tabs"].back()["id"]);
  EXPECT_EQ(selectedTreeRequest(f.view->state()), shop().requests[0]);  // the tree marks the first of the id
  // The active request is a detached copy, and two records share its id, so the id alone leads to
  // the first of them. Once the opened record is remembered, the selection resolves to exactly
  // that one.
  rememberOpenedTreeRequest(f.view->state(), dupB);
  EXPECT_EQ(selectedTreeRequest(f.view->state()), dupB);

  // The controller holds the old name before the event, so the text read afterwards can only come
  // from the rename.
  TextController* name = f.view->state().ensureInputController(kRequestNameInputId, "Dup B");
  events.activeRequestRenamed(f.view->state(), "Orders");
  EXPECT_EQ(name->text(), "Orders");
}

}  // namespace
}  // namespace korvane
