// Core and response target records, the merged registry handed to commands, and the UI state
// snapshot, on a real studio view.
#include "renderer/core_targets.h"

#include "workspace/workspace_store.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "support/temp_support_dir.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace korvane {
namespace {

// Gives each test its own store, host and view, while the target registry is shared by the whole
// process and is therefore emptied around each test. The order of the members matters: the host is
// built on the store, and the window, declared after both, is destroyed before them.
class CoreTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rectangles outlive clear() (a redrawn target keeps its last one); earlier tests' must not leak in.
    TargetRegistry::instance().clear();
    TargetRegistry::instance().targetRects.clear();
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
  }
  void TearDown() override { TargetRegistry::instance().clear(); }
  // The root has no children, so records found after a build come from the core set or from what a
  // test put in, not from nodes on screen.
  void build() {
    view->setRoot(Json{{"type", "column"}, {"id", "emptyRoot"}, {"children", Json::array()}});
    view->rebuildNow();
    QApplication::processEvents();
  }
  // Reads the copy of the registry kept in the store's plugin data, which the tests below compare
  // with the live registry.
  Json stored() { return mapOf(store.pluginData, "uiTargetRegistry"); }
  // Keys come out in the order in which the map holds them, and tests rely on that order being the
  // one of insertion.
  std::vector<std::string> keysOf(const Json& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    return keys;
  }

  test::TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(CoreTargetsTest, EveryMainBuildStartsWithTheFourteenCoreRecords) {
  // A leftover entry from before the build shows that the stored map is started afresh and not
  // merged into.
  store.pluginData["uiTargetRegistry"] = Json{{"stale", {{"id", "stale"}}}};
  build();
  const std::vector<std::string> expected{
      "core.button.click-add-body", "core.button.click-add-header", "core.request.sendButton", "sendButton",
      "requestNameInput", "urlInput", "core.request.newButton", "requestTabsPluginNewTabButton",
      "core.request.newTabButton", "core.headers.addButton", "core.body.addButton", "responseViewer", "headersEditor",
      "bodyEditor"};
  std::vector<std::string> keys = keysOf(stored());
  // Further records may follow the core ones, but with fewer than fourteen the range below would
  // run past the end, so the test has to stop here.
  ASSERT_GE(keys.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 14), expected);
  EXPECT_FALSE(stored().contains("stale"));
  EXPECT_EQ(stored()["urlInput"]["value"], "");
  // A record can be stored under a second key; its id then names the main target and not the key
  // it was found by.
  EXPECT_EQ(stored()["core.request.newTabButton"]["id"], "requestTabsPluginNewTabButton");
  // Comparing the whole text also fixes the order of the fields. The value is empty because no
  // request is active.
  EXPECT_EQ(dumpCompact(stored()["bodyEditor"]),
            R"({"targetId":"bodyEditor","id":"bodyEditor","type":"textarea","label":"Body Editor","role":"body",)"
            R"("bind":"activeRequest.body","value":"","aliases":["body editor","body"],"clickable":false})");
  EXPECT_NE(TargetRegistry::instance().record("core.headers.addButton"), nullptr);
}

TEST_F(CoreTargetsTest, BoundCoreRecordsReadTheActiveRequest) {
  auto request = std::make_shared<RequestRecord>();
  request->name = "Users";
  request->url = "https://api.example/users";
  store.activeRequest = request;
  // The records are made straight from the store, with no build needed. The body was never set, so
  // its value is empty and not missing.
  const Json records = coreTargetRecords(&store);
  EXPECT_EQ(records["requestNameInput"]["value"], "Users");
  EXPECT_EQ(records["urlInput"]["value"], "https://api.example/users");
  EXPECT_EQ(records["bodyEditor"]["value"], "");
}

TEST_F(CoreTargetsTest, ResponseRecordsDescribeStatusBodyHeadersAndLines) {
  ResponseRecord response;
  response.statusCode = 404;
  response.body = "a\nb";
  response.headers = Json{{"x", "1"}};
  // The body is split at the line break, so "a\nb" gives two line records numbered from 1, and the
  // headers object becomes text with one "name: value" pair.
  const Json records = responseTargetRecords(response);
  EXPECT_EQ(records["response.statusCode"]["value"], "404");
  EXPECT_EQ(records["response.headers"]["value"], "x: 1");
  EXPECT_EQ(records["response.body.line.1"]["value"], "a");
  EXPECT_EQ(records["response.body.line.2"]["text"], "b");
  EXPECT_EQ(records["response.body.line.2"]["lineNumber"], 2);
  EXPECT_EQ(dumpCompact(records["response.title"]),
            R"({"targetId":"response.title","id":"response.title","type":"text","role":"response","label":"Response",)"
            R"("text":"Response","value":"Response","selector":"#response.title","clickable":false,)"
            R"("classes":["text","role-response"],"aliases":["response.title","response title"]})");

  // With nothing received, the shown values are "-" while the status code itself is null. The
  // empty body still yields one line record, with an empty value, and no second one.
  const Json empty = responseTargetRecords(ResponseRecord{});
  EXPECT_EQ(empty["response.statusCode"]["value"], "-");
  EXPECT_EQ(empty["response.statusCode"]["statusCode"], nullptr);
  EXPECT_EQ(empty["response.body"]["value"], "-");
  EXPECT_EQ(empty["response.body.line.1"]["value"], "");
  EXPECT_FALSE(empty.contains("response.body.line.2"));
}

TEST_F(CoreTargetsTest, PublishingAShorterResponseDropsStoredLineRecords) {
  build();
  ResponseRecord three;
  three.body = "1\n2\n3";
  publishResponseTargets(view->state(), three);
  ResponseRecord one;
  one.body = "only";
  publishResponseTargets(view->state(), one);
  EXPECT_TRUE(stored().contains("response.body.line.1"));
  EXPECT_FALSE(stored().contains("response.body.line.2"));
  EXPECT_NE(TargetRegistry::instance().record("response.body.line.3"), nullptr) << "live records stay until the reset";
}

// A rebuild writes only the records that changed into the mirror, trusting what it wrote there last;
// the core records seeded into the fresh entry, and response records written between builds, must
// not make it keep a stale record or drop a changed one.
TEST_F(CoreTargetsTest, TheMirrorFollowsEveryRebuildAroundSeededAndPublishedRecords) {
  auto screen = [](const std::string& label) {
    return Json{{"type", "column"},
                {"id", "mirrorRoot"},
                {"children", Json::array({{{"type", "button"}, {"id", "first"}, {"text", label}},
                                          {{"type", "button"}, {"id", "second"}, {"text", "Second"}}})}};
  };
  // Sets a new root each time, even with an unchanged label, so the steps that change nothing
  // still run a full rebuild.
  auto rebuild = [&](const std::string& label) {
    view->setRoot(screen(label));
    view->rebuildNow();
    QApplication::processEvents();
  };
  ResponseRecord response;
  response.statusCode = 200;
  response.body = "ok";
  // The steps run on one view and build on each other, so their order matters. Each label change
  // is followed by a rebuild that changes nothing, which would reveal a record lost or reverted by
  // skipping unchanged ones. Publishing happens once with the label kept and once with it changed,
  // as the stored map has then been written to outside a rebuild.
  const struct Step {
    const char* name;
    std::string label;
    bool publishFirst;
  } steps[] = {{"first build", "One", false},
               {"nothing changed", "One", false},
               {"a label changed", "Two", false},
               {"nothing changed again", "Two", false},
               {"response records between builds", "Two", true},
               {"the label changed back after them", "One", true},
               {"nothing changed after them", "One", false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.publishFirst) publishResponseTargets(view->state(), response);
    rebuild(step.label);
    const Json mirror = stored();
    // The map is const, and reading a missing key from it with [] is undefined, so the test must
    // stop here if the record is absent.
    ASSERT_TRUE(mirror.contains("first"));
    EXPECT_EQ(mirror["first"].value("text", ""), step.label);
    EXPECT_EQ(mirror["second"].value("text", ""), "Second");
    EXPECT_TRUE(mirror.contains("urlInput"));
    // Every live record has to be in the stored map with equal content. A missing id reads as
    // null, so it fails the comparison under its own name instead of throwing.
    for (const std::string& id : TargetRegistry::instance().ids())
      if (const Json* live = TargetRegistry::instance().record(id)) EXPECT_EQ(mirror.value(id, Json()), *live) << id;
  }
}

TEST_F(CoreTargetsTest, TreeTargetsAndTheMergedRegistry) {
  const Json definition = Json::parse(R"({"title": "T", "layout": {"type": "row", "id": "root", "children": [
      {"type": "button", "id": "x", "label": "Go", "classes": ["a b", ""], "className": "c"},
      {"type": "text", "targetId": "", "id": "y"},
      {"type": "text"},
      {"type": "tabs", "tabs": [{"type": "button", "id": "hidden"}]}]}})");
  // The walk gives five records, parents first: the row, x, y, the text without an id, and the
  // tabs node. The button inside the tabs is not visited.
  const Json tree = collectTreeTargets(definition);
  ASSERT_EQ(tree.size(), 5u);
  // The missing targetId is filled from the id. The class "a b" is split in two, the empty one is
  // dropped, and className is added at the end.
  EXPECT_EQ(tree[1], (Json{{"id", "x"}, {"targetId", "x"}, {"type", "button"}, {"label", "Go"},
                           {"classes", {"a", "b", "c"}}, {"className", "c"}}));

  host.publishAppDefinition(definition);
  build();
  // Put in after the build, so that both sources hold an x, one of type live and one of type
  // button, and the merge has to choose.
  TargetRegistry::instance().put("x", Json{{"targetId", "x"}, {"id", "x"}, {"type", "live"}});
  const Json merged = mergedTargetRegistry(view->state());
  EXPECT_EQ(merged["x"]["type"], "button") << "a definition node wins over the live record";
  // This node has an empty targetId, so its id serves as the key.
  EXPECT_EQ(merged["y"]["id"], "y");
  EXPECT_FALSE(merged.contains("hidden"));
  EXPECT_TRUE(merged.contains("core.request.sendButton"));
  EXPECT_TRUE(merged.contains("response.statusCode"));
}

TEST_F(CoreTargetsTest, UiStateSnapshot) {
  build();
  StudioViewState& state = view->state();
  Json snapshot = buildUiStateSnapshot(state);
  // The fixed entries exist before any input does; with no active request the method reads GET and
  // the others are empty.
  EXPECT_EQ(snapshot["urlInput"], (Json{{"value", ""}}));
  EXPECT_EQ(snapshot["methodDropdown"], (Json{{"value", "GET"}}));
  EXPECT_EQ(snapshot["bodyEditor"], (Json{{"value", ""}}));

  state.ensureInputController("urlInput")->setText("typed");
  state.ensureInputController("kvTable.Field.add.key")->setText("k");
  state.ensureInputController("other")->setText("o");
  // The input is marked before it gets its text, and must then be left out of the snapshot as a
  // whole, not just emptied.
  markSecretInput("secretField");
  state.ensureInputController("secretField")->setText("sk-1234567890abcdefgh");
  // The draft is an array where text is expected; the snapshot writes it as compact JSON.
  store.pluginData["variableImporter"] = Json{{"draft", {{"paste", Json::array({1, "a"})}}}};
  snapshot = buildUiStateSnapshot(state);
  EXPECT_EQ(snapshot.begin().key(), "urlInput");
  EXPECT_EQ(snapshot["urlInput"]["value"], "typed");
  EXPECT_FALSE(snapshot.contains("secretField"));
  EXPECT_EQ(snapshot["variablePasteInput"]["value"], R"([1,"a"])");

  // The set limits which typed inputs are taken over, so "other" is gone. The four fixed entries
  // and the paste draft stay although the set does not name them.
  const Json filtered = buildUiStateSnapshot(state, std::set<std::string>{"kvTable.Field.add.key"});
  EXPECT_EQ(keysOf(filtered), (std::vector<std::string>{"urlInput", "methodDropdown", "requestNameInput", "bodyEditor",
                                                        "kvTable.Field.add.key", "variablePasteInput"}));
  EXPECT_EQ(filtered["urlInput"]["value"], "") << "a filtered-out input keeps the fixed bound value";
}

// A target counts as secret in two ways: by its marked id, as with builderKey, or by what it is
// bound to, as with keyCopy, which is never marked and has blanks around its bind. Both value and
// text are removed, since either may hold the key; the other fields stay as they were.
TEST(SecretTargets, RegistryRecordsOfSecretTargetsKeepNoValue) {
  markSecretInput("builderKey");
  const Json registry = {{"builderKey", {{"id", "builderKey"}, {"type", "input"}, {"value", "sk-a"}, {"text", "sk-a"}}},
                         {"keyCopy", {{"id", "keyCopy"}, {"bind", " pluginData.openAiApiKey "}, {"value", "sk-b"}}},
                         {"urlInput", {{"id", "urlInput"}, {"bind", "activeRequest.url"}, {"value", "https://x/"}}}};
  const Json scrubbed = withoutSecretValues(registry);
  EXPECT_EQ(scrubbed["builderKey"], (Json{{"id", "builderKey"}, {"type", "input"}}));
  EXPECT_EQ(scrubbed["keyCopy"], (Json{{"id", "keyCopy"}, {"bind", " pluginData.openAiApiKey "}}));
  EXPECT_EQ(scrubbed["urlInput"], registry["urlInput"]);
}

}  // namespace
}  // namespace korvane
