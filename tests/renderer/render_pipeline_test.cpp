// The node pipeline on real views: target ids, overrides, style rules, mutations, hidden targets,
// registration, node signatures, and the registry reset rules of the main view.
#include "studio_fixture.h"

#include "support/log_capture.h"
#include "renderer/runtime_layer.h"
#include "renderer/render_pass.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvane {
namespace {

using test::StudioFixture;

Json text(const std::string& id, const std::string& value) { return {{"type", "text"}, {"id", id}, {"value", value}}; }

// Builds a `column`, in spite of the function's name. Tests that need a real `panel` node, such as
// the width and rectangle ones, write it out as a literal.
Json panel(const std::string& id, Json children) {
  return {{"type", "column"}, {"id", id}, {"children", std::move(children)}};
}

// Gives an empty string when the control is missing or is not a label, because qobject_cast
// returns null for both. A wrong target then shows up as a failed text comparison and not as a
// crash.
QString pipelineLabelText(QWidget* control) {
  auto* label = qobject_cast<QLabel*>(control);
  return label ? label->text() : QString();
}

// The ids of a container's children in the order they are drawn.
std::vector<std::string> childIds(StudioFixture& f, const std::string& parentId) {
  std::vector<std::string> out;
  QWidget* parent = f.control(parentId);
  std::vector<std::pair<int, std::string>> found;
  // Goes through the registered ids and keeps those whose control sits directly under the parent.
  // Deeper descendants and widgets that are not targets are left out.
  for (const auto& id : TargetRegistry::instance().ids()) {
    QWidget* c = f.control(id);
    // isVisibleTo(parent) asks whether the child would show if the parent did, so the answer does
    // not depend on whether the window itself is on screen.
    if (c && c != parent && c->parentWidget() == parent && c->isVisibleTo(parent))
      found.emplace_back(c->geometry().top(), id);
  }
  // Pairs compare by top edge first and by id on a tie. That gives the drawing order for a column;
  // children of a row that share one top edge would come out in alphabetical order instead.
  std::sort(found.begin(), found.end());
  for (auto& [top, id] : found) out.push_back(id);
  return out;
}

TEST(RenderPipelineTest, OverrideWidthIsIgnoredOnWholeNumberFlex) {
  StudioFixture f;
  // Both overrides are set before the first render, so the first build already has to take them
  // into account.
  f.registry().setOverride("a", {{"width", 200}});
  f.registry().setOverride("b", {{"width", 200}});
  f.render({{"type", "row"},
            {"id", "r"},
            {"wrap", false},
            {"children", Json::array({{{"type", "panel"}, {"id", "a"}, {"flex", 1}},
                                      {{"type", "panel"}, {"id", "b"}}})}});
  // "a" has flex 1, so its width is its share of the row and the override of 200 has no effect.
  // "b" has no flex and gets exactly 200. The share depends on the window size, hence the check
  // for "not 200" and not for a fixed number.
  EXPECT_NE(f.rectOf("a").width(), 200);
  EXPECT_EQ(f.rectOf("b").width(), 200);
}

TEST(RenderPipelineTest, StyleRuleIsDrawnWhileTheRecordShowsTheOverride) {
  StudioFixture f;
  f.store.pluginData["runtimeStyleRules"] = {{"#t", {{"value", "from rule"}}}};
  f.registry().setOverride("t", {{"value", "from override"}});
  f.render(panel("p", Json::array({text("t", "plain")})));
  // The rule and the override both set `value` on "t". The label shows the rule's text while the
  // record below holds the override's, so code that reads the record must not expect the drawn
  // text there.
  EXPECT_EQ(pipelineLabelText(f.control("t")), "from rule");
  EXPECT_EQ((*f.record("t"))["value"], "from override");
}

TEST(RenderPipelineTest, StyleRulesMatchTypeAndClassesInOrder) {
  const Json rules = {{".button", {{"color", "red"}}}, {"#save", {{"color", "blue"}}}, {"card", {{"x", 1}}},
                      {".a", {{"k", "a"}}},           {".c", {{"k", "c"}}}};
  // Both `.button` (by type) and `#save` (by id) match and set `color`. The type's rule wins
  // although the id's rule stands later in the list.
  EXPECT_EQ(matchRuntimeStyleRules(rules, {{"type", "button"}, {"id", "save"}})["color"], "red");
  // A bare key such as `card` is compared with the id and not with the type: this node has only
  // the type and matches nothing, while the next one has the id as well and gets `x`.
  EXPECT_EQ(matchRuntimeStyleRules(rules, {{"type", "card"}}), Json::object());
  EXPECT_EQ(matchRuntimeStyleRules(rules, {{"type", "card"}, {"id", "card"}})["x"], 1);
  // Classes come from both `className` and `classes`, and an entry such as "c d" counts as two
  // classes. Here `.a` and `.c` both match and set `k`, and the later one, `.c`, decides.
  EXPECT_EQ(matchRuntimeStyleRules(rules, {{"type", "card"}, {"className", "a b"}, {"classes", Json::array({"b", "c d"})}})["k"],
            "c");
}

TEST(RenderPipelineTest, HiddenTargetIsAnEmptyBoxWithARecord) {
  StudioFixture f;
  // The stored name has a space and a small b, yet it must hide the target "sendButton". Hidden
  // names are therefore not compared letter by letter.
  f.store.pluginData["runtimeHiddenTargets"] = Json::array({"send button"});
  f.render(panel("p", Json::array({{{"type", "text"}, {"id", "sendButton"}, {"value", "Send"}}, text("t", "x")})));
  QWidget* hidden = f.control("sendButton");
  ASSERT_NE(hidden, nullptr);
  // The hidden target still has a control, only of size 0 by 0, and it still has its live and
  // stored records. Looking it up by id goes on working while it is hidden.
  EXPECT_EQ(hidden->size(), QSize(0, 0));
  ASSERT_NE(f.record("sendButton"), nullptr);
  EXPECT_TRUE(f.store.pluginData["uiTargetRegistry"].contains("sendButton"));
  // Showing all of the view's own hidden targets does not bring back one that the plugin data hides.
  f.view->state().showAllRuntimeTargets();
  f.settle();
  EXPECT_EQ(f.control("sendButton")->size(), QSize(0, 0));
}

TEST(RenderPipelineTest, MutationsComposeChildren) {
  StudioFixture f;
  const Json root = panel("p", Json::array({text("x", "x"), text("y", "y")}));
  // Mutations are registered before the target exists. They belong to the id and are applied when
  // a node with that id is built.
  f.registry().prependToTarget("p", text("a", "a"));
  f.registry().appendToTarget("p", text("b", "b"));
  f.render(root);
  EXPECT_EQ(childIds(f, "p"), (std::vector<std::string>{"a", "x", "y", "b"}));
  // Capturing starts after the first render, so the line looked for below comes from the rebuild
  // that applies all three mutations together.
  test::LogCapture log;
  // Marking the target empty removes only the definition's own children, "x" and "y". What was
  // prepended and appended stays, which leaves "a" and "b".
  f.registry().markTargetEmpty("p");
  f.settle();
  EXPECT_EQ(childIds(f, "p"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(log.contains("RUNTIME MUTATION APPLY target=p keys=[prepend, append, empty]"));
}

TEST(RenderPipelineTest, ReplacementTakesTheTargetIdAndIsHiddenWithIt) {
  StudioFixture f;
  // The replacement has no id of its own, so finding it under "t" below shows that it was given
  // the id of the node it replaces.
  f.registry().replaceTargetWith("t", {{"type", "text"}, {"value", "replacement"}});
  // The same target also gets a prepended node. With a replacement in place that node must not be
  // drawn at all, so no control may exist under its id.
  f.registry().prependToTarget("t", text("never", "shown"));
  f.render(panel("p", Json::array({text("t", "original")})));
  EXPECT_EQ(pipelineLabelText(f.control("t")), "replacement");
  EXPECT_EQ(f.control("never"), nullptr);
  f.registry().setHidden("t", true);
  f.settle();
  EXPECT_EQ(f.control("t")->size(), QSize(0, 0));
}

TEST(RenderPipelineTest, ChangedDefinitionDropsOverridesAndAnIdenticalOneKeepsThem) {
  StudioFixture f;
  f.render(panel("p", Json::array({text("t", "one")})));
  f.registry().setOverride("t", {{"value", "override"}});
  f.settle();
  EXPECT_EQ(pipelineLabelText(f.control("t")), "override");
  // This is a newly built definition with equal content, so the comparison has to go by content.
  // If it went by object identity, each repeated render would throw the override away.
  f.render(panel("p", Json::array({text("t", "one")})));
  f.settle();
  EXPECT_EQ(pipelineLabelText(f.control("t")), "override");
  f.render(panel("p", Json::array({text("t", "two")})));
  f.settle();
  EXPECT_EQ(pipelineLabelText(f.control("t")), "two");
  // The override must be gone from the registry and not merely covered by the new value. Otherwise
  // it could come back on a later build.
  EXPECT_EQ(f.registry().overridesFor("t"), Json::object());
}

TEST(RenderPipelineTest, GeneratedIdsNeverReachTheGivenDefinition) {
  StudioFixture f;
  const Json root = panel("p", Json::array({{{"type", "text"}, {"value", "no id"}}}));
  // Kept as a copy to compare with, because a build that wrote generated ids into the definition
  // would change `root` itself. The view's own stored root is held to the same copy below.
  const Json before = root;
  f.render(root);
  EXPECT_EQ(root, before);
  EXPECT_EQ(f.view->root(), before);
  // The node without an id is still a target: its record is found under a generated id, which
  // exists only on the pipeline's side.
  EXPECT_NE(f.record("core.text.no-id"), nullptr);
}

TEST(RenderPipelineTest, OnlyTheMainViewResetsTheSharedRegistry) {
  StudioFixture f;
  f.render(panel("p", Json::array({text("mainText", "m")})));
  // A second view on the same store. Both views put their records into the shared registry, so the
  // modal must add to what the main view registered and not clear it.
  StudioView modal(&f.store, nullptr, StudioViewRole::modal);
  modal.setRoot(panel("modalContent", Json::array({text("modalText", "x")})));
  // The modal is built directly here and not through f.settle(). Settling also brings on the main
  // view's next build, and with it the reset that is checked at the end.
  modal.rebuildNow();
  EXPECT_NE(f.record("mainText"), nullptr);
  EXPECT_NE(f.record("modalText"), nullptr);
  EXPECT_TRUE(f.store.pluginData["uiTargetRegistry"].contains("mainText"));
  // The main view's next build starts the registry afresh.
  f.settle();
  EXPECT_EQ(f.record("modalText"), nullptr);
}

// The stored registry follows the live records through rebuilds that keep, change, add and drop
// targets, with and without their rectangles.
TEST(RenderPipelineTest, TheStoredRegistryMatchesTheLiveRecordsAfterEveryBuild) {
  StudioFixture f;
  // In turn: a first build, "b" changed, nothing changed, "c" added, and last "a" changed with "b"
  // dropped. The two checks after the loop rely on that last step.
  const Json steps[] = {
      panel("p", Json::array({text("a", "one"), text("b", "two")})),
      panel("p", Json::array({text("a", "one"), text("b", "changed")})),
      panel("p", Json::array({text("a", "one"), text("b", "changed")})),
      panel("p", Json::array({text("a", "one"), text("b", "changed"), text("c", "new")})),
      panel("p", Json::array({text("a", "again"), text("c", "new")})),
  };
  for (const auto& root : steps) {
    f.render(root);
    f.settle();  // the next build, after the rectangles of the last one are known
    const Json stored = f.store.pluginData["uiTargetRegistry"];
    const Json live = TargetRegistry::instance().toJson();
    // Equal sizes, together with each live key being found in the stored registry, mean that
    // neither side has an entry the other lacks. Comparing only the keys would miss a dropped
    // target that stayed behind in the store.
    ASSERT_EQ(stored.size(), live.size()) << root.dump();
    for (auto l = live.begin(); l != live.end(); ++l) {
      ASSERT_TRUE(stored.contains(l.key())) << l.key();
      EXPECT_EQ(stored[l.key()], l.value()) << l.key();
    }
    // Comparing the two registries would not notice if both were out of date in the same way, so
    // the stored values are also held against the definition just rendered.
    for (const auto& child : root["children"]) {
      const std::string id = textOf(child, "id");
      ASSERT_TRUE(stored.contains(id)) << id;
      EXPECT_EQ(textOf(stored[id], "value"), textOf(child, "value")) << id;
      EXPECT_TRUE(stored[id].contains("rect")) << id;
    }
  }
  EXPECT_EQ(textOf(f.store.pluginData["uiTargetRegistry"]["a"], "value"), "again");
  EXPECT_FALSE(f.store.pluginData["uiTargetRegistry"].contains("b"));
}

// Node signatures built from the cached texts of their children are the node's JSON text exactly, so
// a node drawn from the definition and the same node drawn from a runtime mutation compare equal.
TEST(RenderPipelineTest, CachedSignaturesAreTheNodesJsonText) {
  // These cases cover what can go wrong when a signature is pieced together: escaping in keys and
  // values, number formats, integers at both ends of the 64-bit range, list items that are not
  // nodes, and a `children` entry that is empty, is not a list, or sits inside `style`.
  const Json cases[] = {
      Json::object(),
      {{"type", "text"}, {"value", "caf\u00e9 \"quoted\" \\ \n"}, {"width", 1.5}, {"n", nullptr}},
      {{"type", "column"}, {"children", Json::array()}},
      {{"type", "column"}, {"children", "not a list"}, {"style", {{"children", Json::array({1, 2})}}}},
      {{"type", "row"},
       {"we\"ird key", true},
       {"children", Json::array({text("a", "1"), 7, nullptr, "x", panel("p", Json::array({text("b", "2")})),
                                 Json::array({{{"k", 1}}})})},
       {"after", Json::array({1.0, -0.0, 1e-7, 1e21})}},
      {{"children", Json::array({{{"children", Json::array({{{"children", Json::array()}}})}}})}},
      {{"tab\tkey", "bell\x01 del\x7f"},
       {"ints", -42},
       {"min", std::numeric_limits<std::int64_t>::min()},
       {"max", std::numeric_limits<std::uint64_t>::max()},
       {"zero", 0},
       {"off", false},
       {"plain", "Cell 0.1.2 ~ {}[]"}},
  };
  for (const auto& node : cases) {
    // The keys are addresses of Json values, so an entry is good only while that value stays in
    // place and unchanged. Each case starts with an empty cache.
    std::unordered_map<const Json*, std::string> cache;
    EXPECT_EQ(cachedNodeSignature(node, cache), nodeSignature(node)) << node.dump();
    // Each direct child must have its own entry after the call, whatever its type. `at` throws on
    // a missing key, so a child that was skipped fails the test.
    if (const Json* children = find(node, "children"); children && children->is_array())
      for (const auto& child : *children) EXPECT_EQ(cache.at(&child), nodeSignature(child));
  }
  // Invalid UTF-8 is written as the plain writer writes it.
  Json broken = {{"type", "text"}, {"children", Json::array({{{"value", std::string("a\xff")}}})}};
  std::unordered_map<const Json*, std::string> cache;
  // The byte 0xff cannot occur in valid UTF-8. This check prints no dump() of the node, unlike the
  // loop above: dump() throws on such text by default, and the failure message would be lost to
  // the exception.
  EXPECT_EQ(cachedNodeSignature(broken, cache), nodeSignature(broken));
}

TEST(RenderPipelineTest, RegistryChangesOfAModalStayInTheModal) {
  StudioFixture f;
  f.render(panel("p", Json::array({text("t", "main")})));
  StudioView modal(&f.store, nullptr, StudioViewRole::modal);
  // The modal uses the same target id as the main view, so a change that leaked across would land
  // on a real target there.
  modal.setRoot(panel("m", Json::array({text("t", "modal")})));
  modal.state().runtimeUiRegistry().setOverride("t", {{"value", "changed"}});
  modal.rebuildNow();
  // Gives the main view a chance to rebuild after the modal's change. Without it the main label
  // could still say "main" merely because it had not been redrawn.
  f.settle();
  EXPECT_EQ(pipelineLabelText(f.control("t")), "main");
  EXPECT_EQ(pipelineLabelText(modal.controlForTarget("t")), "changed");
}

TEST(RenderPipelineTest, TriggersCoalesceIntoOneBuildPerTurn) {
  StudioFixture f;
  f.render(panel("p", Json::array({text("t", "x")})));
  const int before = f.view->buildCount();
  // The first of four different triggers in one turn: hiding a target, setting an override, a
  // store notification and a new root. The hidden id "a" is not even in the tree.
  f.registry().setHidden("a", true);
  f.registry().setOverride("t", {{"value", "y"}});
  f.store.notify();
  f.view->setRoot(panel("p", Json::array({text("t", "x"), text("u", "z")})));
  QApplication::processEvents();
  // The second round lets a build that was wrongly queued twice run as well, so it would be
  // counted.
  QApplication::processEvents();
  EXPECT_EQ(f.view->buildCount(), before + 1);
}

TEST(RenderPipelineTest, UnknownTypesShowTheirType) {
  StudioFixture f;
  // The three nodes have an unknown type name, no type at all, and a number as the type. The last
  // two are shown as their JSON text, "null" and "7".
  f.render(panel("p", Json::array({{{"type", "mystery"}, {"id", "m"}}, {{"id", "n"}}, {{"type", 7}, {"id", "o"}}})));
  EXPECT_EQ(pipelineLabelText(f.control("m")), "Unknown node type: mystery");
  EXPECT_EQ(pipelineLabelText(f.control("n")), "Unknown node type: null");
  EXPECT_EQ(pipelineLabelText(f.control("o")), "Unknown node type: 7");
}

TEST(RenderPipelineTest, RecordsCarryTheirRectangleInWindowCoordinates) {
  StudioFixture f(QSize(800, 600));
  f.render({{"type", "row"},
            {"id", "root"},
            {"children", Json::array({{{"type", "panel"}, {"id", "leftSidebar"}, {"width", 300}},
                                      {{"type", "panel"}, {"id", "mainPanel"}, {"flex", 1}}})}});
  // Brings the stored rectangles up to date with the layout just made, because the stored registry
  // is read right afterwards.
  f.view->refreshTargetRects();
  const Json rect = f.store.pluginData["uiTargetRegistry"]["mainPanel"]["rect"];
  ASSERT_TRUE(rect.is_object());
  // The window is 800 by 600. The sidebar takes 300, so the main panel starts at 300 and gets 800
  // - 300 = 500; it fills the height, so its middle is at 600 / 2 = 300.
  EXPECT_DOUBLE_EQ(rect["left"].get<double>(), 300.0);
  EXPECT_DOUBLE_EQ(rect["width"].get<double>(), 500.0);
  EXPECT_DOUBLE_EQ(rect["centerY"].get<double>(), 300.0);
  std::vector<std::string> keys;
  for (auto it = rect.begin(); it != rect.end(); ++it) keys.push_back(it.key());
  // Comparing lists checks the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"left", "top", "right", "bottom", "width", "height", "centerX", "centerY"}));
}

}  // namespace
}  // namespace korvane

#include "renderer/render_pass.h"

namespace korvane {
namespace {

TEST(RenderPipelineTest, CoreNodesAreTargetsUnlessHidden) {
  test::StudioFixture f;
  f.store.pluginData["runtimeHiddenTargets"] = Json::array({"core.hiddenThing"});
  f.registry().setOverride("core.thing", {{"label", "Overridden"}});
  // The pass is made by hand on the view's state, with no render before it, so the records checked
  // below can only come from the wrapCoreNode calls.
  RenderPass pass(f.view->state(), defaultThemeSetup());
  auto shown = pass.wrapCoreNode({{"type", "text"}, {"targetId", "core.thing"}, {"bind", "response.statusCode"}}, "text");
  EXPECT_EQ(shown->builder, "text");
  // The node is bound to the status code, and with no response in the store the bound value is
  // "-". The override's label is merged into the same node, and `targetId` also becomes its `id`.
  EXPECT_EQ(shown->node["value"], "-");
  EXPECT_EQ(shown->node["label"], "Overridden");
  EXPECT_EQ(shown->node["id"], "core.thing");
  ASSERT_NE(f.record("core.thing"), nullptr);
  EXPECT_EQ((*f.record("core.thing"))["label"], "Overridden");

  auto hidden = pass.wrapCoreNode({{"type", "text"}, {"targetId", "core.hiddenThing"}}, "text");
  EXPECT_EQ(hidden->builder, "emptyBox");
  // A hidden core node leaves no record, in contrast to a hidden node of the definition, which
  // becomes an empty box that keeps its record.
  EXPECT_EQ(f.record("core.hiddenThing"), nullptr);
}

// The owners come from the host's record (a node without one has its parent's); what a node claims
// with `pluginId`, `ownerPluginId` or `pluginOwner` is plain data.
TEST(RenderPipelineTest, NodeOwnersIncludeTabContents) {
  const Json root{{"type", "column"},
                  {"id", "root"},
                  {"children", Json::array({{{"type", "text"}, {"id", "a"}, {kNodeOwnerKey, "p1"}},
                                            {{"type", "text"}, {"id", "claims"}, {"pluginId", "p5"},
                                             {"ownerPluginId", "p5"}, {"pluginOwner", "p5"}},
                                            {{"type", "tabs"},
                                             {"id", "t"},
                                             {kNodeOwnerKey, "p2"},
                                             {"tabs", Json::array({{{"type", "text"}, {"id", "inTab"}, {kNodeOwnerKey, "p3"}},
                                                                   {{"type", "text"}, {"id", "a"}}})}}})}};
  test::StudioFixture f;
  f.render(root);
  // "a" occurs twice: first with its own owner p1, then inside the tabs without one, where it
  // takes p2 from the tabs node. The later one counts, so the result is p2. "inTab" keeps its own
  // p3. "root" and "claims" have no host record to go by and are left out.
  EXPECT_EQ(collectNodeOwners(f.view->state()), Json({{"a", "p2"}, {"t", "p2"}, {"inTab", "p3"}}));
  // A modal's content came from an action's answer: nothing in it is the host's record.
  test::StudioFixture modal(QSize(400, 300), StudioViewRole::modal);
  modal.render(root);
  EXPECT_EQ(collectNodeOwners(modal.view->state()), Json::object());
}

// A tree nested past the depth limit draws its levels down to the limit and, in place of the
// deeper ones, the notice; a shallow sibling tree is drawn whole.
TEST(RenderPipelineDepth, LevelsPastTheLimitBecomeTheNotice) {
  StudioFixture f;
  auto nested = [](const std::string& prefix, int depth) {
    Json node = text(prefix + "Leaf", "bottom");
    // Counting down wraps from the inside out, so number 1 ends up outermost: a depth of 2 gives
    // prefix1, in it prefix2, in it the leaf.
    for (int i = depth; i > 0; --i) node = panel(prefix + std::to_string(i), Json::array({std::move(node)}));
    return node;
  };
  // The deep chain goes 100 levels past the limit, and the short one follows it under the same
  // root. The short leaf is only drawn if the depth reached in one branch is not carried over to
  // its sibling.
  f.render(panel("root", Json::array({nested("deep", kMaxNestingDepth + 100), nested("short", 10)})));
  // The root is level 1, so "deepN" is level N + 1.
  EXPECT_NE(f.control("deep" + std::to_string(kMaxNestingDepth - 1)), nullptr);
  EXPECT_EQ(f.control("deep" + std::to_string(kMaxNestingDepth)), nullptr);
  EXPECT_EQ(f.control("deepLeaf"), nullptr);
  EXPECT_EQ(pipelineLabelText(f.control(kNestingTooDeepId)), QString::fromUtf8(kNestingTooDeepNotice));
  // The last level that is drawn has the notice as its only child, so the notice stands in for the
  // whole rest of the chain and appears there once.
  EXPECT_EQ(childIds(f, "deep" + std::to_string(kMaxNestingDepth - 1)), std::vector<std::string>{kNestingTooDeepId});
  EXPECT_EQ(pipelineLabelText(f.control("shortLeaf")), "bottom");
}

}  // namespace
}  // namespace korvane
