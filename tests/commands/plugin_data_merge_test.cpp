// Plugin data merge for "setPluginData", the variable importer's whole-entry rule and its inputs.
#include "commands/plugin_data_merge.h"

#include "workspace/workspace_store.h"
#include "renderer/studio_view.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Runs one merge for each case against a fresh store. Keys at the top level combine, so
// {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3}. A nested map is replaced, so "n" loses its "y".
// If either side is not a map, the new value takes the entry's place, and null counts as such a
// value.
TEST(MergePluginDataEntry, MapsMergeOneLevelOtherValuesReplace) {
  struct Case {
    const char* what;
    Json stored;  // null: no entry
    Json value;
    Json expected;
  };
  const Case cases[] = {
      {"map over map", {{"a", 1}, {"b", 2}}, {{"b", 3}}, {{"a", 1}, {"b", 3}}},
      {"one level deep only", {{"n", {{"x", 1}, {"y", 2}}}}, {{"n", {{"x", 5}}}}, {{"n", {{"x", 5}}}}},
      {"number over map", {{"a", 1}}, 5, 5},
      {"null is stored", {{"a", 1}}, nullptr, nullptr},
      {"map over number", 5, {{"a", 1}}, {{"a", 1}}},
      {"new entry", nullptr, {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    int notified = 0;
    store.addListener([&] { ++notified; });
    // A null in the table leaves the key absent, so the "new entry" case merges into an empty
    // store.
    if (!c.stored.is_null()) store.pluginData["k"] = c.stored;
    // The blanks around the key must be trimmed, since the result is looked up under "k".
    mergePluginDataEntry(store, " k ", c.value, false, {});
    ASSERT_TRUE(store.pluginData.contains("k")) << c.what;
    EXPECT_EQ(store.pluginData["k"], c.expected) << c.what;
    EXPECT_EQ(notified, 0) << c.what;  // callers notify
  }
}

// The importer's entry does not follow the one-level merge: {"name":"New"} over the stored map
// drops "draft", which an ordinary merge would have kept. A value that is not a map, such as
// "text", replaces the entry and disposes no inputs.
TEST(MergePluginDataEntry, VariableImporterIsReplacedWholeAndItsDraftInputsRebuilt) {
  struct Case {
    const char* what;
    std::string key;
    Json value;
    bool preserveInputs;
    Json expected;
    bool disposed;
  };
  const Json stored{{"draft", {{"paste", "typed"}}}, {"name", "Env"}};
  const Case cases[] = {
      {"replaced, inputs dropped", "variableImporter", {{"name", "New"}}, false, {{"name", "New"}}, true},
      {"blanks around the key", "  variableImporter ", {{"name", "New"}}, false, {{"name", "New"}}, true},
      {"inputs kept on request", "variableImporter", {{"name", "New"}}, true, {{"name", "New"}}, false},
      {"not a map: the ordinary rule", "variableImporter", "text", false, "text", false},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    store.pluginData["variableImporter"] = stored;
    std::vector<std::string> disposedPaths;
    // Stands in for the real disposal by trying the predicate on three sample paths. The draft
    // path may match, while the importer's name and the request URL must not.
    auto dispose = [&](const BindPathPredicate& matches) {
      for (const char* path : {"pluginData.variableImporter.draft.paste", "pluginData.variableImporter.name",
                               "activeRequest.url"})
        if (matches(path)) disposedPaths.push_back(path);
    };
    mergePluginDataEntry(store, c.key, c.value, c.preserveInputs, dispose);
    EXPECT_EQ(store.pluginData["variableImporter"], c.expected) << c.what;
    EXPECT_EQ(disposedPaths, c.disposed ? std::vector<std::string>{"pluginData.variableImporter.draft.paste"}
                                        : std::vector<std::string>{})
        << c.what;
  }
}

// A studio view in a shown window whose live inputs the tests register by hand, as input builders do.
class LiveInputs : public ::testing::Test {
 protected:
  // Keyboard focus needs an active window, so the window is shown and activated before a test
  // checks hasFocus.
  void SetUp() override {
    window.resize(400, 300);
    view = new StudioView(&store, nullptr, StudioViewRole::main, &window);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
  }
  // The bind table is reached through a free function and not through the fixture, so ids are
  // removed here to keep them out of later tests. Erasing an id that disposal already removed does
  // nothing.
  void TearDown() override {
    for (const auto& id : ids) inputBinds().erase(id);
  }
  // Registers the input in the three places disposal has to clear: its controller, its focus
  // handle and its bind path. The window owns the widget.
  QLineEdit* addInput(const std::string& id, const std::string& bind, const QString& text) {
    auto* edit = new QLineEdit(text, &window);
    edit->show();
    view->state().ensureInputController(id, text);
    view->state().inputFocusHandles[id] = edit;
    inputBinds()[id] = bind;
    ids.push_back(id);
    return edit;
  }
  // Each pass handles the pending events once, giving a waiting focus request a chance to try
  // again.
  static void frames(int count) {
    for (int i = 0; i < count; ++i) QApplication::processEvents();
  }
  WorkspaceStore store;
  QWidget window;
  StudioView* view = nullptr;
  std::vector<std::string> ids;
};

TEST_F(LiveInputs, DisposalForgetsOnlyMatchingInputs) {
  QLineEdit* draft = addInput("draftPaste", "pluginData.variableImporter.draft.paste", "typed");
  addInput("url", "activeRequest.url", "http://x");
  // Focus is set first so that the check below shows disposal taking it away.
  draft->setFocus();
  disposeBoundInputsWhere(view->state(), isVariableImporterDraftPath);
  StudioViewState& state = view->state();
  EXPECT_EQ(state.inputController("draftPaste"), nullptr);
  EXPECT_FALSE(state.inputFocusHandles.count("draftPaste"));
  EXPECT_FALSE(inputBinds().count("draftPaste"));
  EXPECT_FALSE(draft->hasFocus());
  EXPECT_NE(state.inputController("url"), nullptr);
  EXPECT_EQ(inputBinds()["url"], "activeRequest.url");
}

TEST_F(LiveInputs, FocusWaitsForTheInputAndPutsTheCaretAtTheEnd) {
  focusTarget(view->state(), " later ");
  frames(2);
  QLineEdit* edit = addInput("later", "", "hello");
  // A line edit built with text starts with its caret at the end, so it is moved to 0 to make the
  // 5 below, the length of "hello", a result of the focus request.
  edit->setCursorPosition(0);
  frames(6);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->cursorPosition(), 5);
  EXPECT_EQ(view->state().inputController("later")->cursorPosition(), 5);
}

TEST_F(LiveInputs, FocusGivesUpAfterItsAttempts) {
  focusTarget(view->state(), "never");
  // Eight passes use up the attempts, so an input that appears afterwards stays unfocused. The
  // test above registers its input after two passes, while the request is still waiting.
  frames(8);
  QLineEdit* edit = addInput("never", "", "x");
  frames(4);
  EXPECT_FALSE(edit->hasFocus());

  // A blank id requests nothing, even when an input is registered under exactly those blanks.
  QLineEdit* blank = addInput("   ", "", "x");
  focusTarget(view->state(), "   ");
  frames(3);
  EXPECT_FALSE(blank->hasFocus());
}

}  // namespace
}  // namespace korvane
