/*
 * Runs the save, load and new-workspace calls against a temporary directory, with fakes for the
 * file dialogs and the plugin host. A test sets the fakes' answers, drives the task to its end
 * with waitForTask, then checks the store, the file and what the fakes recorded. Save and load
 * share one path by default, so a saved file can be read straight back. A cancelled or refused
 * load must leave the live store as it was.
 */
#include "workspace/workspace_files.h"

#include "core/clock.h"
#include "core/error.h"
#include "workspace/app_state.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_tabs.h"

#include "support/temp_support_dir.h"
#include "support/wait_task.h"
#include "workspace_tabs_fakes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvane {
namespace {

using test::FakeWorkspacePlugins;
using test::waitForTask;

// Answers at once from its public fields, so the tasks under test need no user. An empty optional
// stands for a cancelled dialog, and answer is the reply to every confirmation.
class FakeFileDialogs final : public WorkspaceFileDialogs {
 public:
  std::optional<std::string> savePath;
  std::optional<std::string> openPath;
  bool answer = false;
  // What was put to the user, in order: save dialogs as title|proposed name, confirmations as the
  // plain question. The open dialog leaves no entry, so a load that confirms nothing adds nothing.
  std::vector<std::string> asked;

  QCoro::Task<std::optional<std::string>> chooseSavePath(std::string title, std::string proposedName) override {
    asked.push_back(title + "|" + proposedName);
    std::optional<std::string> path = savePath;  // co_return would move a member out
    co_return path;
  }
  QCoro::Task<std::optional<std::string>> chooseOpenPath() override {
    std::optional<std::string> path = openPath;
    co_return path;
  }
  QCoro::Task<bool> confirm(std::string question) override {
    asked.push_back(question);
    co_return answer;
  }
};

RequestPtr makeRequest(const std::string& id, const std::string& name) {
  auto request = std::make_shared<RequestRecord>();
  request->id = id;
  request->name = name;
  return request;
}

class WorkspaceFilesTest : public ::testing::Test {
 protected:
  // With the second of two requests active, a load that merely picked the first one would be
  // caught. user-plugin starts enabled and starter-app-studio disabled, so a reset to the
  // starter's plugins has to flip both.
  void SetUp() override {
    auto collection = std::make_shared<CollectionRecord>();
    collection->id = "c1";
    collection->name = "Saved";
    collection->requests = {makeRequest("r1", "Get users!"), makeRequest("r2", "Post user")};
    store.collections = {collection};
    store.activeCollection = collection;
    store.activeRequest = collection->requests[1];
    store.response.statusCode = 200;
    store.response.body = "ok";
    store.pluginData = {{"notes", {{"text", "kept"}}}};
    dialogs->savePath = support.file("state.json").toStdString();
    dialogs->openPath = dialogs->savePath;
    fake->plugins = {{"core-request-composer", true}, {"user-plugin", true}, {"starter-app-studio", false}};
  }
  // Writes to openPath, so that field must hold a path before the call. A failing ASSERT only
  // returns from this helper; the calling test carries on.
  void writeFile(const std::string& text) {
    QFile file(QString::fromStdString(*dialogs->openPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(text));
  }

  test::TempSupportDir support;
  WorkspaceStore store;
  std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
  std::shared_ptr<FakeWorkspacePlugins> fake = std::make_shared<FakeWorkspacePlugins>();
};

TEST_F(WorkspaceFilesTest, SaveChangeEverythingAndLoadBack) {
  const auto notice = waitForTask(saveWorkspaceStateFile(&store, dialogs));
  EXPECT_EQ(notice, std::string(kWorkspaceSavedNotice) + "state.json");
  EXPECT_EQ(dialogs->asked, std::vector<std::string>{"Save workspace state|korvane-workspace-state.json"});
  QFile file(QString::fromStdString(*dialogs->savePath));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  EXPECT_NE(text.find("\n  \"format\": \"korvane.appState\""), std::string::npos);

  // Change everything.
  auto other = std::make_shared<CollectionRecord>();
  other->id = "c9";
  other->name = "Other";
  store.collections = {other};
  store.activeCollection = other;
  store.activeRequest = makeRequest("r9", "Other request");
  store.response = ResponseRecord{};
  store.pluginData = {{"notes", "gone"}, {"extra", 1}};

  EXPECT_EQ(waitForTask(loadWorkspaceStateFile(&store, dialogs)), std::string(kWorkspaceLoadedNotice) + "state.json");
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "Saved");
  std::vector<std::string> names;
  for (const auto& r : store.collections[0]->requests) names.push_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Get users!", "Post user"}));
  // Compares pointers: the active request must be the record inside the loaded tree. Edits to an
  // equal but separate copy would not reach the collection.
  EXPECT_EQ(store.activeRequest, store.collections[0]->requests[1]);
  EXPECT_EQ(store.response.statusCode, 200);
  EXPECT_EQ(store.response.body, "ok");
  // Plugin data is replaced whole, not merged: extra, added after the save, is gone.
  EXPECT_EQ(store.pluginData, (Json{{"notes", {{"text", "kept"}}}}));
}

TEST_F(WorkspaceFilesTest, CancelledDialogsChangeNothing) {
  dialogs->savePath = "   ";
  EXPECT_EQ(waitForTask(saveWorkspaceStateFile(&store, dialogs)), std::nullopt);
  dialogs->openPath.reset();
  const RequestPtr before = store.activeRequest;
  EXPECT_EQ(waitForTask(loadWorkspaceStateFile(&store, dialogs)), std::nullopt);
  EXPECT_EQ(store.activeRequest, before);
}

TEST_F(WorkspaceFilesTest, BadFilesFailBeforeTheWorkspaceIsTouched) {
  struct Case {
    const char* content;  // nullptr: no file
    std::string error;
  };
  const std::vector<Case> cases = {{"[1, 2]", kWorkspaceFileNotObject}, {"{not json", kWorkspaceFileNotJson},
                                   {nullptr, kWorkspaceFileUnreadable}};
  const Json dataBefore = store.pluginData;
  for (const auto& c : cases) {
    // missing.json is never written, which gives the unreadable case. The path is set first
    // because writeFile writes to it.
    dialogs->openPath = support.file(c.content ? "bad.json" : "missing.json").toStdString();
    if (c.content) writeFile(c.content);
    try {
      waitForTask(loadWorkspaceStateFile(&store, dialogs));
      ADD_FAILURE() << c.error;
    } catch (const AppException& error) {
      // rfind from position 0 can match only at the start, so this is a prefix check; the sentence
      // may go on with details.
      EXPECT_EQ(error.sentence().rfind(c.error, 0), 0u) << error.sentence();
    }
    EXPECT_EQ(store.pluginData, dataBefore);
    EXPECT_EQ(store.collections[0]->name, "Saved");
  }
}

// A collection picked by mistake, a FIFO or a device: refused with a sentence naming the file, quickly,
// and the live workspace stays as it was.
TEST_F(WorkspaceFilesTest, AFileThatIsNoWorkspaceIsRefusedAndChangesNothing) {
  const QString postman = support.file("users.postman_collection.json");
  {
    QFile file(postman);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"info": {"name": "Users", "schema": "https://schema.example/v2.1.0/collection.json"},
                   "item": [{"name": "List", "request": {"method": "GET", "url": "https://api.example/users"}}]})");
  }
  const QString fifo = support.file("state-pipe.json");
  // Nothing writes to this pipe, so a plain blocking open for reading would hang, and /dev/zero
  // below never ends. The file type has to be looked at before the content.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    QString path;
    std::string error;
  };
  const Case cases[] = {
      {postman, "users.postman_collection.json" + std::string(kNotAWorkspaceFile)},
      {fifo, kWorkspaceFileUnreadable + fifo.toStdString() + " is not a regular file."},
      {"/dev/zero", kWorkspaceFileUnreadable + std::string("/dev/zero is not a regular file.")},
  };
  const Json dataBefore = store.pluginData;
  const RequestPtr activeBefore = store.activeRequest;
  for (const Case& c : cases) {
    dialogs->openPath = c.path.toStdString();
    try {
      waitForTask(loadWorkspaceStateFile(&store, dialogs));
      ADD_FAILURE() << c.path.toStdString() << " was loaded";
    } catch (const AppException& error) {
      EXPECT_EQ(error.sentence(), c.error);
    }
    EXPECT_EQ(store.pluginData, dataBefore);
    ASSERT_EQ(store.collections.size(), 1u);
    EXPECT_EQ(store.collections[0]->name, "Saved");
    EXPECT_EQ(store.activeRequest, activeBefore);
  }
}

TEST_F(WorkspaceFilesTest, OtherFormatsAreRestoredAsFarAsTheyGo) {
  writeFile(R"({"format": "something.else", "version": 7, "pluginData": {"a": 1}})");
  waitForTask(loadWorkspaceStateFile(&store, dialogs));
  // Neither the unknown format name nor version 7 stops the load. The plugin data is taken, and as
  // the file has no collections, a default one replaces the live Saved.
  EXPECT_EQ(store.pluginData, (Json{{"a", 1}}));
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "My Collection");
}

// A file's tabs could otherwise switch on any installed plugin the moment the user opens the tab.
TEST_F(WorkspaceFilesTest, FileTabsChangePluginsOnlyWhenTheUserAllows) {
  // The tab's snapshot lists user-plugin alone. When refused, the switch leaves the plugins as
  // they were: user-plugin off, core-request-composer on. When allowed, the list becomes the
  // enabled set, which turns the first on and the second off.
  for (const bool allow : {false, true}) {
    fake->plugins = {{"core-request-composer", true}, {"user-plugin", false}};
    fake->calls.clear();
    const Json snapshot = {{"pluginData", Json::object()}, {kEnabledPluginIdsKey, Json::array({"user-plugin"})}};
    const Json state = {{"pluginData", {{kWorkspaceTabsKey, {{"activeId", nullptr},
                                                             {"tabs", Json::array({{{"id", "f1"}, {"name", "F"},
                                                                                    {"snapshot", snapshot}}})}}}}}};
    writeFile(dumpIndented(state));
    dialogs->answer = allow;
    dialogs->asked.clear();
    waitForTask(loadWorkspaceStateFile(&store, dialogs));
    // The question is put during the load, because switchAppStateTab is given no dialogs to ask
    // with.
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{kTabPluginsQuestion});
    waitForTask(switchAppStateTab(&store, fake, "f1"));
    EXPECT_EQ(fake->enabled("user-plugin"), allow);
    EXPECT_EQ(fake->enabled("core-request-composer"), !allow);
  }
}

TEST_F(WorkspaceFilesTest, FilesWithoutPluginListsAskNothing) {
  waitForTask(saveWorkspaceStateFile(&store, dialogs));
  dialogs->asked.clear();
  waitForTask(loadWorkspaceStateFile(&store, dialogs));
  EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(WorkspaceFilesTest, NewTabNamesAndSlugs) {
  struct Case {
    const char* requestName;  // nullptr: no active request
    Json pluginData;
    std::string name;
    std::string slug;
  };
  // New Request and request, once trimmed, count as placeholders and give way to the starter
  // mode's label, while New Request 1 is a name of its own and wins over the mode. Slugs are lower
  // case with hyphens for blanks; !!! leaves nothing to use and falls back to new-tab.
  const std::vector<Case> cases = {
      {"New Request", {{"starterExperienceMode", "rest"}}, "REST Workspace", "rest-workspace"},
      {" request ", {{"first-launch-starter-hub", {{"selected", " Workflow "}}}}, "Workflow Workspace",
       "workflow-workspace"},
      {"Get users!", Json::object(), "Get users!", "get-users"},
      {"New Request 1", {{"starterExperienceMode", "rest"}}, "New Request 1", "new-request-1"},
      {"!!!", Json::object(), "!!!", "new-tab"},
      {nullptr, {{"first-launch-starter-hub", Json::object()}, {"starterExperienceMode", "app"}}, "New Tab 1",
       "new-tab-1"},
  };
  for (const auto& c : cases) {
    store.activeRequest = c.requestName ? makeRequest("x", c.requestName) : nullptr;
    store.pluginData = c.pluginData;
    const std::string name = newWorkspaceTabName(store, Json::array());
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(workspaceTabSlug(name), c.slug);
  }
}

TEST_F(WorkspaceFilesTest, NewWorkspaceFilesTheLiveOneAndResetsToRest) {
  // The tab id ends in the clock's microseconds, so a fixed clock makes it predictable: the suffix
  // below is 1700000000000000.
  setClockForTesting([] { return TimePoint(std::chrono::microseconds(1'700'000'000'000'000)); });
  store.pluginData = {{"lastResponse", 1}, {"pluginBus", 2}, {"workspaceLayout", 3}, {"uiRobot", 4},
                      {"starterExperienceMode", "rest"}};
  store.activeRequest = makeRequest("r", "new request");
  waitForTask(newWorkspace(&store, fake));
  setClockForTesting({});

  const Json tabs = readAppStateTabs(store);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0]["id"], "state-rest-workspace-1700000000000000");
  EXPECT_EQ(tabs[0]["name"], "REST Workspace");
  // The filed snapshot still has the layout that the live store has lost, so it must be taken
  // before the reset.
  EXPECT_EQ(tabs[0]["snapshot"]["pluginData"]["workspaceLayout"], 3);
  EXPECT_EQ(activeAppStateTabId(store), std::nullopt);

  std::vector<std::string> keys;
  for (const auto& [key, value] : store.pluginData.items()) keys.push_back(key);
  // lastResponse, pluginBus and workspaceLayout are cleared and uiRobot stays. Json keeps its keys
  // in insertion order, so this comparison fixes their order too.
  EXPECT_EQ(keys, (std::vector<std::string>{kWorkspaceTabsKey, "uiRobot", "starterExperienceMode", "curlImport"}));
  EXPECT_EQ(store.pluginData["curlImport"], (Json{{"inline", true}}));
  EXPECT_TRUE(fake->enabled("core-request-composer"));
  EXPECT_TRUE(fake->enabled("starter-app-studio"));
  EXPECT_FALSE(fake->enabled("user-plugin"));
  // The order counts: a rebuild ahead of the change would still see the old plugin set, and saving
  // comes last.
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"applyEnabledPluginIds", "rebuildAppDefinition", "savePlugins"}));
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_EQ(store.collections.size(), 1u);
  // The fresh request is active without being in the collection.
  for (const auto& r : store.collections[0]->requests) EXPECT_NE(r, store.activeRequest);
}

TEST_F(WorkspaceFilesTest, NewWorkspaceWithoutCollectionsMakesTheDefaultOne) {
  store.collections.clear();
  store.activeCollection = nullptr;
  // The reset accepts a null plugin host and still resets the store.
  waitForTask(resetToRestStarter(&store, nullptr));
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "My Collection");
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_NE(store.collections[0]->requests.at(0), store.activeRequest);
}

}  // namespace
}  // namespace korvane
