// Request tabs on a real store and studio view: the initial tab, new tabs, switching and closing with
// the editor's edits captured, id rules, the strip's buttons, and every tab change scheduled for saving.
#include "studio_fixture.h"

#include "renderer/request_tabs.h"
#include "renderer/tab_button_node.h"
#include "renderer/ui_state_snapshot.h"
#include "support/temp_support_dir.h"
#include "workspace/collection_tree_ops.h"
#include "workspace/records.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::StudioFixture;

RequestPtr request(const std::string& id, const std::string& name, const std::string& url = "") {
  auto r = std::make_shared<RequestRecord>();
  r->id = id;
  r->name = name;
  r->url = url;
  return r;
}

// Each test starts with a store whose active request is "req one" and a view state that has a URL
// input controller, mostly without drawing anything. The tab functions are called directly, and
// their effect is read from the stored plugin data, the active request, the controller and the
// save timer.
class RequestTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.store.activeRequest = request("req one", "First", "https://one.test/");
    url = f.view->state().ensureInputController("urlInput", "https://one.test/");
  }
  StudioViewState& view() { return f.view->state(); }
  // Null when no tab state has been stored yet, which differs from what readRequestTabs returns:
  // that makes up an initial tab without storing it.
  Json state() const {
    const Json* stored = find(f.store.pluginData, kRequestTabsKey);
    return stored ? *stored : Json();
  }
  std::vector<std::string> tabNames() const {
    std::vector<std::string> names;
    // The list is copied into a local first. state() returns a temporary, and before C++23 a
    // range-for over state()["tabs"] would not keep it alive for the loop.
    const Json tabs = state()["tabs"];
    for (const Json& tab : tabs) names.push_back(tab["name"]);
    return names;
  }
  std::string tabId(size_t i) const { return state()["tabs"][i]["id"]; }
  bool savePending() {
    // The timer pointer may still be null when no save has been scheduled, so it is checked before
    // it is asked.
    QTimer* timer = f.store.saveState().saveTimer;
    return timer && timer->isActive();
  }

  // Members are created in this order and destroyed in reverse, so the temporary directory is
  // there before the store and outlives it.
  test::TempSupportDir dir;
  StudioFixture f;
  TextController* url = nullptr;
};

TEST_F(RequestTabsTest, TheInitialTabIsMadeFromTheActiveRequestAndStoredOnlyByAWrite) {
  const std::optional<Json> read = readRequestTabs(view());
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["activeTabId"], "req one");
  EXPECT_EQ((*read)["tabs"][0]["name"], "First");
  EXPECT_FALSE(f.store.pluginData.contains(kRequestTabsKey));
  const Json nodes = buildRequestTabNodes(*read);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]["id"], kNewTabButtonId);
  // The node list starts with the new-tab button, so tab i is at i + 1. The space in "req one"
  // becomes an underscore in the button's id.
  EXPECT_EQ(nodes[1]["id"], "requestTabsPluginTabButton_req_one");
  EXPECT_EQ(nodes[1]["active"], true);

  // An id of blanks counts as missing, just as an empty name does, and both fall back to the fixed
  // initial values.
  f.store.activeRequest->id = "  ";
  f.store.activeRequest->name.clear();
  const std::optional<Json> blank = readRequestTabs(view());
  EXPECT_EQ((*blank)["tabs"][0]["id"], kInitialTabId);
  EXPECT_EQ((*blank)["tabs"][0]["name"], kInitialTabName);

  // Tabs need an active request. Without one, reading gives nothing, and opening, switching and
  // closing all refuse and write nothing to the plugin data.
  f.store.activeRequest = nullptr;
  EXPECT_FALSE(readRequestTabs(view()));
  EXPECT_FALSE(openNewRequestTab(view()));
  EXPECT_FALSE(switchRequestTab(view(), {{"tabId", "x"}}));
  EXPECT_FALSE(closeRequestTab(view(), Json()));
  EXPECT_FALSE(f.store.pluginData.contains(kRequestTabsKey));
}

TEST_F(RequestTabsTest, SwitchingAwayAndBackKeepsTheEditsAndEveryChangeIsSaved) {
  ASSERT_TRUE(openNewRequestTab(view()));
  EXPECT_TRUE(savePending());
  EXPECT_EQ(tabNames(), (std::vector<std::string>{"First", "New Request 2"}));
  EXPECT_EQ(f.store.activeRequest->id, "request_" + tabId(1));
  EXPECT_EQ(url->text(), "");
  // Changes only the active request, as an edit would. The tab's stored copy takes this up when
  // the tab is left, which is checked after the switch.
  f.store.activeRequest->url = "https://two.test/";

  // Opening the tab has already started the timer. It is stopped here so that a pending save below
  // can only come from the switch; the same is done again before the close.
  f.store.saveState().saveTimer->stop();
  const int revision = view().requestTabRevision();
  ASSERT_TRUE(switchRequestTab(view(), {{"tabId", "req one"}}));
  EXPECT_GT(view().requestTabRevision(), revision);
  EXPECT_TRUE(savePending()) << "a switch must reach the state file";
  EXPECT_EQ(url->text(), "https://one.test/");
  EXPECT_EQ(state()["tabs"][1]["request"]["url"], "https://two.test/");

  f.store.saveState().saveTimer->stop();
  ASSERT_TRUE(closeRequestTab(view(), {{"tabId", "req one"}}));
  EXPECT_TRUE(savePending()) << "a close must reach the state file";
  EXPECT_EQ(url->text(), "https://two.test/");
  // "req one" was active and is now closed, so the remaining tab moves from index 1 to index 0 and
  // becomes active.
  EXPECT_EQ(state()["activeTabId"], tabId(0));
}

// Before every queued command the bound inputs are flushed and the active tab takes up what the
// editor holds, so the command reads the tabs as the user sees them.
TEST_F(RequestTabsTest, FlushingBeforeACommandCapturesTheEditorIntoTheActiveTab) {
  ASSERT_TRUE(openNewRequestTab(view()));
  f.store.activeRequest->url = "https://typed.test/";
  // The edit is still missing from the stored tab at this point, so it must be the flush that
  // brings it there.
  EXPECT_NE(state()["tabs"][1]["request"]["url"], "https://typed.test/");
  flushBoundInputs(view());
  EXPECT_EQ(state()["tabs"][1]["request"]["url"], "https://typed.test/");
}

TEST_F(RequestTabsTest, ClosingPicksTheTabInThePlaceOfTheClosedOne) {
  ASSERT_TRUE(openNewRequestTab(view()));
  ASSERT_TRUE(openNewRequestTab(view()));
  ASSERT_NE(tabId(1), tabId(2)) << "tabs made in the same microsecond still get their own ids";
  const std::string second = tabId(1), third = tabId(2);
  ASSERT_TRUE(switchRequestTab(view(), {{"tabId", "req one"}}));

  ASSERT_TRUE(closeRequestTab(view(), {{"tabId", second}}));  // an inactive tab in the middle
  // The tabs were [req one, second, third] with "req one" active. Closing `second` at index 1
  // moves `third` to index 1, and `third` becomes active even though the closed tab was not the
  // active one.
  EXPECT_EQ(state()["activeTabId"], third);
  EXPECT_EQ(f.store.activeRequest->id, "request_" + third);

  // An id that no tab has closes nothing, but the call still succeeds and makes the first tab
  // active.
  ASSERT_TRUE(closeRequestTab(view(), {{"tabId", "nobody"}}));
  EXPECT_EQ(state()["activeTabId"], "req one");
  EXPECT_EQ(state()["tabs"].size(), 2u);

  ASSERT_TRUE(openNewRequestTab(view()));
  // The number is the count of open tabs plus one: two are open, so the new one is 3, although it
  // is the third tab opened in this test.
  EXPECT_EQ(tabNames().back(), "New Request 3");

  EXPECT_FALSE(switchRequestTab(view(), {{"tabId", "  "}}));
  EXPECT_FALSE(switchRequestTab(view(), {{"tabId", "missing"}}));

  // Without an id each call still closes a tab. After the third none is left, so a new tab is made
  // in its place, and with 0 + 1 it is named "New Request 1".
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(closeRequestTab(view(), Json()));
  EXPECT_EQ(tabNames(), std::vector<std::string>{"New Request 1"});
  EXPECT_EQ(f.store.activeRequest->name, "New Request 1");
}

TEST_F(RequestTabsTest, ATreeRequestOpensAsADetachedCopyAndStoredIdsAreNeverShared) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  RequestPtr stored = request("stored", "Stored", "https://stored.test/");
  collection->requests.push_back(stored);
  f.store.collections.push_back(collection);

  ASSERT_TRUE(openNewRequestTab(view(), stored.get()));
  EXPECT_EQ(tabNames().back(), "Stored");
  EXPECT_EQ(f.store.activeRequest->id, "request_" + tabId(1));
  // Editing the opened copy must not reach the record in the collection, which the next line
  // checks through the pointer that the collection holds.
  f.store.activeRequest->url = "edited";
  EXPECT_EQ(stored->url, "https://stored.test/");

  Json tabs = state();
  // Puts the id of the collection's request into the stored tab. Switching to that tab must then
  // give its request a new id, because "stored" already belongs to the tree.
  tabs["tabs"][0]["request"]["id"] = "stored";
  f.store.pluginData[kRequestTabsKey] = tabs;
  ASSERT_TRUE(switchRequestTab(view(), {{"tabId", "req one"}}));
  EXPECT_NE(f.store.activeRequest->id, "stored");
  EXPECT_TRUE(f.store.activeRequest->id.starts_with("request_"));
}

TEST_F(RequestTabsTest, MalformedStoredStateIsRepairedOnRead) {
  f.store.pluginData[kRequestTabsKey] = Json{{"tabs", Json::array({1, "x", {{"id", "a b/c"}, {"name", "A"},
                                                                        {"request", {{"id", "r"}}}}})},
                                             {"extra", true}};
  const std::optional<Json> read = readRequestTabs(view());
  ASSERT_TRUE(read);
  // The entries 1 and "x" are not objects and are dropped. `activeTabId` is missing, so the one
  // tab left becomes active, and the unknown key `extra` is carried over.
  EXPECT_EQ((*read)["tabs"].size(), 1u);
  EXPECT_EQ((*read)["activeTabId"], "a b/c");
  EXPECT_EQ((*read)["extra"], true);
  EXPECT_EQ(requestTabButtonId("a b/c"), "requestTabsPluginTabButton_a_b_c");
}

TEST_F(RequestTabsTest, TheStripDrawsOneButtonPerTabPlusTheNewTabButton) {
  // The strip's row is given without children, so the buttons found below come from the tab state
  // and not from the definition.
  f.render(Json{{"type", "column"},
                {"id", "root"},
                {"children", Json::array({Json{{"type", "row"}, {"id", kRequestTabsStripId}}})}});
  ASSERT_TRUE(openNewRequestTab(view()));
  f.settle();
  QList<TabButtonControl*> buttons = f.view->findChildren<TabButtonControl*>();
  // Two tabs, the initial one and the one just opened, plus the new-tab button make 3.
  ASSERT_EQ(buttons.size(), 3);
  QStringList captions;
  for (TabButtonControl* b : buttons)
    if (b->isVisible()) captions << b->captionText();
  EXPECT_TRUE(captions.contains("New Request 2")) << captions.join(",").toStdString();
  EXPECT_TRUE(captions.contains("First"));
}

}  // namespace
}  // namespace korvane
