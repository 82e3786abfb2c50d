// The plugin bus over a real store: its actions, the value and trace caps, private names kept out of
// the saved entry, the state plugins are given, and a real plugin writing and reading a variable.
#include "commands/plugin_bus_state.h"

#include "commands/host_command_context.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "plugins/plugin_host.h"
#include "requests/http_variables.h"
#include "support/await_task.h"
#include "support/temp_support_dir.h"
#include "workspace/app_state.h"
#include "workspace/workspace_saving.h"
#include "workspace/workspace_store.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Counts immediate saves only. A bus action that merely scheduled its save would leave the counter
// unchanged and fail the tests that compare it.
struct CountingSaving final : WorkspaceSaving {
  int saves = 0;
  void scheduleSave() override {}
  QCoro::Task<> saveNow() override {
    ++saves;
    co_return;
  }
};

// Runs a bus over a real store and a counting saver. Both are declared before the bus because
// members are built in declaration order and the bus is constructed from them.
class PluginBusTest : public ::testing::Test {
 protected:
  WorkspaceStore store;
  CountingSaving saving;
  PluginBusState bus{store, saving};

  // Waits until the action's task has finished, so a test can look at the store and the save count
  // right after the call.
  Json apply(Json action, std::optional<std::string> pluginId = std::nullopt) {
    return test::awaitTask(bus.applyBusAction(std::move(action), std::move(pluginId)));
  }
  // Returns the sentence of an AppException, or "no failure" when the action went through. Another
  // kind of exception is not caught here and fails the test by itself.
  std::string failure(Json action) {
    try {
      apply(std::move(action));
    } catch (const AppException& e) {
      return e.sentence();
    }
    return "no failure";
  }
  // Returns a copy of the entry as it is at this moment, so a result taken before an action does
  // not show what that action wrote. Call it again after each write.
  Json stored() const { return mapOf(store.pluginData, "pluginBus"); }
  // Needs at least one trace entry, so call it after an action that leaves one.
  Json lastTrace() const { return stored()["trace"].back(); }
};

// A text whose JSON literal has exactly `units` characters.
Json textOfJsonLength(std::size_t units) { return Json(std::string(units - 2, 'a')); }

TEST_F(PluginBusTest, WritesStoreTraceAndSaveByTheirActionTable) {
  struct Case {
    const char* what;
    Json action;
    std::optional<std::string> pluginId;
    const char* storedPath;  // where the write lands in the stored bus
    Json storedValue;
    Json trace;              // the last trace entry without id and at
  };
  // The expected traces also pin the normalising: the alias "bus.output" is recorded as
  // "pluginBus.output", and the key " total " is stored and traced as "total". A missing plugin id
  // is traced as null, not left out.
  const Case cases[] = {
      {"alias with a padded key", Json{{"__action", "bus.output"}, {"key", " total "}, {"value", 3}}, "p1",
       "/variables/total", 3,
       Json{{"type", "pluginBus.output"}, {"pluginId", "p1"}, {"name", "total"}, {"private", false}, {"value", 3}}},
      {"data without a value key", Json{{"action", "pluginBus.setVariable"}, {"name", "d"}, {"data", "x"}},
       std::nullopt, "/variables/d", "x",
       Json{{"type", "pluginBus.setVariable"}, {"pluginId", nullptr}, {"name", "d"}, {"private", false},
            {"value", "x"}}},
      {"null value beats data", Json{{"__action", "pluginBus.output"}, {"name", "n"}, {"value", nullptr}, {"data", 1}},
       std::nullopt, "/variables/n", nullptr,
       Json{{"type", "pluginBus.output"}, {"pluginId", nullptr}, {"name", "n"}, {"private", false},
            {"value", nullptr}}},
      {"plugin id from the action", Json{{"__action", "bus.publish"}, {"name", "ch"}, {"value", 7}, {"pluginId", "q"}},
       std::nullopt, "/channels/ch/data", 7,
       Json{{"type", "pluginBus.publish"}, {"pluginId", "q"}, {"channel", "ch"}, {"private", false}, {"data", 7}}},
  };
  // The cases share one store and one saver, so the expected count grows by one per case, from 1
  // to 4. A case that saved twice or not at all would fail here.
  int saves = 0;
  for (const auto& c : cases) {
    Json after = apply(c.action, c.pluginId);
    // The action answers with the bus as stored, which lets a caller go on without reading the
    // store again.
    EXPECT_EQ(after, stored()) << c.what;
    EXPECT_EQ(stored()[Json::json_pointer(c.storedPath)], c.storedValue) << c.what;
    Json trace = lastTrace();
    EXPECT_TRUE(trace["id"].is_string() && trace["at"].is_string()) << c.what;
    // The id and time differ from run to run, so they are checked for being text and then removed
    // before the exact comparison.
    trace.erase("id");
    trace.erase("at");
    EXPECT_EQ(trace, c.trace) << c.what;
    EXPECT_EQ(saving.saves, ++saves) << c.what;
  }
  // A channel keeps its own name and its publisher next to the data, while a variable is stored as
  // the bare value.
  EXPECT_EQ(stored()["channels"]["ch"]["channel"], "ch");
  EXPECT_EQ(stored()["channels"]["ch"]["pluginId"], "q");
}

TEST_F(PluginBusTest, FailuresAndUnknownActionsChangeAndSaveNothing) {
  // Seeds the entry directly, past the bus, so there is something to lose if a refused action
  // wrote anyway. The member "other" is none the bus uses in these tests.
  store.pluginData["pluginBus"] = Json{{"variables", {{"keep", 1}}}, {"other", "carried"}};
  // A name of blanks counts as missing: it is trimmed before the check.
  EXPECT_EQ(failure(Json{{"__action", "pluginBus.setVariable"}, {"name", "  "}, {"value", 1}}),
            kBusVariableNameRequired);
  EXPECT_EQ(failure(Json{{"__action", "bus.output"}, {"value", 1}}), kBusVariableNameRequired);
  EXPECT_EQ(failure(Json{{"__action", "pluginBus.publish"}, {"data", 1}}), kBusChannelRequired);
  // An unknown action is no failure. It answers with the unchanged bus and, as the next line
  // shows, does not save.
  EXPECT_EQ(apply(Json{{"__action", "pluginBus.reset"}}), stored());
  EXPECT_EQ(saving.saves, 0);
  EXPECT_EQ(stored(), (Json{{"variables", {{"keep", 1}}}, {"other", "carried"}}));

  // A write that succeeds must also carry the foreign member over, so the entry is updated and not
  // rebuilt from the known parts.
  apply(Json{{"__action", "bus.setVariable"}, {"name", "x"}, {"value", 2}});
  EXPECT_EQ(stored()["other"], "carried");
}

TEST_F(PluginBusTest, TraceKeepsTheLast200AndClearingKeepsVariables) {
  // Writes the values 0 to 200, one more than the trace holds. The oldest entry, value 0, drops
  // out, so the trace starts at 1 and ends at 200.
  for (int i = 0; i < 201; ++i) apply(Json{{"__action", "pluginBus.output"}, {"name", "n"}, {"value", i}});
  ASSERT_EQ(stored()["trace"].size(), kBusTraceLimit);
  EXPECT_EQ(stored()["trace"].front()["value"], 1);
  EXPECT_EQ(lastTrace()["value"], 200);

  apply(Json{{"__action", "bus.clearTrace"}});
  EXPECT_EQ(stored()["trace"], Json::array());
  // The variable holds the last value written. Clearing the trace must not touch it.
  EXPECT_EQ(stored()["variables"], (Json{{"n", 200}}));
}

TEST_F(PluginBusTest, ValuesAreCappedAtTheLimitAndTraceValuesAtASmallSize) {
  // The limit counts the JSON literal with its two quotes. The text here has kBusValueLimit - 2
  // letters, so it sits exactly on the limit and stays whole; one letter more turns it into the
  // truncation record.
  apply(Json{{"__action", "pluginBus.output"}, {"name", "whole"}, {"value", textOfJsonLength(kBusValueLimit)}});
  EXPECT_EQ(stored()["variables"]["whole"], textOfJsonLength(kBusValueLimit));
  apply(Json{{"__action", "pluginBus.output"}, {"name", "cut"}, {"value", textOfJsonLength(kBusValueLimit + 1)}});
  EXPECT_EQ(stored()["variables"]["cut"],
            (Json{{"__truncated", true}, {"type", "string"}, {"bytes", kBusValueLimit + 1}, {"limitBytes", kBusValueLimit}}));
  // A text far over the limit still reports its length.
  apply(Json{{"__action", "pluginBus.publish"}, {"channel", "big"}, {"data", textOfJsonLength(4 * kBusValueLimit)}});
  EXPECT_EQ(stored()["channels"]["big"]["data"]["bytes"], 4 * kBusValueLimit);
  // Plugins see the records whole: their "__truncated" is no private key to strip.
  const Json state = bus.buildBusState();
  // The record's key starts with an underscore, as private keys do, so the filter has to make an
  // exception for it.
  EXPECT_EQ(state["variables"]["cut"], stored()["variables"]["cut"]);
  EXPECT_EQ(state["channels"]["big"]["data"], stored()["channels"]["big"]["data"]);

  // 200 trace entries of the largest value stay small: the trace keeps only a capped copy.
  Json nested = Json{{"list", Json::array({textOfJsonLength(kBusValueLimit - 20)})}};
  // The nested value adds 11 characters around a text literal of kBusValueLimit - 20, which makes
  // kBusValueLimit - 9: it fits as a variable but is far too large for the trace. The 200 writes
  // also push the earlier entries out.
  for (int i = 0; i < 200; ++i) apply(Json{{"__action", "pluginBus.output"}, {"name", "big"}, {"value", nested}});
  EXPECT_EQ(stored()["variables"]["big"], nested);
  EXPECT_EQ(lastTrace()["value"]["__truncated"], true);
  EXPECT_EQ(lastTrace()["value"]["limitBytes"], kBusTraceValueLimit);
  // Allows 300 characters per entry for what surrounds the value, such as id, time, name and
  // separators.
  EXPECT_LT(dumpCompact(stored()["trace"]).size(), 200 * (kBusTraceValueLimit + 300));
}

// Covers three ways to be private: a name part that starts with an underscore ("auth._token"), a
// "private" part between colons, and an underscore key inside public data. The first two hide the
// whole value, the third only drops the member.
TEST_F(PluginBusTest, PrivateNamesAndKeysNeverReachTheStoredEntry) {
  apply(Json{{"__action", "pluginBus.output"}, {"name", "auth._token"}, {"value", "s3cret"}});
  apply(Json{{"__action", "pluginBus.publish"}, {"channel", "team:private:id"}, {"data", "s3cret"}});
  apply(Json{{"__action", "pluginBus.publish"}, {"channel", "ui.changed"}, {"data", {{"_raw", "s3cret"}, {"ok", 1}}}});
  EXPECT_EQ(stored()["trace"][0]["private"], true);
  EXPECT_EQ(stored()["trace"][0]["value"], kBusPrivateValue);
  EXPECT_EQ(stored()["trace"][1]["data"], kBusPrivateValue);
  EXPECT_EQ(stored()["trace"][2]["data"], (Json{{"ok", 1}}));
  // Searches the whole plugin data and not just the bus entry, so a copy in the trace or under
  // another key would be found too.
  EXPECT_EQ(dumpCompact(store.pluginData).find("s3cret"), std::string::npos) << dumpCompact(store.pluginData);
  // The value is not lost: the bus object keeps it in memory, apart from the stored entry.
  EXPECT_EQ(bus.privateVariables()["auth._token"], "s3cret");
  EXPECT_EQ(bus.privateChannels()["team:private:id"]["data"], "s3cret");

  // A private value an older saved file still holds leaves the stored entry with the next write.
  store.setPluginDataEntry("pluginBus", Json{{"variables", {{"_old", "s3cret"}, {"fine", 1}}}}, false);
  // Clearing the trace touches no variable itself, yet the write still sorts the entry: "_old"
  // moves to the private variables and "fine" stays.
  apply(Json{{"__action", "pluginBus.clearTrace"}});
  EXPECT_EQ(stored()["variables"], (Json{{"fine", 1}}));
  EXPECT_EQ(bus.privateVariables()["_old"], "s3cret");
}

TEST_F(PluginBusTest, StateMergesPluginDataWithoutPrivateOrNeverSavedEntries) {
  // Sets up a clash and several entries to leave out. The bus variable count = 1 must win over the
  // top-level count = 5, and the slot's token is offered both bare and as "myPlugin.token".
  // Underscore names, the robot entry, the list and the API key must not appear.
  store.pluginData = Json{{"count", 5},
                          {"_note", "hidden"},
                          {"uiRobot", "robot"},
                          {"list", Json::array({1})},
                          {"myPlugin", {{"variables", {{"token", "t"}, {"_hidden", "h"}}}}},
                          {std::string(kOpenAiApiKeyEntry), "sk-secret"},
                          {"pluginBus", {{"variables", {{"count", 1}}}, {"channels", {{"_c", {{"data", 1}}}}}}}};
  // Takes the keys from the code's own list, so a runtime key added later is covered without a
  // change here.
  for (const auto& key : runtimeOnlyKeys()) store.pluginData[key] = "runtime";
  const Json state = bus.buildBusState();
  EXPECT_EQ(state["variables"], (Json{{"count", 1}, {"token", "t"}, {"myPlugin.token", "t"}}));
  // The only channel is private by its name, which leaves an empty object and not null.
  EXPECT_EQ(state["channels"], Json::object());
}

// A real plugin in the real engine publishes a variable through its command's answer and a second
// command reads it from the bus state; the write is applied and traced once.
TEST(PluginBusWithHost, APluginWritesAndReadsAVariable) {
  test::TempSupportDir support;
  const std::string source = R"(module.exports = {
  commands: {
    "bus.write": function (ctx) { return ctx.bus.setVariable("greeting", "hello"); },
    "bus.read": function (ctx) {
      return { __action: "setPluginData", key: "seen", value: ctx.bus.input("greeting", "none") };
    }
  }
};
)";
  // Has the shape of a saved plugin list: one record with manifest, source and enabled flag. The
  // file must be on disk before initPluginRuntime runs, or the host has no plugin to load.
  const Json stored = Json::array({Json{{"manifest", {{"id", "bus-probe"}, {"name", "bus-probe"}, {"version", "1.0.0"},
                                                      {"priority", 100}, {"permissions", Json::array()}}},
                                        {"mainJs", source},
                                        {"enabled", true}}});
  QFile file(support.file(QStringLiteral("plugins.json")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(dumpCompact(stored)));
  file.close();

  // The host is built over the store, so the store is declared first and destroyed last.
  WorkspaceStore store;
  PluginHost host(store);
  test::awaitTask(host.initPluginRuntime());
  const CommandRouter router = commandRouterFor(host);
  // A null answer means the bus write was consumed on the way. Were the action handed back as
  // well, a caller could apply it a second time.
  EXPECT_TRUE(test::awaitTask(router.executeCommand("bus.write")).is_null());
  const Json bus = mapOf(store.pluginData, "pluginBus");
  EXPECT_EQ(bus["variables"]["greeting"], "hello");
  // Asserted, not expected, because the next line reads entry 0.
  ASSERT_EQ(bus["trace"].size(), 1u) << dumpCompact(bus);
  // The plugin passes only a name and a value, so the id in the trace comes from the host side.
  EXPECT_EQ(bus["trace"][0]["pluginId"], "bus-probe");

  // The read command copies what it sees into plugin data. Had the variable not reached the second
  // command's context, "none" would be stored here.
  test::awaitTask(router.executeCommand("bus.read"));
  EXPECT_EQ(store.pluginData["seen"], "hello");
}

}  // namespace
}  // namespace korvane
