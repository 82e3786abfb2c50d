// Every name and alias of the action vocabulary that the runtime or the plugin action dispatcher
// carries out (itself or by handing it on) reaches a handler: something observable happens, and
// with every subsystem entry point in place nothing answers "not available yet".
#include "commands/action_vocabulary.h"
#include "commands/feature_unavailable.h"
#include "commands/plugin_action_dispatcher.h"
#include "commands/runtime_action_dispatcher.h"
#include "core/unsupported_operation.h"

#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// One action map that gives every branch the keys it needs to do something.
Json actionNamed(const std::string& name) {
  return Json{{"__action", name},
              {"targetId", "t"},
              {"key", "k"},
              {"value", "v"},
              {"message", "m"},
              {"props", {{"label", "L"}}},
              {"node", {{"type", "text"}}},
              {"className", "c"},
              {"fields", {{"pluginData.field", "1"}}},
              {"command", "c"},
              {"actions", Json::array({Json{{"__action", "ui.hide"}, {"targetId", "inMulti"}}})}};
}

class VocabularyDispatch : public ::testing::Test {
 protected:
  VocabularyDispatch() {
    for (int e = 0; e <= static_cast<int>(ActionEntry::transcribeAudio); ++e)
      studio.families->handlers[static_cast<ActionEntry>(e)] = [this](Json) -> QCoro::Task<> {
        ++entryCalls;
        co_return;
      };
    studio.targets->startRecordingWith = [this] { studio.calls.push_back("startRecording"); };
    studio.targets->stopRecordingWith = [this]() -> QCoro::Task<> {
      studio.calls.push_back("stopRecording");
      co_return;
    };
    studio.commands["c"] = [](const Json&) { return Json(); };
  }

  // Dispatches one action and tells whether anything observable happened.
  bool reachesAHandler(const std::string& name, bool runtime) {
    studio.calls.clear();
    studio.dialogs->shown.clear();
    studio.registry.resetRuntimeUi();
    studio.registry.setHidden("x", true);  // so that showing everything changes something
    studio.registryChanges = 0;
    studio.notifications = 0;
    entryCalls = 0;
    if (runtime)
      awaitTask(dispatchRuntimeAction(studio.services, actionNamed(name)));
    else
      awaitTask(dispatchPluginAction(studio.services, actionNamed(name)));
    for (const auto& shown : studio.dialogs->shown)
      EXPECT_NE(shown.title, kNotAvailableTitle) << name << ": " << shown.message;
    return !studio.calls.empty() || !studio.dialogs->shown.empty() || studio.registryChanges > 0 ||
           studio.notifications > 0 || entryCalls > 0;
  }

  test::FakeStudio studio;
  int entryCalls = 0;
};

std::vector<std::string> namesOf(const ActionVocabularyEntry& entry) {
  std::vector<std::string> names = entry.names;
  names.insert(names.end(), entry.aliases.begin(), entry.aliases.end());
  return names;
}

TEST_F(VocabularyDispatch, EveryRuntimeNameReachesItsHandler) {
  int checked = 0;
  for (const auto& entry : actionVocabulary()) {
    for (const auto& name : namesOf(entry)) {
      if (entry.runtime == "refused") {
        EXPECT_THROW(awaitTask(dispatchRuntimeAction(studio.services, actionNamed(name))), UnsupportedOperation) << name;
        continue;
      }
      if (entry.runtime != "yes" && entry.runtime != "to P") continue;
      EXPECT_TRUE(reachesAHandler(name, true)) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
}

TEST_F(VocabularyDispatch, EveryPluginDispatcherNameReachesItsHandler) {
  int checked = 0;
  for (const auto& entry : actionVocabulary()) {
    if (entry.plugin != "yes" && entry.plugin != "to N") continue;
    for (const auto& name : namesOf(entry)) {
      EXPECT_TRUE(reachesAHandler(name, false)) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 40);
}

// The plugin action dispatcher carries out the chaining names instead of dropping them.
TEST_F(VocabularyDispatch, PluginDispatcherRunsCommandsTriggersAndSends) {
  awaitTask(dispatchPluginAction(studio.services, Json{{"action", "runCommand"}, {"command", "c"}}));
  awaitTask(dispatchPluginAction(studio.services, Json{{"__action", "triggerTarget"}, {"targetId", "t"}}));
  awaitTask(dispatchPluginAction(studio.services, Json{{"__action", "sendRequest"}}));
  studio.commands["core.request.send"] = [](const Json& args) {
    return Json{{"__action", "setPluginData"}, {"key", "sent"}, {"value", args["afterSendCommand"]}};
  };
  awaitTask(dispatchPluginAction(studio.services, Json{{"__action", "sendRequest"}, {"afterSendCommand", "after"}}));
  EXPECT_EQ(studio.callsStartingWith("run "),
            (std::vector<std::string>{"run c {}", R"(run core.request.send {"afterSendCommand":"after"})"}));
  EXPECT_EQ(studio.callsStartingWith("trigger"), std::vector<std::string>{"trigger t"});
  EXPECT_EQ(studio.callsStartingWith("send"), std::vector<std::string>{"send"});
  EXPECT_EQ(studio.store.pluginData["sent"], "after");  // the send's answer was dispatched
}

}  // namespace
}  // namespace korvane
