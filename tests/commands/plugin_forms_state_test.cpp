// Plugin forms without widgets: the form state an action gives, the values a submit sends, and the
// showForm flow over a fake dialog (submit, cancel, a view that goes away, failing options).
#include "commands/plugin_forms.h"

#include "core/error.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;

// Turns an action into its setup. An action that gives none fails the test but does not stop it:
// the empty FormSetup stands in, so the caller runs on without touching an empty optional.
FormSetup setupOf(const Json& action) {
  std::optional<FormSetup> setup = formSetup(action);
  EXPECT_TRUE(setup.has_value());
  return setup.value_or(FormSetup{});
}

// The whole way from an action to its submitted values with no dialog between: the setup gives the
// state, and the state is read back against the same field list, since the fields' types decide
// how a text is sent.
Json submitted(const Json& action) {
  const FormSetup setup = setupOf(action);
  return collectFormValues(buildFormState(setup), setup.fields);
}

TEST(PluginFormState, InitialValuesAndWhatASubmitSends) {
  struct Case {
    const char* what;
    Json field;
    Json value;     // the action's `value` map
    Json expected;  // the submitted value of the field "f"; null: no value at all
  };
  // An empty pair of braces in the value column is a null Json, not an empty map, so those rows
  // also show that a null `value` leaves the field's own defaults in charge.
  const Case cases[] = {
      {"checkbox from the text true", {{"type", "checkbox"}, {"defaultValue", "true"}}, {}, true},
      {"checkbox from yes", {{"type", "checkbox"}, {"defaultValue", "yes"}}, {}, false},
      {"value null wins over defaultValue", {{"defaultValue", "d"}}, {{"f", nullptr}}, ""},
      {"defaultValue before the field's value", {{"defaultValue", "d"}, {"value", "v"}}, {}, "d"},
      {"the field's own value", {{"value", 7}}, {}, "7"},
      {"select keeps a listed value", {{"type", "select"}, {"options", {"x", "y"}}}, {{"f", "y"}}, "y"},
      {"select falls back to the first option", {{"type", "select"}, {"options", {"x", "y"}}}, {{"f", "z"}}, "x"},
      {"select items, repeats dropped", {{"type", "select"}, {"items", {"p", "p", "q"}}}, {}, "p"},
      {"select without options", {{"type", "select"}}, {}, ""},
      {"hidden keeps its value", {{"type", "hidden"}}, {{"f", {{"deep", 1}}}}, {{"deep", 1}}},
      {"unsupported type submits its text", {{"type", "date"}, {"value", "2026-01-01"}}, {}, "2026-01-01"},
      {"map editor rows", {{"type", "mapEditor"}}, {{"f", {{"k", nullptr}, {"n", 2}}}}, {{"k", ""}, {"n", "2"}}},
      {"map editor from a non-map", {{"type", "mapEditor"}, {"value", "x"}}, {}, Json::object()},
      {"no name: no value", {{"name", ""}}, {}, nullptr},
  };
  for (const auto& c : cases) {
    Json field = c.field;
    // A row with a name of its own keeps it. That is how the last row gets its empty name through;
    // the others are all called "f".
    if (!field.contains("name")) field["name"] = "f";
    // The text beside the field is in the list for every row, so each row also checks that an
    // entry which is not a map adds nothing and breaks nothing.
    const Json values = submitted({{"fields", Json::array({field, "not a map"})}, {"value", c.value}});
    // Here the whole result has to be empty. Looking only for "f" would miss a value filed under
    // the empty name.
    if (c.expected.is_null())
      EXPECT_EQ(values, Json::object()) << c.what;
    else
      EXPECT_EQ(values.value("f", Json()), c.expected) << c.what;
  }
}

TEST(PluginFormState, NumberFieldsParseTheirTrimmedText) {
  struct Case {
    const char* text;
    Json value;
  };
  // A text that does not parse comes back untouched, blanks included: " 4x " keeps both spaces,
  // and "" stays a text instead of becoming 0. Twenty nines are too large for a 64-bit integer and
  // arrive as the double 1e20. Json compares integers and doubles by value, so the rows check the
  // number, not which of the two kinds holds it.
  const Case cases[] = {
      {" 42 ", 42}, {"4.5", 4.5}, {"-3", -3}, {"1e3", 1000.0}, {"abc", "abc"}, {"", ""}, {" 4x ", " 4x "},
      {"99999999999999999999", 1e20},
  };
  for (const auto& c : cases) EXPECT_EQ(numberFieldValue(c.text), c.value) << c.text;

  // Any field of that name typed "number" makes its text a number.
  const FormSetup setup = setupOf({{"fields", Json::array({{{"name", "n"}}, {{"name", "n"}, {"type", "number"}}})},
                                {"value", {{"n", " 42 "}}}});
  // Both entries share the one text under "n". The first has no type, so if it alone decided, the
  // result would be the text " 42 " and not 42.
  EXPECT_EQ(collectFormValues(buildFormState(setup), setup.fields), Json({{"n", 42}}));
}

TEST(PluginFormState, OrderAndOverlays) {
  // Text fields in creation order; fixed values over them; map editors last, later rows winning.
  const FormSetup setup = setupOf({{"fields", Json::array({{{"name", "b"}},
                                                         {{"name", "a"}, {"type", "checkbox"}},
                                                         {{"name", "a"}},
                                                         {{"name", "m"}, {"type", "mapEditor"}},
                                                         {{"name", "b"}, {"value", "later"}}})}});
  // The second "b" replaces the value of the first but keeps its place, so "b" still comes first
  // with "later". The name "a" belongs to a checkbox and to a text field; the checkbox's false
  // lies over the text.
  FormState state = buildFormState(setup);
  // The pointer leads into the state itself, so rows pushed through it are what the submit
  // collects. It has to be checked before use, hence the assert.
  auto* rows = state.rows("m");
  ASSERT_NE(rows, nullptr);
  rows->push_back({newFormRowId(), "a", "1"});
  // A key that is blank once trimmed drops its row, so "2" appears nowhere. The next key, " a ",
  // trims to "a" and meets the first row's key; the later row wins and "1" gives way to "3".
  rows->push_back({newFormRowId(), "  ", "2"});
  rows->push_back({newFormRowId(), " a ", "3"});
  const Json values = collectFormValues(state, setup.fields);
  // Comparing the dumped text pins the order of the keys as well as the values: "b" before "a" is
  // the order of creation, not of the alphabet.
  EXPECT_EQ(values.dump(), R"({"b":"later","a":false,"m":{"a":"3"}})");
}

TEST(PluginFormState, RowIdsNeverRepeat) {
  // A set swallows repeats, so its size matches the number of calls only if no two ids were equal.
  // A tight loop makes many ids within one clock tick, where an id taken from the time alone would
  // repeat.
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(newFormRowId());
  EXPECT_EQ(ids.size(), 1000u);

  // Rows made from one initial map in one go are told apart too.
  Json many = Json::object();
  for (int i = 0; i < 200; ++i) many["k" + std::to_string(i)] = i;
  // The state is kept in a variable because the loop below walks rows that live inside it.
  FormState state = buildFormState(setupOf({{"fields", Json::array({{{"name", "m"}, {"type", "mapEditor"}}})},
                                           {"value", {{"m", many}}}}));
  // Emptied so that the 200 row ids are counted by themselves and not on top of the 1000 above.
  ids.clear();
  for (const FormMapRow& row : *state.rows("m")) ids.insert(row.id);
  EXPECT_EQ(ids.size(), 200u);
}

TEST(PluginFormState, SpecDefaults) {
  // A `fields` that is a text and a missing one both give no setup at all, while the empty list
  // below is enough for one.
  EXPECT_FALSE(formSetup({{"fields", "x"}}).has_value());
  EXPECT_FALSE(formSetup(Json::object()).has_value());
  // The width is a text and the height a number. Only the number is taken: "700" leaves the width
  // at its default of 620, while 300 is used as given.
  const FormSetup setup = setupOf({{"fields", Json::array()}, {"width", "700"}, {"height", 300}});
  EXPECT_EQ(setup.title, "Plugin Form");
  EXPECT_EQ(setup.submitText, "Save");
  EXPECT_FALSE(setup.submitCommand.has_value());
  EXPECT_EQ(setup.width, 620);
  EXPECT_EQ(setup.height, 300);
  // The list mixes a text and a number. The 1 is not turned into "1"; it makes the whole form
  // fail.
  EXPECT_THROW(buildFormState(setupOf({{"fields", Json::array({{{"name", "s"}, {"type", "select"}, {"options", {"a", 1}}}})}})),
               AppException);
}

// A form dialog that answers as told, after letting the test edit the state.
class FakeFormDialogs final : public FormDialogs {
 public:
  bool answer = true;
  // May stay empty; it is then skipped and the state goes back as the form built it.
  std::function<void(FormState&)> edit;
  // One entry for each dialog opened, so its size tells whether a form got as far as being shown.
  std::vector<FormSetup> shown;
  // The caller shares this state, so an edit made here is in place before the answer lets the
  // submit read it. Nothing is awaited, so the dialog is answered as soon as it is opened.
  QCoro::Task<bool> showForm(FormSetup setup, std::shared_ptr<FormState> state) override {
    shown.push_back(setup);
    if (edit) edit(*state);
    co_return answer;
  }
};

class PluginFormFlow : public ::testing::Test {
 protected:
  // Runs the flow to its end. A failure inside it is thrown again from here, which the
  // EXPECT_THROW checks below depend on.
  void show(const Json& action) { awaitTask(showPluginForm(studio.services, dialogs, action, 1ms)); }

  test::FakeStudio studio;
  std::shared_ptr<FakeFormDialogs> dialogs = std::make_shared<FakeFormDialogs>();
  // There is no `value` map, so the checkbox starts unticked; that is where "c":false in the
  // submitted values comes from.
  const Json action{{"__action", "showForm"},
                    {"title", "Edit"},
                    {"submitCommand", "demo.save"},
                    {"fields", Json::array({{{"name", "n"}, {"type", "number"}}, {{"name", "c"}, {"type", "checkbox"}}})}};
};

TEST_F(PluginFormFlow, SubmitRunsTheCommandWithTheValuesAndAppliesItsResult) {
  // What the command returns is itself an action. The last check of the test reads the store to
  // see that it was carried out.
  studio.commands["demo.save"] = [](const Json&) {
    return Json{{"__action", "setPluginData"}, {"key", "saved"}, {"value", true}};
  };
  dialogs->edit = [](FormState& state) { *state.text("n") = " 5 "; };
  show(action);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].title, "Edit");
  // The values travel under payload.values, and the typed " 5 " has become the number 5 by then.
  EXPECT_EQ(studio.callsStartingWith("run "), std::vector<std::string>{R"(run demo.save {"payload":{"values":{"n":5,"c":false}}})"});
  EXPECT_EQ(studio.store.pluginData.value("saved", Json()), true);
}

TEST_F(PluginFormFlow, NothingRunsAfterCancelWithoutCommandOrOnceTheViewIsGone) {
  dialogs->answer = false;
  show(action);
  Json noCommand = action;
  noCommand.erase("submitCommand");
  dialogs->answer = true;
  show(noCommand);
  // The view goes away while the dialog is open, and the dialog still answers yes with a command
  // set. Only a look at the view after the answer can stop this run.
  dialogs->edit = [this](FormState&) { studio.mounted = false; };
  show(action);
  // Three dialogs for three runs: each form was opened and stopped only afterwards, so the missing
  // calls are not down to a form that never appeared.
  EXPECT_EQ(dialogs->shown.size(), 3u);
  EXPECT_TRUE(studio.callsStartingWith("run ").empty());
}

TEST_F(PluginFormFlow, FailuresReachTheCallerAndBadFieldsShowNothing) {
  // No command of that name: the router's failure ends the form.
  EXPECT_THROW(show(action), AppException);
  // Fields that are not a list: no dialog. Options that are not texts: a failure, no dialog.
  show({{"fields", {{"name", "x"}}}});
  EXPECT_THROW(show({{"fields", Json::array({{{"name", "s"}, {"type", "select"}, {"items", {1}}}})}}), AppException);
  // The one dialog is that of the first form, which failed only after its submit. The two with bad
  // fields added none.
  EXPECT_EQ(dialogs->shown.size(), 1u);
}

}  // namespace
}  // namespace korvane
