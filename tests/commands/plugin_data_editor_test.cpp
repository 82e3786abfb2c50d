// The plugin data editor over fake dialogs: rows from the entry, what Save writes (and that it is
// saved), Cancel and dismissal, the raw JSON edit and its refusals, and entries of the wrong kind.
#include "commands/plugin_data_editor.h"

#include "core/error.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <deque>

namespace korvane {
namespace {

using test::awaitTask;

// Answers the editor and the raw JSON dialog from scripts the test sets up.
class FakeEditorDialogs final : public VariablesEditorDialogs {
 public:
  std::optional<bool> editorAnswer = true;
  // Runs while the editor is open: edits the rows, presses "JSON".
  std::function<QCoro::Task<>(std::shared_ptr<VariablesEditorSession>)> whileOpen;
  std::deque<std::optional<std::string>> rawAnswers;  // what each raw JSON dialog answers
  std::vector<std::string> titles;
  std::vector<std::string> rawTexts;
  std::vector<std::vector<VariableRow>> openedWith;

  QCoro::Task<std::optional<bool>> showVariablesEditor(std::shared_ptr<VariablesEditorSession> session) override {
    titles.push_back(variablesEditorTitle(session->working));
    openedWith.push_back(session->rows);
    if (whileOpen) co_await whileOpen(session);
    co_return editorAnswer;
  }
  QCoro::Task<std::optional<std::string>> showRawJson(std::string text) override {
    rawTexts.push_back(text);
    std::optional<std::string> answer;
    if (!rawAnswers.empty()) {
      answer = rawAnswers.front();
      rawAnswers.pop_front();
    }
    co_return answer;
  }
};

class PluginDataEditor : public ::testing::Test {
 protected:
  void edit(const Json& value) {
    awaitTask(editPluginDataVariables(studio.services, dialogs, Json{{"key", "env"}, {"value", value}}));
  }
  // Presses "JSON" once while the editor is open and records its answer.
  void pressJsonOnce() {
    dialogs->whileOpen = [this](std::shared_ptr<VariablesEditorSession> s) -> QCoro::Task<> {
      jsonAnswers.push_back(co_await s->editAsJson());
    };
  }
  std::vector<std::string> notices() const { return studio.callsStartingWith("notice "); }

  test::FakeStudio studio;
  std::shared_ptr<FakeEditorDialogs> dialogs = std::make_shared<FakeEditorDialogs>();
  std::vector<bool> jsonAnswers;
};

TEST_F(PluginDataEditor, SaveWritesTheRowsMergedOverTheStoredEntryAndSavesTheWorkspace) {
  studio.store.pluginData["env"] = {{"name", "Dev"}, {"kept", 1}, {"variables", {{"old", "x"}}}};
  dialogs->whileOpen = [](std::shared_ptr<VariablesEditorSession> s) -> QCoro::Task<> {
    s->rows = {{"a", "1"}, {"  ", "dropped"}, {" a ", "2"}, {"b", ""}};
    co_return;
  };
  const int passes = studio.store.saveState().completedPasses;
  edit({{"name", "Dev"}, {"variables", {{"old", "x"}, {"n", nullptr}}}});
  EXPECT_EQ(dialogs->titles, std::vector<std::string>{"Edit Dev"});
  EXPECT_EQ(dialogs->openedWith[0], (std::vector<VariableRow>{{"old", "x"}, {"n", ""}}));
  EXPECT_EQ(studio.store.pluginData["env"].dump(), R"({"name":"Dev","kept":1,"variables":{"a":"2","b":""}})");
  EXPECT_EQ(studio.notifications, 1);
  // The edit reaches disk without waiting for some other change to save the workspace.
  EXPECT_GT(studio.store.saveState().completedPasses, passes);
}

TEST_F(PluginDataEditor, CancelOrDismissWritesNothing) {
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    dialogs->editorAnswer = answer;
    edit(Json());
  }
  EXPECT_EQ(dialogs->titles, (std::vector<std::string>{"Edit Environment", "Edit Environment"}));
  EXPECT_FALSE(studio.store.pluginData.contains("env"));
  EXPECT_EQ(studio.store.saveState().completedPasses, 0);
}

TEST_F(PluginDataEditor, SaveWritesWhatTheRawJsonLeftAndKeepsMembersTheDialogNeverShowed) {
  studio.store.pluginData["env"] = {
      {"name", "Dev"}, {"extra", true}, {"unseen", 7}, {"variables", {{"x", "1"}, {"y", "2"}}}};
  dialogs->rawAnswers = {R"({"name": "Prod", "variables": {"x": 5, "z": null}})"};
  pressJsonOnce();
  edit({{"name", "Dev"}, {"extra", true}, {"variables", {{"x", "1"}, {"y", "2"}}}});
  EXPECT_EQ(jsonAnswers, std::vector<bool>{true});
  EXPECT_EQ(dialogs->rawTexts[0], "{\n  \"name\": \"Dev\",\n  \"extra\": true,\n  \"variables\": {\n    \"x\": \"1\",\n    \"y\": \"2\"\n  }\n}");
  // The member and the variable removed in the raw JSON are gone; a member the dialog was not handed
  // (kept in the stored entry only) stays, since the write merges over the stored entry.
  EXPECT_EQ(studio.store.pluginData["env"].dump(), R"({"name":"Prod","unseen":7,"variables":{"x":"5","z":""}})");
  EXPECT_EQ(studio.notifications, 1);
}

TEST_F(PluginDataEditor, RawJsonRefusalsShowANoticeAndKeepTheRows) {
  struct Case {
    const char* text;
    const char* notice;
  };
  const Case cases[] = {
      {"[1, 2]", "notice Invalid JSON: Exception: JSON must be an object"},
      {R"({"variables": [1]})", "notice Invalid JSON: Exception: JSON variables must be an object"},
      {"{broken", "notice Invalid JSON: Exception: The text is not valid JSON"},
  };
  for (const auto& c : cases) {
    studio.calls.clear();
    jsonAnswers.clear();
    dialogs->rawAnswers = {std::string(c.text)};
    pressJsonOnce();
    edit({{"variables", {{"v", "1"}}}});
    EXPECT_EQ(jsonAnswers, std::vector<bool>{false}) << c.text;
    EXPECT_EQ(notices(), std::vector<std::string>{c.notice});
    EXPECT_EQ(studio.store.pluginData["env"]["variables"], Json({{"v", "1"}})) << c.text;
  }
  // Cancelling the raw dialog changes nothing and shows nothing.
  studio.calls.clear();
  jsonAnswers.clear();
  dialogs->rawAnswers = {std::nullopt};
  pressJsonOnce();
  edit({{"variables", {{"v", "2"}}}});
  EXPECT_EQ(jsonAnswers, std::vector<bool>{false});
  EXPECT_TRUE(notices().empty());
}

TEST_F(PluginDataEditor, EntriesOfTheWrongKindFailBeforeAnyDialog) {
  EXPECT_THROW(edit("text"), AppException);
  EXPECT_THROW(edit({{"variables", Json::array()}}), AppException);
  EXPECT_TRUE(dialogs->titles.empty());
  EXPECT_FALSE(studio.store.pluginData.contains("env"));
}

}  // namespace
}  // namespace korvane
