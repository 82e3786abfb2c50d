// The Save Request dialog on a real store: where it starts, what it shows for the target, the
// Save/Overwrite label, Create Collection, and what a confirmed or cancelled dialog saves.
#include "commands/save_request_dialog.h"

#include "commands/collection_tree_dialogs.h"
#include "renderer/studio_fixture.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The request lies two folders deep, under Shop, Users and Admin, so tests can tell the target
// folder from its parents. Weather has neither folders nor requests.
constexpr const char* kSaveTree = R"([
  {"id":"c1","name":"Shop","requests":[{"id":"top","name":"Top"}],
   "folders":[{"id":"users","name":"Users","folders":[{"id":"admin","name":"Admin",
               "requests":[{"id":"in-admin","name":"Admin list","url":"https://old.test/"}]}]}]},
  {"id":"c2","name":"Weather"}
])";

class SaveRequestDialogTest : public ::testing::Test {
 protected:
  // The active collection is Weather, while the stored request belongs to Shop. The two possible
  // starting places therefore never coincide, and each test can tell which one the dialog chose.
  void SetUp() override {
    for (const Json& c : Json::parse(kSaveTree)) f.store.collections.push_back(collectionFromJson(c));
    f.store.activeCollection = f.store.collections[1];
  }
  // Returns the visible dialog or null. Hidden ones are passed over, so a dialog that was closed
  // but still exists as a child of the view does not count as open.
  SaveRequestDialog* dialog() const {
    for (auto* d : f.view->findChildren<SaveRequestDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  // The row is matched by the start of its text because the current target carries an extra
  // marker. MatchRecursive is needed since the search otherwise covers top-level rows only. It
  // needs an open dialog, as the result of dialog() is used unchecked.
  QTreeWidgetItem* itemTitled(const QString& start) const {
    for (QTreeWidgetItem* item : dialog()->chooser()->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive))
      return item;
    return nullptr;
  }
  FolderRecord& admin() { return *f.store.collections[0]->folders[0]->folders[0]; }
  QPointer<StudioViewState> view() { return &f.view->state(); }

  // Declared before the studio, so the support directory exists when the studio is built and is
  // removed after it is gone.
  test::TempSupportDir dir;
  test::StudioFixture f;
};

TEST_F(SaveRequestDialogTest, AStoredRequestStartsAtItsFolderAndSavesADuplicateThere) {
  f.store.activeRequest = admin().requests[0];
  // The call returns with the dialog already open, and the task ends once the dialog is closed.
  // Waiting for it before a button is pressed would not come to an end.
  auto task = promptSaveRequest(view());
  SaveRequestDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  // The summary names the collection and the target folder; Users, which lies between them, is
  // left out.
  EXPECT_EQ(d->summary()->text(), "Saving to: Shop / Admin");
  QTreeWidgetItem* target = itemTitled("Admin");
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->text(0).contains(kCurrentSaveTarget));
  EXPECT_TRUE(target->font(0).bold());
  // Each parent of the target has to be open for its row to be visible, while an unrelated
  // collection stays closed.
  EXPECT_TRUE(itemTitled("Users")->isExpanded());
  EXPECT_TRUE(itemTitled("Shop")->isExpanded());
  EXPECT_FALSE(itemTitled("Weather")->isExpanded());

  EXPECT_EQ(d->saveButton()->text(), kSaveButtonText);
  d->overwriteSwitch()->setChecked(true);
  EXPECT_EQ(d->saveButton()->text(), kOverwriteButtonText);
  d->overwriteSwitch()->setChecked(false);
  d->saveButton()->click();
  test::waitForTask(std::move(task));
  // With the switch off, an equal name does not replace anything: the original keeps its place and
  // a second request with a new id follows it.
  ASSERT_EQ(admin().requests.size(), 2u);
  EXPECT_EQ(admin().requests[1]->name, "Admin list");
  EXPECT_NE(admin().requests[1]->id, "in-admin");
}

TEST_F(SaveRequestDialogTest, ADetachedCopyStartsAtTheActiveCollectionAndOverwriteReplacesByName) {
  auto copy = cloneRequest(*admin().requests[0]);
  // An id found in no collection makes this a detached copy, so the dialog falls back to the
  // active collection. The name stays "Admin list", which is what overwriting matches on.
  copy->id = "request_tab_1";
  copy->url = "https://new.test/";
  f.store.activeRequest = copy;
  auto task = promptSaveRequest(view());
  SaveRequestDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->summary()->text(), "Saving to: Weather");

  QTreeWidgetItem* adminRow = itemTitled("Admin");
  ASSERT_NE(adminRow, nullptr);
  // Sends the chooser's signal directly, so the test does not depend on where the row is drawn.
  emit d->chooser()->itemClicked(adminRow, 0);
  EXPECT_EQ(d->summary()->text(), "Saving to: Shop / Admin");
  d->overwriteSwitch()->setChecked(true);
  d->saveButton()->click();
  test::waitForTask(std::move(task));
  ASSERT_EQ(admin().requests.size(), 1u);
  // The stored request keeps its own id and takes over the content: the URL is the new one, but
  // request_tab_1 is not carried into the collection.
  EXPECT_EQ(admin().requests[0]->id, "in-admin");
  EXPECT_EQ(admin().requests[0]->url, "https://new.test/");
}

TEST_F(SaveRequestDialogTest, CreateCollectionAddsAnEmptyCollectionAndMakesItTheTarget) {
  f.store.activeRequest = admin().requests[0];
  auto task = promptSaveRequest(view());
  SaveRequestDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  d->createCollectionButton()->click();
  QDialog* ask = nullptr;
  // The name dialog is looked up while events are processed, for up to two seconds. It belongs to
  // the window, not to the view in which dialog() searches.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QDialog* candidate : f.window->findChildren<QDialog*>(kNewCollectionDialogName))
      if (candidate->isVisible()) ask = candidate;
    return ask != nullptr;
  }, 2000));
  // The spaces around the name must be gone in the summary checked below.
  ask->findChild<QLineEdit*>("collectionNameField")->setText("  Fresh  ");
  ask->findChild<QPushButton*>("confirmButton")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d->summary()->text() == "Saving to: Fresh"; }, 2000))
      << d->summary()->text().toStdString();
  // The collection is in the store as soon as its name is confirmed, before the save dialog itself
  // is answered.
  ASSERT_EQ(f.store.collections.size(), 3u);
  EXPECT_TRUE(f.store.collections[2]->requests.empty());

  d->reject();  // the collection stays; the request is not saved
  test::waitForTask(std::move(task));
  EXPECT_EQ(f.store.collections.size(), 3u);
  EXPECT_TRUE(f.store.collections[2]->requests.empty());
  EXPECT_EQ(admin().requests.size(), 1u);
}

TEST_F(SaveRequestDialogTest, WithoutACollectionNothingCanBeSaved) {
  f.store.collections.clear();
  f.store.activeCollection = nullptr;
  // The request is put in no collection, so neither a folder of its own nor an active collection
  // can serve as a target.
  f.store.activeRequest = cloneRequest(RequestRecord{"r", "R"});
  auto task = promptSaveRequest(view());
  SaveRequestDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->summary()->text(), "Saving to: Collection root");
  // With no collection there is nowhere to put the request, so Save is disabled and the test
  // leaves through reject().
  EXPECT_FALSE(d->saveButton()->isEnabled());
  d->reject();
  test::waitForTask(std::move(task));

  // Without an active request the task has to end by itself. No dialog is answered here, so
  // opening one would leave this wait hanging.
  f.store.activeRequest = nullptr;
  test::waitForTask(promptSaveRequest(view()));
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
}  // namespace korvane
