/*
 * Pins down how action names are spelled, translated and grouped. The first test walks the
 * vocabulary itself for duplicates, and the next three feed names to the dispatcher, router and
 * runtime UI lookups, which give different answers for some of the same names. The last two cover
 * the step before and after a lookup: which key of an action map supplies the name, and which
 * group a name or map belongs to. The tests share no state, and each table row stands alone, so a
 * new name can be added as one more row.
 */
#include "commands/action_vocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

// One set collects names, aliases and router aliases over all entries, so a spelling may occur
// once in the whole vocabulary, not just once per group. An alias repeated as a router alias of
// the same entry fails too. The comparison is exact, so spellings that differ only in case count
// as different.
TEST(ActionVocabulary, EveryNameAndAliasIsDefinedOnce) {
  std::set<std::string> seen;
  for (const auto& entry : actionVocabulary()) {
    ASSERT_FALSE(entry.names.empty());
    for (const auto& group : {entry.names, entry.aliases, entry.routerAliases})
      for (const auto& name : group) EXPECT_TRUE(seen.insert(name).second) << "defined twice: " << name;
  }
}

// An alias resolves to its canonical name, and a name the dispatcher does not know comes back
// unchanged, as "unknownThing" does, so callers need no separate answer for "not found".
TEST(ActionVocabulary, DispatcherAliasesReachTheirCanonicalName) {
  struct Case {
    const char* name;
    const char* canonical;
  };
  const Case cases[] = {
      {"action.multi", "multi"},          {"exportTextFile", "saveTextFile"},
      {"downloadTextFile", "saveTextFile"}, {"bus.publish", "pluginBus.publish"},
      {"ui.resetHidden", "ui.showAll"},   {"ui.clearRuntimeUi", "ui.resetRuntimeUi"},
      {"focus", "ui.focus"},              {"ui.triggerTarget", "triggerTarget"},
      {"request.set", "setRequest"},      {"ui.refresh", "refresh"},
      {"ble", "bluetooth.run"},           {"camera.request", "media.requestCamera"},
      {"secureStorage.run", "platform.run"}, {"workflow.createRecording", "workflow.startRecording"},
      // Router-only aliases are not dispatcher aliases: "storage.set" in a node action runs as a command.
      {"storage.set", "storage.set"},     {"ui.showMessage", "ui.showMessage"},
      {"unknownThing", "unknownThing"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalActionName(c.name), c.canonical) << c.name;
}

TEST(ActionVocabulary, RouterRenamesItsTwentyOnePairsAndActionMulti) {
  struct Case {
    const char* name;
    const char* renamed;
  };
  // The last two rows are counterexamples: the dispatcher turns "exportTextFile" into
  // "saveTextFile" and "ble" into "bluetooth.run", while the router leaves both as they are.
  // "bus.publish" and "action.multi" are renamed alike by both.
  const Case cases[] = {
      {"ui.showMessage", "showMessage"},   {"ui.showModal", "showModal"},        {"ui.showForm", "showForm"},
      {"storage.set", "setPluginData"},    {"storage.setPluginData", "setPluginData"},
      {"storage.edit", "editPluginData"},  {"storage.editPluginData", "editPluginData"},
      {"system.pickFile", "pickTextFile"}, {"system.pickTextFile", "pickTextFile"},
      {"system.saveFile", "saveTextFile"}, {"system.saveTextFile", "saveTextFile"},
      {"request.sendById", "sendRequestById"}, {"collection.add", "addCollection"},
      {"bus.output", "pluginBus.output"},  {"bus.publish", "pluginBus.publish"},
      {"bus.setVariable", "pluginBus.setVariable"}, {"bus.clearTrace", "pluginBus.clearTrace"},
      {"bluetooth.request", "bluetooth.run"}, {"bluetooth.runAction", "bluetooth.run"},
      {"ble.request", "bluetooth.run"},    {"ble.run", "bluetooth.run"},
      {"action.multi", "multi"},           {"exportTextFile", "exportTextFile"},
      {"ble", "ble"},
  };
  for (const auto& c : cases) EXPECT_EQ(routerCanonicalActionName(c.name), c.renamed) << c.name;
}

// Any casing is accepted, but the answer has the vocabulary's own spelling. Aliases are not
// resolved further: "ui.resethidden" gives "ui.resetHidden", not the "ui.showAll" the dispatcher
// would make of it.
TEST(ActionVocabulary, RuntimeUiCommandIdsCompareInLowerCase) {
  EXPECT_EQ(runtimeUiActionForCommand("UI.SETTEXT"), "ui.setText");
  EXPECT_EQ(runtimeUiActionForCommand("ui.resethidden"), "ui.resetHidden");
  EXPECT_EQ(runtimeUiActionForCommand("ui.ClearRuntimeUI"), "ui.clearRuntimeUi");
  // Answered by the router too, so that they take effect on every path that runs them as commands.
  EXPECT_EQ(runtimeUiActionForCommand("UI.Disable"), "ui.disable");
  EXPECT_EQ(runtimeUiActionForCommand("ui.enable"), "ui.enable");
  EXPECT_EQ(runtimeUiActionForCommand("ui.focus"), "ui.focus");
  EXPECT_EQ(runtimeUiActionForCommand("ui.requestfocus"), "ui.requestFocus");
  // Blanks are not trimmed, so "ui.setText " with its trailing space finds nothing. "focus" is a
  // dispatcher alias but no runtime UI command id.
  for (const char* notBuiltIn : {"focus", "ui.triggerTarget", "ui.setText ", "ui.ownership.inspect"})
    EXPECT_FALSE(runtimeUiActionForCommand(notBuiltIn)) << notBuiltIn;
}

// The three readers differ in which key they trust: the first looks only at "__action", the plugin
// reader prefers "__action" and falls back to "action", and the node reader prefers "action" and
// falls back to "__action".
TEST(ActionVocabulary, NamesAreReadFromTheKeysEachDispatcherUses) {
  const Json both = {{"__action", "ui.hide"}, {"action", "ui.show"}};
  const Json onlyAction = {{"action", "ui.hide"}};
  const Json inner = {{"action", {{"__action", "x"}}}, {"__action", "outer"}};
  EXPECT_EQ(actionNameOf(both), "ui.hide");
  EXPECT_EQ(actionNameOf(onlyAction), "");
  EXPECT_EQ(pluginActionNameOf(onlyAction), "ui.hide");
  EXPECT_EQ(pluginActionNameOf(both), "ui.hide");
  EXPECT_EQ(nodeActionNameOf(both), "ui.show");
  // An "action" that is present but holds a map gives an empty name. The node reader does not fall
  // back to "outer", as it does in the next check, where "action" is absent.
  EXPECT_EQ(nodeActionNameOf(inner), "");
  EXPECT_EQ(nodeActionNameOf(Json{{"__action", "close"}}), "close");
}

// The UI-only check takes the whole action and reads its "__action" key, so the same name under
// "action" or as bare text does not count. The other checks take a name and respect case:
// "uiRobot.click" is a robot action, "UiRobot.run" is not.
TEST(ActionVocabulary, Classifications) {
  EXPECT_TRUE(isUiOnlyAction(Json{{"__action", "showMessage"}}));
  EXPECT_TRUE(isUiOnlyAction(Json{{"__action", "ui.resetRuntimeMutations"}}));
  EXPECT_FALSE(isUiOnlyAction(Json{{"__action", "ui.append"}}));
  EXPECT_FALSE(isUiOnlyAction(Json{{"action", "showMessage"}}));
  EXPECT_FALSE(isUiOnlyAction(Json("showMessage")));
  EXPECT_TRUE(isDeviceActionName("ble"));
  EXPECT_TRUE(isDeviceActionName("microphone.stopRecording"));
  EXPECT_FALSE(isDeviceActionName("platform.run"));
  EXPECT_TRUE(isRobotActionName("uiRobot.click"));
  EXPECT_TRUE(isRobotActionName("robot.run"));
  EXPECT_TRUE(isRobotActionName("test.runUiRobot"));
  EXPECT_FALSE(isRobotActionName("UiRobot.run"));
  EXPECT_TRUE(isHandedBackActionName("workflow.createRecording"));
  EXPECT_TRUE(isHandedBackActionName("bluetooth"));
  EXPECT_FALSE(isHandedBackActionName("setPluginData"));
}

}  // namespace
}  // namespace korvane
