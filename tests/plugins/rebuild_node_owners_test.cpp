// Which plugin a rebuild records for each node: the plugin whose transform added or changed it,
// whatever the nodes say about themselves.
#include "plugins/app_definition_rebuild.h"
#include "plugins/js_engine.h"
#include "plugins/js_worker.h"
#include "plugins/node_owners.h"
#include "rebuild_fake_host.h"
#include "support/wait_task.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

using test::FakeRebuildHost;
using test::pluginFromSource;

// Node id -> owner as the render pass reads the host's record: a node's own, else its parent's.
void collectOwners(const Json& node, const std::string& inherited, std::map<std::string, std::string>& owners) {
  if (!node.is_object()) return;
  const Json* stamp = find(node, kNodeOwnerKey);
  const std::string owner = stamp && stamp->is_string() ? stamp->get<std::string>() : inherited;
  if (const Json* id = find(node, "id"); id && id->is_string()) owners[id->get<std::string>()] = owner;
  if (const Json* children = find(node, "children"); children && children->is_array())
    for (const Json& child : *children) collectOwners(child, owner, owners);
}

std::map<std::string, std::string> ownersOf(const Json& definition) {
  std::map<std::string, std::string> owners;
  collectOwners(mapOf(definition, "layout"), "", owners);
  return owners;
}

// Every map under the layout that holds one of the keys only the host may write, by id.
std::vector<std::string> mapsWithHostKeys(const Json& value) {
  std::vector<std::string> found;
  if (value.is_array())
    for (const Json& item : value) {
      auto inner = mapsWithHostKeys(item);
      found.insert(found.end(), inner.begin(), inner.end());
    }
  if (!value.is_object()) return found;
  if (value.contains(kRuntimeInsertedKey)) found.push_back(textOf(value, "id"));
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == "children") continue;  // the nodes themselves may hold the owner key
    if (it.value().is_object() && it.value().contains(kNodeOwnerKey)) found.push_back(textOf(value, "id") + "." + it.key());
    auto inner = mapsWithHostKeys(it.value());
    found.insert(found.end(), inner.begin(), inner.end());
  }
  return found;
}

class RebuildNodeOwnersTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }

  Json rebuild() {
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return host.definition;
  }

  FakeRebuildHost host;
  AppDefinitionRebuild rebuilder{host};
};

// The first plugin adds a card with two buttons.
const char* kFirstOwner = R"JS(
module.exports = { manifest: { id: 'first', name: 'first' },
  transformApp: function (app, api) {
    api.ui.append(app, 'mainPanel', { type: 'card', id: 'firstCard', children: [
      { type: 'button', id: 'firstKept', text: 'Kept', command: 'first.kept' },
      { type: 'button', id: 'firstEdited', text: 'Edited', command: 'first.edited' } ] });
    return app;
  } };
)JS";

// The second plugin edits one of them in place, leaves the other, adds nodes naming the first in
// every way a node could, wraps a node of the starting definition, and forges the host's report.
const char* kSecond = R"JS(
module.exports = { manifest: { id: 'second', name: 'second' },
  transformApp: function (app, api) {
    api.ui.setProps(app, 'firstEdited', { command: 'second.run' });
    api.ui.append(app, 'firstCard', { type: 'column', id: 'secondColumn', pluginId: 'first', children: [
      { type: 'button', id: 'claimsOwner', pluginOwner: 'first', __ownerPluginId: 'first' },
      { type: 'button', id: 'claimsInserted', ownerPluginId: 'first', __runtimeInserted: 'first',
        tabs: [ { content: { type: 'button', id: 'nestedStamp', __ownerPluginId: 'first' } } ] } ] });
    api.ui.wrap(app, 'mainPanel', { type: 'column', id: 'secondWrapper' });
    app.__hostNodeOwners = { names: ['first'], units: [0, 0, 0] };
    return app;
  } };
)JS";

TEST_F(RebuildNodeOwnersTest, EachNodeBelongsToThePluginWhoseTransformLastAddedOrChangedIt) {
  host.plugins = {pluginFromSource("first", kFirstOwner), pluginFromSource("second", kSecond)};
  const Json definition = rebuild();
  const auto owners = ownersOf(definition);
  const std::map<std::string, std::string> expected{
      {"secondWrapper", "second"},  // added by the second
      {"mainPanel", ""},            // the starting definition's, moved under the wrapper unchanged
      {"leftSidebar", ""},
      {"firstCard", "first"},       // only its children changed
      {"firstKept", "first"},
      {"firstEdited", "second"},    // edited in place
      {"secondColumn", "second"},   // claims the first with `pluginId`
      {"claimsOwner", "second"},
      {"claimsInserted", "second"},
  };
  for (const auto& [id, owner] : expected) {
    ASSERT_TRUE(owners.count(id)) << id;
    EXPECT_EQ(owners.at(id), owner) << id;
  }
  EXPECT_FALSE(definition.contains(kNodeOwnersMember));
  EXPECT_EQ(mapsWithHostKeys(definition["layout"]), std::vector<std::string>{});
  // Plain data stays as the plugin wrote it.
  EXPECT_NE(definition.dump().find("\"pluginOwner\":\"first\""), std::string::npos);
}

// Scripts handed over inline run the host's steps in the plugins' realm, where the native records are
// not: the records kept by script there give every node the same owner.
TEST_F(RebuildNodeOwnersTest, StepsRunInThePluginsRealmRecordTheSameOwners) {
  const char* reorders = "module.exports = { manifest: { id: 'reorders', name: 'reorders' },"
                         "  transformApp: function (app, api) {"
                         "    var card = api.ui.findById(app, 'firstKept');"
                         "    var copy = { command: card.command, text: card.text, id: card.id, type: card.type };"
                         "    api.ui.replace(app, 'firstKept', copy);"
                         "    api.ui.setProps(app, 'firstCard', { type: 'card' });"
                         "    return app; } };";
  host.plugins = {pluginFromSource("first", kFirstOwner), pluginFromSource("second", kSecond),
                  pluginFromSource("reorders", reorders)};
  const auto native = ownersOf(rebuild());
  EXPECT_EQ(native.at("firstKept"), "first");  // its members only came in another order
  EXPECT_EQ(native.at("firstEdited"), "second");

  JsContext context;
  host.evaluator = [&context](QString code, QString url) -> QCoro::Task<QString> {
    RealmScript script;
    script.realm = QStringLiteral("inline");
    script.code = std::move(code);
    script.sourceUrl = std::move(url);
    co_return evaluateOrThrow(context, script);
  };
  EXPECT_EQ(ownersOf(rebuild()), native);
}

TEST_F(RebuildNodeOwnersTest, ALaterTransformThatChangesNothingOrFailsKeepsTheOwners) {
  const char* reader = "module.exports = { manifest: { id: 'reader', name: 'reader' },"
                       "  transformApp: function (app) { return JSON.parse(JSON.stringify(app)); } };";
  const char* failing = "module.exports = { manifest: { id: 'zfailing', name: 'zfailing' },"
                        "  transformApp: function (app, api) {"
                        "    api.ui.setProps(app, 'firstKept', { command: 'x' }); throw new Error('no'); } };";
  host.plugins = {pluginFromSource("first", kFirstOwner), pluginFromSource("reader", reader),
                  pluginFromSource("zfailing", failing)};
  const auto owners = ownersOf(rebuild());
  EXPECT_EQ(owners.at("firstCard"), "first");
  EXPECT_EQ(owners.at("firstKept"), "first");
  EXPECT_EQ(owners.at("mainPanel"), "");
}

// Every script of every pass in one context, as on the worker: what the host realm keeps from one
// rebuild to the next is kept here too.
class OneContextHost : public FakeRebuildHost {
 public:
  QCoro::Task<QString> evaluateRun(ScriptRun run) override {
    setScriptTexts(context, run.texts);
    co_return evaluateOrThrow(context, realmScriptOf(run));
  }
  JsContext context;
};

class RebuildNodeOwnersOneContextTest : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }

  std::map<std::string, std::string> rebuildWith(const std::string& text, const std::string& label) {
    host.data = Json{{"text", text}, {"label", label}};
    test::waitForTask(rebuilder.rebuildAppDefinition());
    return ownersOf(host.definition);
  }

  OneContextHost host;
  AppDefinitionRebuild rebuilder{host};
};

// Rebuilds on one context reuse what an answer made the time before only when everything before it
// was the same: here the later plugin answers the very same text after a different earlier answer.
TEST_F(RebuildNodeOwnersOneContextTest, OwnersFollowEachRebuildsAnswersWhenLaterAnswersRepeat) {
  const char* early = "module.exports = { manifest: { id: 'early', name: 'early' },"
                      "  transformApp: function (app, api) {"
                      "    api.ui.append(app, 'mainPanel', { type: 'card', id: 'card', text: app.pluginData.text });"
                      "    return app; } };";
  const char* late = "module.exports = { manifest: { id: 'late', name: 'late' },"
                     "  transformApp: function (app, api) {"
                     "    api.ui.setProps(app, 'card', { text: '1' });"
                     "    api.ui.append(app, 'mainPanel', { type: 'text', id: 'lateNode', value: app.pluginData.label });"
                     "    return app; } };";
  host.plugins = {pluginFromSource("early", early), pluginFromSource("late", late)};
  struct Step {
    const char* text;
    const char* label;
    const char* cardOwner;
  };
  const Step steps[] = {
      {"1", "a", "early"},  // the later plugin leaves the card as it is
      {"2", "a", "late"},   // it changes the card back: the same answer as before, after another one
      {"1", "a", "early"},  // as the first time
      {"1", "a", "early"},  // every answer as the time before
      {"1", "b", "early"},  // the earlier answer repeats, the later one does not
      {"2", "b", "late"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto owners = rebuildWith(steps[i].text, steps[i].label);
    ASSERT_TRUE(owners.count("card") && owners.count("lateNode")) << i;
    EXPECT_EQ(owners.at("card"), steps[i].cardOwner) << i;
    EXPECT_EQ(owners.at("lateNode"), "late") << i;
    EXPECT_EQ(owners.at("mainPanel"), "") << i;
  }
}

TEST(NodeOwnersTest, AReportThatDoesNotFitTheNodesGivesNoNodeAnOwner) {
  const Json layout{{"id", "root"},
                    {kNodeOwnerKey, "p"},
                    {"children", Json::array({{{"id", "a"}, {"children", Json::array({{{"id", "b"}}})}}})}};
  struct Case {
    const char* name;
    Json report;
    std::map<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"fits", {{"names", Json::array({"", "p"})}, {"units", {0, 1, 0}}}, {{"root", ""}, {"a", "p"}, {"b", ""}}},
      {"too few", {{"names", Json::array({"p"})}, {"units", {0, 0}}}, {{"root", ""}, {"a", ""}, {"b", ""}}},
      {"index out of range", {{"names", Json::array({"p"})}, {"units", {0, 1, 0}}}, {{"root", ""}, {"a", ""}, {"b", ""}}},
      {"no report", nullptr, {{"root", ""}, {"a", ""}, {"b", ""}}},
  };
  for (const Case& c : cases) {
    Json definition{{"layout", layout}};
    if (!c.report.is_null()) definition[kNodeOwnersMember] = c.report;
    applyNodeOwners(definition);
    EXPECT_FALSE(definition.contains(kNodeOwnersMember)) << c.name;
    EXPECT_EQ(ownersOf(definition), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane
