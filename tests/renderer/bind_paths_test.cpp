// Bind paths read and written over every path form: the active request's fields, the response, plugin
// data entries (whole inner keys, walks, coercion) and paths that name nothing.
#include "studio_fixture.h"

#include "renderer/bind_paths.h"
#include "support/wait_task.h"
#include "support/temp_support_dir.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Fills the store's fields directly instead of going through its operations. The collection's
// list, activeRequest and the returned pointer share one record, so a test can write through the
// store and check the result on the pointer.
RequestPtr activeRequestIn(WorkspaceStore& store) {
  auto collection = std::make_shared<CollectionRecord>();
  collection->id = "c1";
  collection->name = "C";
  auto request = std::make_shared<RequestRecord>();
  request->id = "r1";
  request->name = "Get users";
  request->method = "POST";
  request->url = "https://api.test/users";
  request->body = "{\"a\":1}";
  collection->requests.push_back(request);
  store.collections.push_back(collection);
  store.activeCollection = collection;
  store.activeRequest = request;
  return request;
}

TEST(BindPathsTest, ReadsEveryPathForm) {
  WorkspaceStore store;
  activeRequestIn(store);
  store.response.body = "pong";
  store.response.statusCode = 201;
  // The cfg entry holds both a key "a.b" with 1 and a nested a, b with 2, so the value read tells
  // which lookup comes first.
  store.pluginData = Json::parse(R"({
    "variableImporter": {"draft": {"name": "x"}},
    "cfg": {"a.b": 1, "a": {"b": 2}, "items": [1, 2], "flag": true, "nothing": null, "ratio": 0.5},
    "plain": "text"})");
  struct Case {
    const char* path;
    std::string expected;
  };
  // Plain values are read as text and maps or lists as two-space JSON. Null, an unknown path and a
  // walk that ends early give an empty text rather than an error.
  const Case cases[] = {
      {"activeRequest.name", "Get users"},
      {"activeRequest.method", "POST"},
      {"activeRequest.url", "https://api.test/users"},
      {"activeRequest.body", "{\"a\":1}"},
      {"response.body", "pong"},
      {"response.statusCode", "201"},
      {"pluginData.variableImporter.draft.name", "x"},
      {"pluginData.variableImporter.draft", "{\n  \"name\": \"x\"\n}"},
      {"pluginData.cfg.a.b", "1"},  // the whole inner path as one key wins over the walk
      {"pluginData.cfg.flag", "true"},
      {"pluginData.cfg.ratio", "0.5"},
      {"pluginData.cfg.nothing", ""},
      {"pluginData.cfg.items", "[\n  1,\n  2\n]"},
      {"pluginData.cfg.items.0", ""},  // lists are not indexed
      {"pluginData.cfg", ""},          // a key and no further segment
      {"pluginData.plain.x", ""},      // the entry is not a map
      {"pluginData.missing.x", ""},
      {" activeRequest.url", ""},  // callers trim
      {"activeRequest.headers", ""},
      {"something.else", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveBindPath(&store, c.path), c.expected) << c.path;

  // Without an active request the method reads as GET, and a response without a status reads as
  // "-". The GET default depends on the request being absent, not on its method being empty.
  WorkspaceStore empty;
  EXPECT_EQ(resolveBindPath(&empty, "activeRequest.method"), "GET");
  EXPECT_EQ(resolveBindPath(&empty, "activeRequest.url"), "");
  EXPECT_EQ(resolveBindPath(&empty, "response.statusCode"), "-");
  empty.activeRequest = std::make_shared<RequestRecord>();
  empty.activeRequest->method = "";
  EXPECT_EQ(resolveBindPath(&empty, "activeRequest.method"), "");  // an empty method stays empty
}

TEST(BindPathsTest, PluginDataWritesCoerceAndNest) {
  struct Case {
    const char* name;
    Json before;  // pluginData
    const char* path;
    const char* text;
    Json after;
  };
  // Trimming only helps to recognise true or a JSON object; a value kept as text keeps its blanks.
  // For pluginData.cfg.a.b with "1", the flat key "a.b" is removed, the text under "a" is replaced
  // by a map, and z stays, which gives {"a": {"b": "1"}, "z": 1}.
  const Case cases[] = {
      {"two segments write nothing", {{"theme", "dark"}}, "pluginData.theme", "x", {{"theme", "dark"}}},
      {"blanks are kept", Json::object(), "pluginData.form.name", "  Ann ", {{"form", {{"name", "  Ann "}}}}},
      {"true becomes a boolean", Json::object(), "pluginData.form.on", " true", {{"form", {{"on", true}}}}},
      {"numbers stay texts", Json::object(), "pluginData.form.n", "42", {{"form", {{"n", "42"}}}}},
      {"null stays a text", Json::object(), "pluginData.form.n", "null", {{"form", {{"n", "null"}}}}},
      {"bad JSON is kept as text", Json::object(), "pluginData.form.v", "{bad}", {{"form", {{"v", "{bad}"}}}}},
      {"a JSON object is decoded", Json::object(), "pluginData.form.v", R"( {"k": [1]} )",
       {{"form", {{"v", {{"k", {1}}}}}}}},
      {"a flat dotted key gives way to the nested form", {{"cfg", {{"a.b", "old"}, {"a", "text"}, {"z", 1}}}},
       "pluginData.cfg.a.b", "1", {{"cfg", {{"a", {{"b", "1"}}}, {"z", 1}}}}},
      {"a nested map keeps its siblings", {{"cfg", {{"a", {{"c", 3}}}}}}, "pluginData.cfg.a.b", "x",
       {{"cfg", {{"a", {{"c", 3}, {"b", "x"}}}}}}},
      {"an entry that is not a map is replaced", {{"cfg", 5}}, "pluginData.cfg.k", "v", {{"cfg", {{"k", "v"}}}}},
      {"empty segments count", Json::object(), "pluginData.cfg..k", "v", {{"cfg", {{"", {{"k", "v"}}}}}}},
      {"other paths write nothing", {{"x", 1}}, "response.body", "v", {{"x", 1}}},
  };
  for (const auto& c : cases) {
    // A new store for each row keeps one row's write out of the next row's comparison.
    WorkspaceStore store;
    store.pluginData = c.before;
    setBoundValue(store, c.path, c.text);
    EXPECT_EQ(store.pluginData, c.after) << c.name;
  }
}

TEST(BindPathsTest, DraftWritesDoNotNotifyOtherWritesDo) {
  WorkspaceStore store;
  int notified = 0;
  store.addListener([&] { ++notified; });
  setBoundValue(store, "pluginData.variableImporter.draft.text", "a");
  // The draft value is already in pluginData although no listener ran, so code that shows drafts
  // can't rely on a notification to learn of the change.
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(store.pluginData["variableImporter"]["draft"]["text"], "a");
  setBoundValue(store, "pluginData.form.text", "a");
  EXPECT_EQ(notified, 1);
}

TEST(BindPathsTest, RequestWritesMakeARequestWhenNoneIsActive) {
  // Declared before the stores, so it is destroyed after them and the temporary directory outlasts
  // their use.
  test::TempSupportDir support;
  WorkspaceStore store;
  int notified = 0;
  store.addListener([&] { ++notified; });
  // One write creates the collection and the request, makes both active and sets the url, and
  // listeners hear of it once rather than once per step.
  setBoundValue(store, "activeRequest.url", "https://made.test");
  ASSERT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.collections[0]->name, "My Collection");
  ASSERT_TRUE(store.activeRequest);
  EXPECT_EQ(store.activeRequest->name, "New Request 1");
  EXPECT_EQ(store.activeRequest->url, "https://made.test");
  EXPECT_EQ(store.activeCollection, store.collections[0]);
  EXPECT_EQ(notified, 1);

  // A collection without requests gets one; headers are never written through a bind path.
  WorkspaceStore other;
  auto collection = std::make_shared<CollectionRecord>();
  collection->name = "Empty";
  other.collections.push_back(collection);
  // The request is created even though the field is then ignored, and it goes into the collection
  // that already exists instead of a new one.
  setBoundValue(other, "activeRequest.headers", "{\"a\":\"b\"}");
  ASSERT_TRUE(other.activeRequest);
  EXPECT_EQ(other.activeCollection, collection);
  EXPECT_EQ(collection->requests.size(), 1u);
  EXPECT_TRUE(other.activeRequest->headers.empty());

  // Goes back to the first store, whose request was made by the url write, and reads each field
  // through the same path it was written to.
  for (const char* field : {"name", "method", "body"}) {
    setBoundValue(store, std::string("activeRequest.") + field, std::string("v-") + field);
    EXPECT_EQ(resolveBindPath(&store, std::string("activeRequest.") + field), std::string("v-") + field);
  }
}

TEST(BindPathsTest, LiteralValues) {
  struct Case {
    const char* text;
    Json expected;
  };
  // Unlike a bound write, which keeps "42" and "null" as texts, this parser turns them into a
  // number and a null. Hexadecimal is accepted, so 0x1F gives 16 + 15 = 31. Blanks around false
  // are ignored, but a text that is no literal is returned with its blanks.
  const Case cases[] = {
      {"true", true},   {" false ", false}, {"null", nullptr},     {"42", 42},          {"-7", -7},
      {"0x1F", 31},     {"2.5", 2.5},       {"[1, 2]", {1, 2}},    {"{\"a\": 1}", {{"a", 1}}},
      {"{bad}", "{bad}"}, {" word ", " word "}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLiteralValue(c.text), c.expected) << c.text;
}

TEST(BindPathsTest, LiveInputsFollowWritesAndKeepSelectionOnEqualText) {
  test::TempSupportDir support;
  test::StudioFixture f(QSize(500, 300));
  f.store.pluginData = {{"form", {{"name", "Ann"}}}};
  // Inputs a and b share one path so that a single write has to reach both, while c is bound to a
  // key that doesn't exist and must stay empty.
  f.render({{"type", "column"},
            {"id", "root"},
            {"children", Json::array({{{"type", "input"}, {"id", "a"}, {"bind", "pluginData.form.name"}},
                                      {{"type", "input"}, {"id", "b"}, {"bind", "pluginData.form.name"}},
                                      {{"type", "input"}, {"id", "c"}, {"bind", "pluginData.form.other"}}})}});
  auto* a = qobject_cast<QLineEdit*>(f.control("a"));
  auto* b = qobject_cast<QLineEdit*>(f.control("b"));
  ASSERT_TRUE(a && b);
  // Selects "An" of "Ann". Setting a line edit's text drops its selection, so the selection
  // survives only if an equal value isn't set again.
  a->setSelection(0, 2);
  setBoundValue(f.view->state(), "pluginData.form.name", "Ann");
  EXPECT_EQ(a->selectedText(), "An");  // equal text: selection kept

  setBoundValue(f.view->state(), "pluginData.form.name", "Bob");
  // Refreshed synchronously, before any rebuild, caret at the end.
  EXPECT_EQ(a->text(), "Bob");
  EXPECT_EQ(b->text(), "Bob");
  EXPECT_EQ(a->cursorPosition(), 3);
  EXPECT_EQ(qobject_cast<QLineEdit*>(f.control("c"))->text(), "");
}

TEST(BindPathsTest, InspectedProperties) {
  test::StudioFixture f(QSize(400, 200));
  f.store.pluginData = {{"form", {{"name", "Ann"}}}};
  f.render({{"type", "input"}, {"id", "free"}, {"value", "typed"}});
  StudioViewState& view = f.view->state();
  // The bind path is trimmed here before it is resolved, since resolveBindPath itself doesn't
  // accept a leading blank.
  EXPECT_EQ(readInspectedProperty(view, {{"id", "x"}, {"bind", " pluginData.form.name "}}, "value"), "Ann");
  // The node passed in has an id but no value, so "typed" comes from the rendered input with that
  // id.
  EXPECT_EQ(readInspectedProperty(view, {{"id", "free"}}, "value"), "typed");
  EXPECT_EQ(readInspectedProperty(view, {{"label", "L"}}, "value"), "L");
  EXPECT_EQ(readInspectedProperty(view, {{"style", {{"a", 1}}}}, "style"), "{\n  \"a\": 1\n}");
  // A null property counts as absent, so the lookup goes on to the node's text, just as a missing
  // value falls back to the label above.
  EXPECT_EQ(readInspectedProperty(view, {{"width", nullptr}, {"text", "T"}}, "width"), "T");
  EXPECT_EQ(readInspectedProperty(view, Json::object(), "width"), "");
}

TEST(BindPathsTest, InspectorEditsOfTheRequestControls) {
  test::TempSupportDir support;
  WorkspaceStore store;
  // Without an active request the edit is reported as not handled, whereas a bound write would
  // create a request.
  EXPECT_FALSE(test::waitForTask(applyInspectorValueToRequest(&store, Json::object(), "x", "value", "x", "urlInput")));
  RequestPtr request = activeRequestIn(store);
  struct Case {
    Json node;
    Json parsed;
    const char* property;
    const char* raw;
    const char* target;
    bool handled;
  };
  // The rows share one request and run in order, so later rows build on earlier ones. A cell
  // target is chosen by its prefix, Field_ for the body and Header_ for the headers, but the name
  // written comes from the node's key: kvTable.Header_x with the key X-B writes X-B. A blank key
  // or another table is not handled.
  const Case cases[] = {
      {Json::object(), "https://n.test", "value", "https://n.test", "urlInput", true},
      {Json::object(), "PUT", " value ", "PUT", "methodDropdown", true},
      {Json::object(), "Renamed", "value", "Renamed", "requestNameInput", true},
      {Json::object(), "B", "body", "B", "bodyEditor", true},
      {Json::object(), {{"X-A", 1}}, "headers", "{}", "headersEditor", true},
      {Json::object(), "x", "label", "x", "urlInput", false},
      {{{"type", "keyValueCell"}, {"key", "count"}}, 3, "value", "3", "kvTable.Field_count", true},
      {{{"type", "keyValueCell"}, {"key", "X-B"}}, 3, "value", "3", "kvTable.Header_x", true},
      {{{"type", "keyValueCell"}, {"key", " "}}, 3, "value", "3", "kvTable.Header_x", false},
      {{{"type", "keyValueCell"}, {"key", "k"}}, 3, "value", "3", "otherTable", false},
  };
  // Each task is waited for before the next row starts, which keeps the writes in table order.
  for (const auto& c : cases)
    EXPECT_EQ(test::waitForTask(applyInspectorValueToRequest(&store, c.node, c.parsed, c.property, c.raw, c.target)),
              c.handled)
        << c.target << " " << c.property;
  // Still the first row's address, because the later edit of "label" on urlInput was not handled.
  EXPECT_EQ(request->url, "https://n.test");
  EXPECT_EQ(request->method, "PUT");
  EXPECT_EQ(request->name, "Renamed");
  EXPECT_EQ(request->body, "{\n  \"count\": 3\n}");  // "B" was no JSON object: replaced by a map
  // X-A comes from the headers row, Content-Type is added by the body field edit, and X-B comes
  // from the header cell. Header values are stored as texts, so 1 and 3 become "1" and "3", while
  // the body field keeps the number 3.
  EXPECT_EQ(request->headers, Json({{"X-A", "1"}, {"Content-Type", "application/json"}, {"X-B", "3"}}));
}

}  // namespace
}  // namespace korvane
