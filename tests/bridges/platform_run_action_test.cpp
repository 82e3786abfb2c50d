// The `platform.run` action: which slot and key each run writes, the envelopes and their key order,
// the status text, the 3-second limit for operations that need no user, and the late results.
#include "bridge_fakes.h"

#include "bridges/platform_envelopes.h"
#include "bridges/platform_operations.h"
#include "commands/action_caller.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

using Keys = std::vector<std::string>;

// Every case gets a fresh BridgeStudio, so the slot holds the outcome of a single run and nothing
// left by the case before it.
TEST(PlatformRunAction, EachRunWritesItsEnvelopeUnderTheOperationTextItWasGiven) {
  struct Case {
    const char* what;
    Json action;
    // Slot key the envelope must land under. It equals the operation text unless the action
    // carries resultKey: with operation "os" and resultKey "facts" the envelope sits at "facts"
    // and still says operation "os".
    std::string key;
    std::string operation;
    bool ok;
    std::string error;
  };
  // Taken together the cases fix how the operation is found: a usable operation field wins, null
  // counts as absent, method is tried before name, and an empty action means "capabilities". The
  // text found is kept exactly as written, also when it matches no operation, so the failure can
  // be read back under the same text.
  const std::vector<Case> cases{
      {"no operation runs capabilities", Json::object(), "capabilities", "capabilities", true, ""},
      {"an alias stays as given", {{"operation", "list"}}, "list", "list", true, ""},
      {"a name field names the operation", {{"name", "Ada Lovelace"}}, "Ada Lovelace", "Ada Lovelace", false,
       kUnsupportedPlatformOperation},
      {"a number names the operation by its digits", {{"operation", 5}}, "5", "5", false, kUnsupportedPlatformOperation},
      {"letter case counts", {{"operation", "SystemInfo"}}, "SystemInfo", "SystemInfo", false,
       kUnsupportedPlatformOperation},
      {"method before name", {{"method", "locale"}, {"name", "x"}}, "locale", "locale", true, ""},
      {"a null operation falls to the next field", {{"operation", nullptr}, {"command", "paths"}}, "paths", "paths",
       true, ""},
      {"resultKey names the key", {{"operation", "os"}, {"resultKey", "facts"}}, "facts", "os", true, ""},
      {"an operation for another platform", {{"operation", "android.api"}}, "android.api", "android.api", false,
       "Android API snapshot is Android-only."},
      {"a check of the operation itself", {{"operation", "dnsLookup"}}, "dnsLookup", "dnsLookup", false,
       kHostRequired},
  };
  for (const Case& c : cases) {
    BridgeStudio bridge;
    bridge.run(c.action);
    const Json envelope = bridge.result(c.key);
    // Stops the test when nothing was written under the expected key, since the checks below read
    // fields of an object; printing the whole slot shows which key was used instead.
    ASSERT_TRUE(envelope.is_object()) << c.what << ": " << dumpCompact(bridge.slot());
    EXPECT_EQ(envelope.value("operation", ""), c.operation) << c.what;
    // The fallback is the opposite of the expected value, so an envelope without "ok" fails the
    // check in both directions.
    EXPECT_EQ(envelope.value("ok", !c.ok), c.ok) << c.what;
    // A missing error reads as the empty text, which is what the successful cases expect.
    EXPECT_EQ(envelope.value("error", ""), c.error) << c.what;
    // The slot holds the envelope twice, under its key and as the last result, and the two must be
    // equal in full, the time stamp included.
    EXPECT_EQ(bridge.slot()["lastPlatformResult"], envelope) << c.what;
    // The status repeats the operation as given, not the result key: the "facts" case expects
    // "Platform os completed."
    const std::string status = c.ok ? "Platform " + c.operation + " completed."
                                    : "Platform " + c.operation + " failed: " + c.error;
    EXPECT_EQ(bridge.slot().value("platformStatus", ""), status) << c.what;
  }
}

// Compares three shapes: a success with its payload between operation and platform, an unknown
// operation marked "unsupported", and a known operation that failed. The runs use different keys,
// so one slot can hold all three envelopes.
TEST(PlatformRunAction, EnvelopesKeepTheirKeyOrder) {
  BridgeStudio bridge;
  bridge.run({{"operation", "capabilities"}});
  bridge.run({{"operation", "nope"}});
  // No host is given, so a known operation fails on its own input: the envelope has an error but
  // no "unsupported" entry.
  bridge.run({{"operation", "dns"}});
  EXPECT_EQ(keysOf(bridge.result("capabilities")),
            (Keys{"ok", "operation", "categories", "desktopProcessSupported", "platform", "updatedAt"}));
  EXPECT_EQ(keysOf(bridge.result("nope")), (Keys{"ok", "unsupported", "operation", "error", "platform", "updatedAt"}));
  EXPECT_EQ(keysOf(bridge.result("dns")), (Keys{"ok", "operation", "error", "platform", "updatedAt"}));
  EXPECT_EQ(keysOf(bridge.result("capabilities")["categories"]),
            (Keys{"system", "network", "launchers", "android", "windows", "productivity", "files", "preferences",
                  "clipboard", "secureStorage", "process", "media", "bluetooth", "uiRobot"}));
  // The index is a position in the list, so adding or moving a bluetooth entry ahead of the ninth
  // one breaks this check.
  EXPECT_EQ(bridge.result("capabilities")["categories"]["bluetooth"][8], "bluetooth.run write");
}

TEST(PlatformRunAction, TheSlotKeepsThePluginsOwnKeysAndReplacesAnythingButAMap) {
  BridgeStudio bridge;
  bridge.studio.store.pluginData[kDefaultPlatformPluginId] = Json{{"draft", "mine"}, {"count", 2}};
  bridge.run({{"operation", "locale"}});
  bridge.run({{"operation", "paths"}});
  // The second run adds only "paths", at the end. The status, last result and time stamp are
  // overwritten where they stand, so they keep the places the first run gave them, after the
  // plugin's own draft and count.
  EXPECT_EQ(keysOf(bridge.slot()),
            (Keys{"draft", "count", "locale", "platformStatus", "lastPlatformResult", "updatedAt", "paths"}));
  EXPECT_EQ(bridge.slot()["draft"], "mine");

  BridgeStudio textSlot;
  textSlot.studio.store.pluginData[kDefaultPlatformPluginId] = "a text";
  textSlot.run({{"operation", "locale"}});
  // A text cannot take keys, so the slot becomes a new map and nothing of the old value stays.
  EXPECT_EQ(keysOf(textSlot.slot()), (Keys{"locale", "platformStatus", "lastPlatformResult", "updatedAt"}));
  // The write notifies, asks for a refresh of the view and saves.
  EXPECT_GE(textSlot.studio.notifications, 1);
  EXPECT_FALSE(textSlot.studio.callsStartingWith("rebuild").empty());
  // The save finishes some time after the run, so the test waits for the file instead of checking
  // once.
  EXPECT_TRUE(waitUntil([&] { return QFile::exists(textSlot.studio.supportDir.file("app_state.json")); }));
}

// The limit is 100 ms and the opener answers after 400 ms, so the run ends with a time-out while
// the opener is still at work.
TEST(PlatformRunAction, AnOperationPastTheLimitLeavesTheTimeOutThenItsOwnLateEnvelope) {
  BridgeStudio bridge;
  bridge.bridge->setActionLimit(std::chrono::milliseconds(100));
  bridge.uris->delay = std::chrono::milliseconds(400);
  bridge.run({{"operation", "openUri"}, {"url", "https://example.test/"}});

  const Json timedOut = bridge.result("openUri");
  // The time-out envelope has no "platform" entry, unlike the failures that come from an operation
  // itself.
  EXPECT_EQ(keysOf(timedOut), (Keys{"ok", "operation", "error", "updatedAt"}));
  EXPECT_EQ(timedOut["error"], kPlatformTimedOut);
  EXPECT_EQ(bridge.slot()["platformStatus"], std::string("Platform openUri failed: ") + kPlatformTimedOut);

  // The opener did open the link: the slot says so once it answers, instead of keeping the failure.
  ASSERT_TRUE(waitUntil([&] { return bridge.result("openUri").value("ok", false); }));
  EXPECT_EQ(bridge.result("openUri")["launched"], true);
  EXPECT_EQ(bridge.slot()["platformStatus"], "Platform openUri completed.");
}

// Both runs write to "shared". The first times out at about 100 ms, the second then stores the
// locale, and the opener's answer at about 400 ms must find that its place has been taken.
TEST(PlatformRunAction, ALateEnvelopeDoesNotReplaceANewerResult) {
  BridgeStudio bridge;
  bridge.bridge->setActionLimit(std::chrono::milliseconds(100));
  bridge.uris->delay = std::chrono::milliseconds(400);
  bridge.run({{"operation", "openUri"}, {"url", "https://example.test/"}, {"resultKey", "shared"}});
  bridge.run({{"operation", "locale"}, {"resultKey", "shared"}});
  // Makes sure the newer result is in place first; otherwise the last check would not show that it
  // survived.
  ASSERT_EQ(bridge.result("shared")["operation"], "locale");
  bool lateArrived = false;
  // The flag only says that 600 ms have passed. Counted from here, that is beyond the opener's 400
  // ms delay, so the late answer has had its chance to write.
  QTimer::singleShot(600, [&] { lateArrived = true; });
  ASSERT_TRUE(waitUntil([&] { return lateArrived; }));
  EXPECT_EQ(bridge.result("shared")["operation"], "locale");
}

// Both operations take about 400 ms against a limit of 100 ms, and both must still deliver their
// real result instead of the time-out.
TEST(PlatformRunAction, DialogsAndProcessRunsAreNotCutShortByTheActionLimit) {
  BridgeStudio bridge;
  bridge.bridge->setActionLimit(std::chrono::milliseconds(100));
  bridge.dialogs->delay = std::chrono::milliseconds(400);  // the user takes their time
  bridge.dialogs->directory = QStringLiteral("/home/someone/projects");
  bridge.run({{"operation", "pickDirectory"}});
  EXPECT_EQ(bridge.result("pickDirectory").value("path", ""), "/home/someone/projects")
      << dumpCompact(bridge.result("pickDirectory"));

  // The process run has a limit of its own, timeoutSeconds, and 0.4 seconds of sleep stays well
  // inside these 5 seconds.
  bridge.run({{"operation", "processRun"}, {"executable", "/bin/sh"},
              {"arguments", Json::array({"-c", "sleep 0.4; echo done"})}, {"timeoutSeconds", 5}});
  const Json run = bridge.result("processRun");
  EXPECT_EQ(run.value("ok", false), true) << dumpCompact(run);
  EXPECT_EQ(run.value("stdout", ""), "done\n");
}

TEST(PlatformRunAction, ResultsGoToTheSlotOfThePluginThatReturnedTheAction) {
  struct Case {
    const char* what;
    Json action;
    std::string slot;
  };
  // The caller's mark outranks the pluginId field. Without a mark, a pluginId that names an
  // application entry or a plugin that is not installed falls back to the default slot.
  const std::vector<Case> cases{
      {"a marked action writes its plugin's slot whatever it asks for",
       withCallerPlugin(Json{{"action", "platform.run"}, {"operation", "locale"}, {"pluginId", "other.plugin"}},
                        "caller.plugin"),
       "caller.plugin"},
      {"an unmarked action cannot name an entry of the application",
       Json{{"operation", "locale"}, {"pluginId", "pluginBus"}}, kDefaultPlatformPluginId},
      {"nor a plugin that is not installed", Json{{"operation", "locale"}, {"pluginId", "someone.else"}},
       kDefaultPlatformPluginId},
  };
  for (const Case& c : cases) {
    BridgeStudio bridge;
    // Stands for data of the application that shares the map with the plugin slots; it must come
    // out of every case unchanged.
    bridge.studio.store.pluginData["pluginBus"] = Json{{"variables", Json::object()}};
    bridge.run(c.action);
    EXPECT_TRUE(bridge.result("locale", c.slot).is_object()) << c.what << ": " << dumpCompact(bridge.studio.store.pluginData);
    EXPECT_EQ(bridge.studio.store.pluginData["pluginBus"], (Json{{"variables", Json::object()}})) << c.what;
  }
}

TEST(PlatformRunAction, TheQueueMarksOnlyPlatformActionsAndReplacesAForgedMark) {
  // Covers a direct platform action that already carries a mark, actions nested in a "multi", and
  // an action that has nothing to do with the platform.
  const Json result = Json::array(
      {Json{{"action", "platform.run"}, {"operation", "locale"}, {kCallerPluginKey, "forged"}},
       Json{{"__action", "multi"},
            {"actions", Json::array({Json{{"action", "system.run"}}, Json{{"action", "showMessage"}}})}},
       Json{{"action", "showMessage"}, {"message", "hi"}}});
  const Json marked = withCallerPlugin(result, "p1");
  EXPECT_EQ(callerPluginOf(marked[0]), "p1");
  // The marking goes down into nested actions, and "system.run" is marked just like
  // "platform.run".
  EXPECT_EQ(callerPluginOf(marked[1]["actions"][0]), "p1");
  EXPECT_FALSE(has(marked[1]["actions"][1], kCallerPluginKey));
  // An action that needs no mark comes back equal to what went in.
  EXPECT_EQ(marked[2], result[2]);
  // A command of no plugin leaves no mark, not even a forged one.
  EXPECT_FALSE(has(withCallerPlugin(result, "")[0], kCallerPluginKey));
}

}  // namespace
