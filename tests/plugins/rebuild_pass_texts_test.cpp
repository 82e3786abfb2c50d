// The texts a rebuild pass hands to the engine are measured before they are written, so each is built
// in a buffer of its own size; they must still read exactly as the compact JSON of the values.
#include "plugins/transform_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(RebuildPassTexts, ExactTextsReadAsCompactJson) {
  const Json cases[] = {
      Json(nullptr),
      Json(true),
      Json(-12),
      Json(18446744073709551615ull),
      Json(0.5),
      Json(1e300),
      Json(""),
      Json("plain"),
      Json("quote \" backslash \\ tab \t newline \n"),
      Json("caf\xC3\xA9 \xF0\x9F\x98\x80"),
      Json("bad \xFF byte"),
      Json::object(),
      Json::array(),
      Json::parse(R"({"b":[1,2.25,{"c":null,"":[[]]}],"a":{"k\"ey":"v\u0001"},"z":{}})"),
  };
  for (const Json& value : cases) {
    EXPECT_EQ(exactCompactJson(value), dumpCompact(value)) << dumpIndented(value);
  }
  // A large value's text has no spare room.
  Json large = Json::array();
  for (int i = 0; i < 2000; ++i) large.push_back(Json{{"id", i}, {"body", std::string(100, 'b')}});
  const std::string text = exactCompactJson(large);
  EXPECT_EQ(text, dumpCompact(large));
  EXPECT_EQ(text.capacity(), text.size());
}

TEST(RebuildPassTexts, TheHandedTextsAreTheValuesCompactJson) {
  const Json collections = Json::parse(R"([{"id":"c1","name":"N\u00e9","requests":[{"id":"r1","body":"x\"y"}]}])");
  Json state = Json{{"collections", collections}, {"activeCollectionId", "c1"}, {"activeRequest", nullptr},
                    {"response", Json{{"body", "line\nbreak"}}}, {"loading", false}};
  const Json pluginData =
      Json{{"zeta", 1}, {"uiRobot", true}, {"openAiApiKey", "sk-hidden-secret"}, {"alpha", Json{{"text", "\xE2\x82\xAC"}}}};
  const Json bus = Json{{"variables", Json::object()}, {"channels", Json::object()}, {"trace", Json::array()}};
  const TransformPassInputs pass(pluginData, bus, state);

  std::map<QString, std::string> texts;
  for (const ScriptText& text : pass.texts(std::make_shared<const std::string>("{\"layout\":{}}")))
    texts[text.name] = text.wholeText();
  for (const ScriptText& text : pass.textsOnRead()) texts[text.name] = text.wholeText();

  Json stateWithoutCollections = state;
  stateWithoutCollections["collections"] = nullptr;  // read as a text of its own, its place kept
  // The plugin data goes as its entry index and parts: every entry in order, but the API key.
  const Json index = Json::parse(texts[QStringLiteral("__kvInPDIndex")]);
  std::vector<std::string> names;
  Json entries = Json::object();
  for (const Json& entry : index["e"]) {
    names.push_back(entry[0].get<std::string>());
    const Json part = Json::parse(texts[QStringLiteral("__kvInPDC") + QString::number(entry[1].get<int>())]);
    entries[names.back()] = part[names.back()];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "uiRobot", "alpha"}));
  EXPECT_EQ(entries, (Json{{"zeta", 1}, {"uiRobot", true}, {"alpha", pluginData["alpha"]}}));
  for (const auto& [name, text] : texts)
    EXPECT_EQ(text.find("sk-hidden-secret"), std::string::npos) << name.toStdString();
  EXPECT_EQ(texts[QStringLiteral("__kvInState")], dumpCompact(stateWithoutCollections));
  EXPECT_EQ(texts[QStringLiteral("__kvPassCollections")], dumpCompact(collections));
  EXPECT_EQ(texts[QStringLiteral("__kvInBus")], dumpCompact(bus));
  EXPECT_EQ(texts[QStringLiteral("__kvInDefinition")], "{\"layout\":{}}");
}

TEST(RebuildPassTexts, TheDefinitionTextLeavesOutTheKeysTheTransformAdds) {
  const Json definition = Json::parse(
      R"({"layout":{"columns":2},"pluginData":{"a":1},"appData":{},"title":"T\u00e9","appdata":1,"pluginBus":{},"state":{}})");
  EXPECT_EQ(definitionTextForTransform(definition), dumpCompact(Json::parse(R"({"layout":{"columns":2},"title":"T\u00e9"})")));
  EXPECT_EQ(definitionTextForTransform(Json::array()), "{}");
}

// The pass's values move into the answer where they are put back for the last time: every place must
// still get them whole, whatever the order and however often they are named.
TEST(RebuildPassTexts, EveryRestoredKeyGetsTheWholeValue) {
  const Json pluginData = Json{{"marker", "m"}, {"uiRobot", 1}};
  const Json bus = Json{{"variables", Json{{"v", 1}}}};
  const Json state = Json{{"collections", Json::array({Json{{"id", "c1"}}})}, {"loading", false}};
  const Json view = Json{{"collections", state["collections"]}, {"loading", false}, {"pluginData", Json{{"marker", "m"}}}};
  const std::vector<std::vector<std::string>> orders = {
      {"pluginData", "appData", "appdata", "pluginBus", "state"},
      {"state", "appdata", "pluginBus", "pluginData"},
      {"appData", "state", "appData", "pluginBus", "pluginBus", "state"},
  };
  for (const auto& order : orders) {
    TransformPassInputs pass(pluginData, bus, state);
    const Json answer = Json{{"layout", Json::object()}, {kTransformRestoreKey, order}};
    const std::string text = dumpCompact(answer);
    TransformOutcome outcome = decodeTransformResult(QString::fromStdString(text), pass);
    ASSERT_TRUE(outcome.definition) << outcome.error;
    const Json& definition = *outcome.definition;
    EXPECT_FALSE(definition.contains(kTransformRestoreKey));
    for (const std::string& key : order) {
      const Json& expected = key == "pluginBus" ? bus : key == "state" ? view : pluginData;
      EXPECT_EQ(definition[key], expected) << key << " in " << text;
    }
  }
}

}  // namespace
}  // namespace korvane
