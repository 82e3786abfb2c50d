/*
 * Checks how plugin data and app state are cut down before plugins read them. The first test
 * compares a snapshot's exact compact text, so key order counts as well as content. The second
 * takes values up to the size limit and one unit past it, where a small marker object replaces the
 * value.
 */
#include "plugins/plugin_state.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PluginState, SnapshotHidesRuntimeKeysAndCarriesNullsForNothingActive) {
  Json data{{"a", 1},
            {"uiTargetRegistry", Json::object()},
            {"uiRobot", 1},
            {"uiRobotLastRun", 1},
            {"pendingUiRobotRun", 1},
            {"pluginDebugLogs", Json::array()},
            {"openAiApiKey", "sk-secret"},
            {"z", "last"}};
  Json snapshot = stateSnapshotForPlugins(Json::array(), nullptr, nullptr,
                                          Json{{"statusCode", nullptr}}, false, data);
  EXPECT_EQ(dumpCompact(snapshot),
            R"({"collections":[],"activeCollectionId":null,"activeRequest":null,)"
            R"("response":{"statusCode":null},"loading":false,"pluginData":{"a":1,"z":"last"}})");

  // The transform's view is wider than the snapshot: the target registry stays, while the API key
  // is still dropped.
  Json forTransform = pluginDataForTransform(data);
  EXPECT_FALSE(forTransform.contains("openAiApiKey"));
  EXPECT_TRUE(forTransform.contains("uiTargetRegistry"));
}

TEST(PluginState, TruncatesByUtf16LengthOfTheJsonText) {
  // A text of n characters has a JSON text of n + 2 code units (the quotes).
  Json exact = std::string(kPluginValueLimit - 2, 'x');
  EXPECT_EQ(truncateValueForPlugin(exact), exact);

  // One character more gives 32767 + 2 = 32769, one past the limit of 32768.
  Json over = std::string(kPluginValueLimit - 1, 'x');
  EXPECT_EQ(truncateValueForPlugin(over),
            (Json{{"__truncated", true}, {"type", "String"}, {"bytes", 32769}, {"limitBytes", 32768}}));

  // U+1F600 is four bytes of UTF-8 and two UTF-16 code units.
  std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(utf16Length(emoji), 2u);
  std::string text;
  // 16383 emoji give 32766 units, 32768 with the quotes, so the text just fits although its UTF-8
  // takes 65532 bytes.
  for (std::size_t i = 0; i < (kPluginValueLimit - 2) / 2; ++i) text += emoji;
  EXPECT_EQ(truncateValueForPlugin(Json(text)), Json(text));
  EXPECT_TRUE(truncateValueForPlugin(Json(text + "x")).contains("__truncated"));

  Json map{{"small", 1}, {"big", over}, {"none", nullptr}};
  // The limit applies to each entry by itself, so one long value leaves its neighbours whole.
  Json out = truncateValuesForPlugins(map);
  EXPECT_EQ(out["small"], 1);
  EXPECT_EQ(out["big"]["bytes"], 32769);
  EXPECT_TRUE(out["none"].is_null());
}

}  // namespace
}  // namespace korvane
