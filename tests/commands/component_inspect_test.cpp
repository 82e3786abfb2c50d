// What the inspect panel derives from a node: its starting property, bus variable, label key, example
// value and button name, and for two drawn nodes (a bound URL input and a plugin button with an action
// map) every derived value and the Copy All text (prompt and snippets included) against golden files.
#include "commands/component_inspect.h"

#include "commands/component_inspect_edits.h"
#include "renderer/studio_fixture.h"
#include "support/active_request.h"
#include "support/temp_support_dir.h"
#include "workspace/records.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Reads a golden file byte for byte, since it is opened without text mode, so line endings count
// in the comparison. A file that cannot be opened gives a marker text holding its name, which
// makes the comparing EXPECT_EQ fail with that name in its output instead of comparing against an
// empty string.
std::string golden(const std::string& name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/inspect/") + QString::fromStdString(name));
  if (!file.open(QIODevice::ReadOnly)) return "<missing golden file " + name + ">";
  return file.readAll().toStdString();
}

// One line per derived value, each value JSON-quoted so that line breaks and blanks show.
std::string derivedLines(const InspectValues& v) {
  // The table points into v instead of copying its strings, so it may not outlive the call. Its
  // order is the order of the lines in the golden files: adding, renaming or moving an entry means
  // updating each _values.txt file as well.
  const std::pair<const char*, const std::string*> lines[] = {
      {"targetId", &v.targetId},         {"selector", &v.selector},       {"property", &v.property},
      {"valueText", &v.valueText},       {"currentValue", &v.currentValue}, {"bind", &v.bind},
      {"busName", &v.busName},           {"labelKey", &v.labelKey},       {"label", &v.label},
      {"exampleValue", &v.exampleValue}, {"newLabel", &v.newLabel},       {"buttonName", &v.buttonName},
      {"displayName", &v.displayName},   {"popupTitle", &v.popupTitle}};
  std::string out;
  for (const auto& [name, value] : lines) out += std::string(name) + ": " + jsonStringLiteral(*value) + "\n";
  return out;
}

// The type decides first: an accordion starts at "expanded" although it has a text key, and a
// tabButton at "text" although it has no other key. For the input nodes the keys decide, text
// before label, and a node with neither, even an empty one, starts at "value".
TEST(ComponentInspectTest, TheStartingPropertyFollowsTheTypeThenTheKeysTheNodeHas) {
  struct Case {
    Json node;
    std::string property;
  };
  const Case cases[] = {
      {{{"type", "accordion"}, {"text", "A"}}, "expanded"},
      {{{"type", "button"}, {"label", "B"}}, "text"},
      {{{"type", "tabButton"}}, "text"},
      {{{"type", "text"}, {"value", "v"}}, "text"},
      {{{"type", "selectableText"}, {"text", "t"}}, "value"},
      {{{"type", "checkbox"}, {"label", "l"}}, "value"},
      {{{"type", "input"}, {"text", nullptr}, {"label", "L"}}, "text"},  // the key counts, not its value
      {{{"type", "input"}, {"label", nullptr}}, "label"},
      {{{"type", "input"}, {"bind", "activeRequest.url"}}, "value"},
      {Json::object(), "value"},
  };
  for (const Case& c : cases) EXPECT_EQ(defaultInspectProperty(c.node), c.property) << c.node.dump();
}

// The name has the form ui.<node>.<property>. A null, empty or blank source is passed over, and
// with none left the node part is "component". Without a given property the starting property is
// used, so the button case ends in ".text". A target id is trimmed, while in a bind and in the
// property a character such as a blank, slash or exclamation mark becomes an underscore: "my
// form/value" gives "my_form_value", with dots kept.
TEST(ComponentInspectTest, TheBusNameComesFromTheIdThenTheTargetIdThenTheBind) {
  struct Case {
    Json node;
    std::optional<std::string> property;
    std::string name;
  };
  const Case cases[] = {
      {{{"id", "urlInput"}}, "value", "ui.urlInput.value"},
      {{{"id", nullptr}, {"targetId", " core.button.save "}, {"type", "button"}}, std::nullopt,
       "ui.core.button.save.text"},
      {{{"id", ""}, {"targetId", ""}, {"bind", "pluginData.my form/value"}}, std::nullopt,
       "ui.pluginData.my_form_value.value"},
      {{{"bind", "  "}}, "my prop!", "ui.component.my_prop_"},
      {{{"id", "a b"}}, "x", "ui.a b.x"},  // an id is used as it is
  };
  for (const Case& c : cases) EXPECT_EQ(inspectBusName(c.node, c.property), c.name) << c.node.dump();
}

// The result lists the properties to write together when one of them is edited, and the order
// follows the type, not the edited property: buttons give text first, selectableText gives value
// first. An empty list means that the edit is not mirrored, either because the property is none of
// the three (style) or because the type does not mirror (input).
TEST(ComponentInspectTest, ValueTextAndLabelEditsMirrorOnButtonsAndTextNodesOnly) {
  using List = std::vector<std::string>;
  EXPECT_EQ(mirroredProperties({{"type", "button"}}, "value"), (List{"text", "label", "value"}));
  EXPECT_EQ(mirroredProperties({{"type", "tabButton"}}, "label"), (List{"text", "label", "value"}));
  EXPECT_EQ(mirroredProperties({{"type", "selectableText"}}, "text"), (List{"value", "text", "label"}));
  EXPECT_EQ(mirroredProperties({{"type", "text"}}, "style"), List{});
  EXPECT_EQ(mirroredProperties({{"type", "input"}}, "value"), List{});
}

// Numbers compare by value, so 1 equals 1.0, and the order of object keys is ignored at each
// depth. Array order does count, a key holding null differs from a missing key, and the string "1"
// is not the number 1.
TEST(ComponentInspectTest, JsonValuesCompareByContentWhateverTheKeyOrder) {
  EXPECT_TRUE(sameJsonValue(Json::parse(R"({"a":[1,{"b":2,"c":null}],"d":1})"),
                            Json::parse(R"({"d":1.0,"a":[1,{"c":null,"b":2}]})")));
  EXPECT_FALSE(sameJsonValue(Json::parse(R"({"a":[1,2]})"), Json::parse(R"({"a":[2,1]})")));
  EXPECT_FALSE(sameJsonValue(Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":null})")));
  EXPECT_FALSE(sameJsonValue(Json("1"), Json(1)));
}

class InspectValuesTest : public ::testing::Test {
 protected:
  InspectValues valuesOf(const Json& record) { return inspectValuesOf(f.view->state(), record); }

  // Members are constructed in the order of declaration and destroyed in reverse, so the support
  // directory is there before the studio fixture is built and until after it is gone. Keep dir
  // above f.
  test::TempSupportDir dir;
  test::StudioFixture f;
};

// A text is guessed from words in the id or the bind, so the node "x" still gives "POST" through
// its bind. For a checkbox or an accordion the example is the opposite of the present state:
// "TRUE" counts as true in any case and gives "false", while "yes" does not count and gives
// "true". Other text is trimmed and extended, "  Hello " becoming "Hello updated", and blank text
// gives a fixed phrase.
TEST_F(InspectValuesTest, TheExampleValueIsGuessedFromIdBindTypeAndValue) {
  struct Case {
    Json node;
    std::string example;
  };
  const Case cases[] = {
      {{{"id", "endpointUrl"}, {"type", "input"}}, "https://api.example.com/customers"},
      {{{"id", "x"}, {"bind", "activeRequest.method"}}, "POST"},
      {{{"id", "requestBody"}}, "{\"customerId\": 12345}"},
      {{{"id", "apiKey"}}, "customerId"},
      {{{"id", "valueCell"}}, "12345"},
      {{{"id", "agree"}, {"type", "checkbox"}, {"value", "TRUE"}}, "false"},
      {{{"id", "agree"}, {"type", "checkbox"}, {"value", "yes"}}, "true"},
      {{{"id", "more"}, {"type", "accordion"}, {"expanded", true}}, "false"},
      {{{"id", "title"}, {"type", "text"}, {"text", "  Hello "}}, "Hello updated"},
      {{{"id", "blank"}, {"type", "text"}, {"text", ""}}, "Updated value"},
  };
  for (const Case& c : cases) EXPECT_EQ(valuesOf(c.node).exampleValue, c.example) << c.node.dump();
}

TEST_F(InspectValuesTest, LabelKeyAndButtonNameFallBackToTheTargetId) {
  const InspectValues save = valuesOf({{"type", "button"}, {"text", "Save"}});
  EXPECT_EQ(save.property, "text");
  EXPECT_EQ(save.labelKey, "text");
  EXPECT_EQ(save.label, "Save");
  EXPECT_EQ(save.buttonName, "Update Save");
  EXPECT_EQ(save.displayName, "Save");

  // A blank title does not count as a label, so the key falls back to "label" and the label stays
  // empty. The button name then uses the target id with its dots turned into blanks, while the
  // display name keeps the id as it is.
  const InspectValues bare = valuesOf({{"type", "panel"}, {"targetId", "core.request.sendButton"}, {"title", " "}});
  EXPECT_EQ(bare.labelKey, "label");
  EXPECT_EQ(bare.label, "");
  EXPECT_EQ(bare.newLabel, "Updated label");
  EXPECT_EQ(bare.buttonName, "Update core request sendButton");
  EXPECT_EQ(bare.displayName, "core.request.sendButton");
}

// The values and texts of a drawn node as the secondary click hands it over, against golden files.
TEST_F(InspectValuesTest, ABoundUrlInputAndAPluginButtonMatchTheirGoldenTexts) {
  // The request gets its URL before the render, so the input bound to activeRequest.url is drawn
  // with that value in place.
  RequestPtr request = test::addActiveRequest(f.store);
  request->url = "https://shop.test/orders?page=2";
  f.render(Json::parse(R"({"type": "column", "id": "root", "children": [
    {"type": "input", "id": "urlInput", "bind": "activeRequest.url", "placeholder": "https://..."},
    {"type": "button", "text": "Save \"draft\"", "sourcePluginId": "My Plugin",
     "action": {"type": "runCommand", "command": "my.plugin.save"}, "style": {"color": "#336699"}}
  ]})"));

  struct Case {
    std::string targetId;
    std::string fixture;
  };
  // The button has no id, so its target id is made from plugin, type and text: "My Plugin", button
  // and Save "draft" give my-plugin.button.save-draft, in lower case, with blanks turned into
  // hyphens and the quotes gone.
  for (const Case& c : {Case{"urlInput", "bound_url_input"}, Case{"my-plugin.button.save-draft", "plugin_button"}}) {
    // The registry is one shared instance that the render above has filled, so the lookup has to
    // come after it.
    const Json record = TargetRegistry::instance().inspectedNode(c.targetId);
    ASSERT_FALSE(record.is_null()) << c.targetId;
    const InspectValues values = valuesOf(record);
    const InspectSnippets snippets = inspectSnippetsOf(values);
    const std::string copyAll = inspectCopyAllText(values, snippets);
    EXPECT_EQ(derivedLines(values), golden(c.fixture + "_values.txt")) << c.fixture;
    EXPECT_EQ(copyAll, golden(c.fixture + "_copy_all.txt")) << c.fixture;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the prompt section. This ties the Copy All text to inspectPromptText itself,
    // whatever the golden file holds.
    EXPECT_EQ(copyAll.rfind("AI Builder Prompt:\n" + inspectPromptText(values, snippets) + "\n\nComponent\n", 0), 0u);
  }
}

}  // namespace
}  // namespace korvane
