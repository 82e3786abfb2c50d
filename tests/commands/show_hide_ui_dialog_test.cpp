/*
 * Checks how the hide list is gathered, filtered, stored and edited by hand. Rows are collected
 * from a layout definition and from the target registry in the plugin data, while the hidden ids
 * live in the store under "runtimeHiddenTargets". The plain tests call the collecting and
 * filtering functions directly; HiddenTargetWrites adds a store, and ShowHideDialog builds on it
 * with a window and an open dialog. Taps in that dialog go through to the store, so the tests
 * compare both the rows and the stored list. A change is complete once the dialog reports
 * changeApplied, and the dialog's task ends after it is closed.
 */
#include "commands/show_hide_ui_dialog.h"

#include "plugins/plugin_host.h"
#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Ids = std::vector<std::string>;

// The extra keys are merged last, so they would replace the type or the id if they carried one.
Json node(const char* id, Json extra = Json::object()) {
  Json n{{"type", "text"}, {"id", id}};
  n.update(extra);
  return n;
}

// A layout naming a preferred panel, an upper- and a lower-case id, classes, an alias and an id that
// only a payload carries.
Json sampleDefinition() {
  // The two zeta nodes carry different classes in different forms, a string and a nested list with
  // a null in it, so the collector has to merge them into one row.
  return Json{{"title", "t"},
              {"layout",
               {{"type", "column"},
                {"children",
                 Json::array({node("zeta", {{"className", "card wide"}}), node("mainPanel"), node("Alpha"),
                              node("send button", {{"class", "primary"}}),
                              {{"type", "button"}, {"payload", {{"id", " inPayload "}, {"classes", Json::array({"x"})}}}},
                              node("zeta", {{"classes", Json::array({"card", Json::array({"tall"}), nullptr})}})})}}}};
}

std::vector<std::string> idsOf(const std::vector<HiddenDialogRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(HiddenDialogRows, PreferredIdsFirstThenTheOthersInCodeUnitOrder) {
  const auto rows = collectHiddenDialogRows(sampleDefinition(), Json::object());
  // "send button" is listed under its canonical id sendButton. Behind the two preferred ids the
  // order is by code unit: "A" (65) comes before "i" (105) and "z" (122), so upper case precedes
  // lower case. The payload's id is trimmed.
  EXPECT_EQ(idsOf(rows), (Ids{"mainPanel", "sendButton", "Alpha", "inPayload", "zeta"}));
  EXPECT_EQ(rows[1].classes, (Ids{"primary"}));
  EXPECT_EQ(rows[3].classes, (Ids{"x"}));
  EXPECT_EQ(rows[4].classes, (Ids{"card", "tall", "wide"})) << "both nodes named zeta give their classes";
}

TEST(HiddenDialogRows, RegistryEntriesAddTheirKeysAndRecordIds) {
  // The layout used below is not a map and adds nothing, so each row comes from the registry. A
  // record gives two rows, one for its key and one for its targetId, and the classes go to the
  // latter. The entry with the value 1 still counts through its key.
  const Json data{{"uiTargetRegistry",
                   {{"fromKey", 1}, {"recordKey", {{"targetId", "byTargetId"}, {"className", "rec"}}}}}};
  const auto rows = collectHiddenDialogRows(Json{{"layout", "not a map"}}, data);
  EXPECT_EQ(idsOf(rows), (Ids{"byTargetId", "fromKey", "recordKey"}));
  EXPECT_EQ(rows[0].classes, (Ids{"rec"}));
  EXPECT_TRUE(rows[2].classes.empty()) << "a key alone carries no classes";
  // A registry that is a list has no keys to read and is ignored as a whole.
  EXPECT_TRUE(collectHiddenDialogRows(Json::object(), Json{{"uiTargetRegistry", Json::array({"a"})}}).empty());
}

TEST(HiddenDialogRows, NodeClassesFromEveryKeyAndKind) {
  // Strings are split at blanks and tabs, nested lists are flattened, nulls are dropped and a
  // number becomes text. The second "b" disappears, and "5" sorts before the letters.
  EXPECT_EQ(collectNodeClasses(Json{{"class", " b  a\tb "},
                                    {"className", Json::array({"d", Json::array({"c e"}), nullptr})},
                                    {"classes", 5}}),
            (Ids{"5", "a", "b", "c", "d", "e"}));
  EXPECT_TRUE(collectNodeClasses(Json{{"class", nullptr}}).empty());
  EXPECT_EQ(collectNodeClasses(Json{{"class", "b B"}}), (Ids{"B", "b"})) << "upper case sorts first";
}

TEST(HiddenDialogRows, FilterMatchesIdsAndDottedClassesIgnoringCase) {
  const HiddenDialogRow zeta{"zeta", {"card", "wide"}};
  const HiddenDialogRow wider{"Widest", {}};
  struct Case {
    const char* query;
    bool zeta, wider;
  };
  // A leading dot restricts the match to classes: ".wide" finds zeta but not Widest, while "wide"
  // finds zeta by its class and Widest by its id. An id and a dotted class can also stand together
  // in one query, and an empty query matches everything.
  for (const Case& c : {Case{"", true, true}, Case{".wide", true, false}, Case{"card", true, false},
                        Case{"wide", true, true}, Case{"zeta .card", true, false}, Case{"nothing", false, false}}) {
    EXPECT_EQ(matchesHiddenFilter(zeta, c.query), c.zeta) << c.query;
    EXPECT_EQ(matchesHiddenFilter(wider, c.query), c.wider) << c.query;
  }
}

TEST(HiddenTargets, TheSetIsCanonicalOnceEachInListOrder) {
  // Both spellings of sendButton become one entry at the place of the first. The empty string is
  // dropped, " b " is trimmed and the number 3 is read as text.
  EXPECT_EQ(hiddenTargetSet(Json{{"runtimeHiddenTargets", Json::array({"send button", "sendButton", "", " b ", 3})}}),
            (Ids{"sendButton", "b", "3"}));
  // A bare string is not taken as a list of one; a value that is not a list means nothing is
  // hidden.
  EXPECT_TRUE(hiddenTargetSet(Json{{"runtimeHiddenTargets", "sendButton"}}).empty());
  EXPECT_TRUE(hiddenTargetSet(Json::object()).empty());
}

class HiddenTargetWrites : public ::testing::Test {
 protected:
  // Reading a missing key with [] creates it as null, so a test that wrote nothing would compare
  // null here, not an empty list.
  Json hidden() { return store.pluginData["runtimeHiddenTargets"]; }
  test::TempSupportDir dir;
  WorkspaceStore store;
};

TEST_F(HiddenTargetWrites, ToggleWritesTheCanonicalIdNotifiesAndSaves) {
  int notifications = 0;
  store.addListener([&] { ++notifications; });
  // Written straight into the data, which calls no listener, so the single notification counted
  // below comes from the toggle.
  store.pluginData["runtimeHiddenTargets"] = Json::array({"mainPanel"});
  test::waitForTask(toggleHiddenTarget(&store, nullptr, "send button"));
  EXPECT_EQ(hidden(), Json::array({"mainPanel", "sendButton"}));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(store.saveState().completedPasses, 1);
  test::waitForTask(toggleHiddenTarget(&store, nullptr, "mainPanel"));
  EXPECT_EQ(hidden(), Json::array({"sendButton"}));
  test::waitForTask(clearHiddenTargets(&store, nullptr));
  // Clearing leaves an empty list under the key; it does not remove the key.
  EXPECT_EQ(hidden(), Json::array());
}

// Keeps a dialog open for the length of a test, on the store of the base class. The task, the
// dialog and the store depend on each other, so the order in the destructor matters.
class ShowHideDialog : public HiddenTargetWrites {
 protected:
  ShowHideDialog() {
    window.resize(800, 800);
    window.show();
    // The task stands for the open dialog and is kept so that its end can be awaited later. Events
    // are processed once before the dialog is looked up among the window's children.
    task.emplace(showHiddenTargetsDialog(&window, &store, nullptr, sampleDefinition()));
    QApplication::processEvents();
    dialog = window.findChild<ShowHideUiDialog*>();
  }
  // The dialog has to be closed first, because the task does not end while it is open. This runs
  // before the base class is destroyed, so the store still exists while the task finishes. A test
  // that closes the dialog itself must reset the task, or it would be awaited twice.
  ~ShowHideDialog() override {
    if (dialog) dialog->reject();
    if (task) test::waitForTask(std::move(*task));
  }
  std::vector<std::pair<std::string, bool>> rows() {
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; i < dialog->rowList()->count(); ++i) {
      QListWidgetItem* item = dialog->rowList()->item(i);
      out.emplace_back(ShowHideUiDialog::rowId(item), ShowHideUiDialog::rowShowsHidden(item));
    }
    return out;
  }
  // Clicks a row as a user would and returns when the change has been applied. A timeout leaves
  // this helper, not the calling test, since ASSERT returns from the function it stands in.
  void tapRow(int index) {
    // Counted rather than awaited: a change whose save has nothing new to write completes at once.
    QSignalSpy applied(dialog.data(), &ShowHideUiDialog::changeApplied);
    QListWidget* list = dialog->rowList();
    // The click goes to the viewport because visualItemRect gives its position in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() > 0; }, 20000));
  }

  QWidget window;
  std::optional<QCoro::Task<>> task;
  // QPointer turns null when the dialog is deleted, which the destructor and the last check of the
  // closing test rely on.
  QPointer<ShowHideUiDialog> dialog;
};

TEST_F(ShowHideDialog, RowsShowTheirStateAndTheFilterNarrowsThem) {
  store.pluginData["runtimeHiddenTargets"] = Json::array({"Alpha"});
  ASSERT_TRUE(dialog);
  // The list was changed behind the dialog's back, without a notification, so the rows have to be
  // rebuilt by hand.
  dialog->refresh();
  EXPECT_EQ(dialog->windowTitle(), "Show / Hide UI");
  EXPECT_EQ(dialog->filterField()->placeholderText(), "Filter ids or classes");
  using Rows = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(rows(), (Rows{{"mainPanel", false}, {"sendButton", false}, {"Alpha", true}, {"inPayload", false}, {"zeta", false}}));
  // The id stands on the first line and the classes on the second, each with a dot and two spaces
  // between them.
  EXPECT_EQ(dialog->rowList()->item(4)->text(), "zeta\n.card  .tall  .wide");

  // Typed with a leading space and in capitals; both must make no difference to the match.
  QTest::keyClicks(dialog->filterField(), " .WIDE");
  EXPECT_EQ(rows(), (Rows{{"zeta", false}}));
  dialog->filterField()->setText("no such id");
  EXPECT_EQ(dialog->rowList()->count(), 0);
  EXPECT_TRUE(dialog->noMatchLabel()->isVisible());
  EXPECT_EQ(dialog->noMatchLabel()->text(), "No matching ids");
  dialog->filterField()->clear();
  EXPECT_FALSE(dialog->noMatchLabel()->isVisible());
}

TEST_F(ShowHideDialog, TapsToggleRowsAndShowAllClearsThem) {
  ASSERT_TRUE(dialog);
  // Row 1 is sendButton and row 4 is zeta. Hiding a target does not move its row, so the same
  // indexes stay valid through the test.
  tapRow(1);
  EXPECT_EQ(hidden(), Json::array({"sendButton"}));
  EXPECT_TRUE(ShowHideUiDialog::rowShowsHidden(dialog->rowList()->item(1)));
  tapRow(4);
  EXPECT_EQ(hidden(), Json::array({"sendButton", "zeta"}));
  // A second tap on the same row shows the target again and leaves the other hidden id in place.
  tapRow(1);
  EXPECT_EQ(hidden(), Json::array({"zeta"}));

  // Created before the click, since a signal sent earlier would not be counted. The spy inside
  // tapRow is gone by now.
  QSignalSpy applied(dialog.data(), &ShowHideUiDialog::changeApplied);
  dialog->showAllButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() > 0; }, 20000));
  EXPECT_EQ(hidden(), Json::array());
  EXPECT_FALSE(ShowHideUiDialog::rowShowsHidden(dialog->rowList()->item(4)));

  dialog->closeButton()->click();
  test::waitForTask(std::move(*task));
  // Emptied so that the destructor does not wait for a task that has already been moved away.
  task.reset();
  // Deletion requested through deleteLater waits for an event loop; sending these events by hand
  // carries it out now, so the QPointer can be checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog) << "a closed dialog is released";
}

}  // namespace
}  // namespace korvane
