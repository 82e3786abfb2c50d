// A transform reads the plugin data through maps made on use (`ctx.pluginData` and the state's,
// without the hidden keys). Whatever the transform does with them, it must see what a plain map parsed
// from the plugin data and a plain copy of it without the hidden keys would show, and nothing one
// rebuild's transform changes may reach the next rebuild. An entry named `__proto__` is a member of
// both maps, as it is of a map JSON.parse makes, never their prototype.
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_state.h"
#include "rebuild_fake_host.h"

#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

Json dataWithHiddenKeys() {
  Json data = Json::object();
  for (int i = 0; i < 150; ++i) data["entry" + std::to_string(i)] = Json{{"n", i}, {"tags", {"a", "b"}}};
  data["uiRobot"] = Json{{"running", false}};
  data["10"] = "ten";
  data["openAiApiKey"] = "sk-kept-from-plugins";
  data["2"] = "two";
  data["pluginDebugLogs"] = Json::array({"log"});
  data["__proto__"] = Json{{"own", true}};
  data["long"] = std::string(std::size_t{1} << 17, 'l');
  return data;
}

class RebuildPluginDataViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setTestEnvironment(true);
    host.data = dataWithHiddenKeys();
  }
  void TearDown() override { setTestEnvironment(false); }

  // What `body` (a function body using `data`, the plugin data, and `state`, the state's) answers in
  // a transform: through the maps the rebuild hands over, or through plain maps parsed in the script.
  Json answer(const std::string& body, bool plain) {
    std::string setup = "var data = ctx.pluginData, state = ctx.state.pluginData;\n";
    if (plain) {
      Json hidden = Json::array();
      for (const char* key : kHiddenPluginDataKeys) hidden.push_back(key);
      setup = "var data = JSON.parse(" + jsonStringLiteral(dumpCompact(pluginDataForTransform(host.data))) +
              ");\nvar hidden = " + dumpCompact(hidden) +
              ";\nvar state = {};\n"
              "for (var k in data) {\n"
              "  if (hidden.indexOf(k) >= 0) continue;\n"
              "  Object.defineProperty(state, k, { value: data[k], writable: true, enumerable: true, configurable: true });\n"
              "}\n";
    }
    host.plugins = {pluginFromSource(
        "viewer", "module.exports = { transformApp: function (ctx) {\n" + setup +
                      "var seen = (function () {\n" + body +
                      "\n})();\n"
                      "ctx.api.ui.append(ctx.app, 'mainPanel', { type: 'text', id: 'seen', text: JSON.stringify(seen) });\n"
                      "return ctx.app; } };")};
    test::waitForTask(rebuilder.rebuildAppDefinition());
    const Json def = appDefinitionForPlugins(host.definition);
    for (const Json& child : def["layout"]["children"][1]["children"])
      if (child.value("id", "") == "seen") return Json::parse(child.value("text", "null"));
    ADD_FAILURE() << "the transform did not apply";
    return Json();
  }

  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

TEST_F(RebuildPluginDataViewTest, TheTransformsMapsBehaveAsPlainMapsWhateverATransformDoes) {
  const char* bodies[] = {
      "return [Object.keys(data), Object.keys(state), data, state];",
      "data.entry5.n = 'x'; data.entry5.tags.push('c');\n"
      "return [state.entry5, state.entry5 === data.entry5, data.long.length];",
      "delete data.entry3; data.entry4 = 4; data.added = 1;\n"
      "return [Object.keys(state).length, state.entry3, state.entry4, 'entry3' in data, state.added, Object.keys(data)];",
      "state.uiRobot = 1; delete state.entry0;\n"
      "return [Object.keys(state), 'uiRobot' in state, data.uiRobot, 'openAiApiKey' in data, 'openAiApiKey' in state,\n"
      "        state.pluginDebugLogs, data.pluginDebugLogs, data.entry0];",
      "var k = []; for (var x in state) k.push(x);\n"
      "return [k, 'pluginDebugLogs' in state, state.hasOwnProperty('uiRobot'), data.hasOwnProperty('uiRobot'),\n"
      "        Object.prototype.hasOwnProperty.call(state, 'entry9'), JSON.stringify(state)];",
      "void state.entry2; Object.freeze(state); state.entry2 = 0; state.entry1 = 0; state.fresh = 1;\n"
      "return [Object.isFrozen(state), state.entry2, state.entry1, data.entry1, state.fresh, Object.keys(state)];",
      "void state.entry7; data.entry7 = 'replaced'; data.entry8 = 'before read';\n"
      "return [state.entry7, data.entry7, state.entry8, Object.entries(state).length, Object.entries(data).length];",
      "return [data['__proto__'], state['__proto__'], Object.getPrototypeOf(state) === Object.prototype,\n"
      "        typeof data.toString, 'toString' in state, data['2'], state['10'], Object.assign({}, state)];",
      "Object.defineProperty(state, 'entry6', { enumerable: false }); delete data.entry6;\n"
      "return [Object.keys(state).indexOf('entry6'), state.entry6, data.entry6, Object.getOwnPropertyNames(state).length];",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const Json plain = answer(body, true);
    // Twice: the second rebuild finds the entries known already and must not see what the first changed.
    for (int pass = 0; pass < 2; ++pass) {
      const Json shown = answer(body, false);
      // The answers hold the long string: what a difference shows is cut short.
      EXPECT_TRUE(shown == plain) << "pass " << pass << "\nshown: " << dumpCompact(shown).substr(0, 4000)
                                  << "\nplain: " << dumpCompact(plain).substr(0, 4000);
    }
  }
  // What the transforms changed stays theirs: the host's plugin data is as it was.
  EXPECT_EQ(host.data, dataWithHiddenKeys());
  EXPECT_EQ(appDefinitionForPlugins(host.definition)["pluginData"], pluginDataForTransform(dataWithHiddenKeys()));
}

}  // namespace
}  // namespace korvane
