// What a rebuild reuses from the last one must not show: a key-value grid whose rows are remembered
// registers exactly what a fresh view registers for the same data and runtime changes; the target
// registry keeps its id slots across a reset without keeping ids alive; and the reconciler, which
// pairs controls in order first, still matches the k-th duplicate key with the k-th old control.
#include "studio_fixture.h"

#include "renderer/reconciler.h"
#include "renderer/target_registry.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace korvane {
namespace {

using test::StudioFixture;

// The grid is bound to pluginData.t.obj, so a test changes the rows through the store and the
// labels through the argument.
Json reuseEditorScreen(const std::string& keyLabel = "Key") {
  return {{"type", "column"},
          {"id", "root"},
          {"children", Json::array({{{"type", "keyValueEditor"},
                                     {"id", "headers"},
                                     {"keyLabel", keyLabel},
                                     {"bind", "pluginData.t.obj"}}})}};
}

// What a build leaves behind for others to read: the live targets, their mirror in the plugin data
// and the texts the cells show.
struct Snapshot {
  Json live;
  Json mirrored;
  // Pairs of target id and shown text in the order of registration, so a changed order makes two
  // snapshots differ too.
  std::vector<std::pair<std::string, QString>> cells;
  bool operator==(const Snapshot&) const = default;
};

// The target registry is one object for the whole process. A snapshot therefore describes the view
// that was built last and must be taken before another fixture renders.
Snapshot snapshotOf(StudioFixture& f) {
  Snapshot s;
  s.live = TargetRegistry::instance().toJson();
  s.mirrored = f.store.pluginData.value("uiTargetRegistry", Json());
  for (const std::string& id : TargetRegistry::instance().ids())
    if (auto* edit = qobject_cast<QLineEdit*>(f.control(id)); edit && id.starts_with("kvTable."))
      s.cells.emplace_back(id, edit->text());
  return s;
}

// gtest calls this by its name when a comparison fails, and prints the records as JSON instead of
// raw bytes.
void PrintTo(const Snapshot& s, std::ostream* os) { *os << s.live.dump(1) << "\n" << s.mirrored.dump(1); }

TEST(KeyValueGridReuse, ARebuildRegistersWhatAFreshViewRegisters) {
  const Json start = {{"a", "1"}, {"b", 2}, {"Content-Type", "json"}};
  struct Case {
    const char* name;
    Json object;
    std::string keyLabel = "Key";
    // A change made outside the bound object, such as hiding or overriding a cell. By default
    // nothing happens.
    std::function<void(StudioFixture&)> runtime = [](StudioFixture&) {};
  };
  // In the case of the folding key, "Content-Type" becomes "Content Type" while the cell id stays
  // the same. A row recognised by its id alone would go on showing the old key. The runtime cases
  // leave the object as it is, so comparing only the data would miss them.
  const std::vector<Case> cases{
      {"nothing changed", start},
      {"one value changed", {{"a", "1"}, {"b", "typed"}, {"Content-Type", "json"}}},
      {"a row added, one removed", {{"a", "1"}, {"Content-Type", "json"}, {"c", "new"}}},
      {"a key that folds to the same cell id", {{"a", "1"}, {"b", 2}, {"Content Type", "json"}}},
      {"other labels", start, "Header"},
      {"a cell hidden by the view", start, "Key",
       [](StudioFixture& f) { f.registry().setHidden("kvTable.Key_b.value", true); }},
      {"a cell hidden through the plugin data", start, "Key",
       [](StudioFixture& f) { f.store.pluginData["runtimeHiddenTargets"] = Json::array({"kvTable.Key_a.key"}); }},
      {"a cell overridden", start, "Key",
       [](StudioFixture& f) { f.registry().setOverride("kvTable.Key_a.value", {{"label", "Renamed"}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshot reused;
    {
      // The inner block destroys this fixture before the fresh one is made, so the two never share
      // the registry.
      StudioFixture f(QSize(700, 500));
      f.store.pluginData = {{"t", {{"obj", start}}}};
      f.render(reuseEditorScreen());
      f.settle();  // the rows are remembered from here on
      f.store.pluginData["t"]["obj"] = c.object;
      c.runtime(f);
      f.render(reuseEditorScreen(c.keyLabel));
      f.settle();
      f.view->refreshTargetRects();
      reused = snapshotOf(f);
    }
    // The fresh view gets the final data and the runtime change before its first render, so it has
    // nothing to reuse and serves as the reference.
    StudioFixture fresh(QSize(700, 500));
    fresh.store.pluginData = {{"t", {{"obj", c.object}}}};
    c.runtime(fresh);
    fresh.render(reuseEditorScreen(c.keyLabel));
    fresh.settle();
    fresh.view->refreshTargetRects();
    EXPECT_EQ(reused, snapshotOf(fresh));
  }
}

TEST(KeyValueGridReuse, ACellShownAgainAfterBeingHiddenIsATargetAgain) {
  StudioFixture f(QSize(700, 500));
  f.store.pluginData = {{"t", {{"obj", {{"a", "1"}}}}}};
  f.render(reuseEditorScreen());
  f.settle();
  // The row's data stays the same throughout and only the visibility changes. A remembered row
  // must drop the cell's record and control, and later make both again with the text "1".
  f.registry().setHidden("kvTable.Key_a.value", true);
  f.settle();
  EXPECT_EQ(f.record("kvTable.Key_a.value"), nullptr);
  EXPECT_EQ(f.control("kvTable.Key_a.value"), nullptr);
  f.registry().setHidden("kvTable.Key_a.value", false);
  f.settle();
  ASSERT_NE(f.record("kvTable.Key_a.value"), nullptr);
  auto* cell = qobject_cast<QLineEdit*>(f.control("kvTable.Key_a.value"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(), "1");
}

TEST(KeyValueGridReuse, AnEditUnderAPluginDataBindStoresTheObjectWithItsTypes) {
  StudioFixture f(QSize(700, 500));
  // The object mixes an integer, a fraction, a text and a nested list with a boolean and a null,
  // so an edit that turned the other values into texts would show.
  const Json start = {{"n", 1}, {"s", "x"}, {"r", 2.5}, {"m", {{"k", Json::array({1, true, nullptr})}}}};
  f.store.pluginData = {{"t", {{"obj", start}}}};
  f.render(reuseEditorScreen());
  auto* cell = qobject_cast<QLineEdit*>(f.control("kvTable.Key_s.value"));
  ASSERT_NE(cell, nullptr);
  // Key input and focus depend on the window being active, so this comes before setFocus.
  QApplication::setActiveWindow(f.window.get());
  cell->setFocus();
  // Moves the cursor to the end with nothing selected, so the typed y is added to x and does not
  // replace it.
  cell->end(false);
  QTest::keyClicks(cell, "y");
  f.settle();
  Json expected = start;
  expected["s"] = "xy";
  EXPECT_EQ(f.store.pluginData["t"]["obj"], expected);
  // Comparing the values takes 1 and 1.0 as equal; their dumped texts differ.
  EXPECT_EQ(f.store.pluginData["t"]["obj"].dump(), expected.dump());  // the same order and number types
  EXPECT_EQ(qobject_cast<QLineEdit*>(f.control("kvTable.Key_r.value"))->text(), "2.5");
}

TEST(TargetRegistrySlots, AResetForgetsIdsWhileTheNextBuildMayPutThemInAnyOrder) {
  auto& registry = TargetRegistry::instance();
  // The registry outlives each test, so this one starts from an empty registry and leaves an empty
  // one behind.
  registry.clear();
  for (const char* id : {"a", "b", "c"}) registry.put(id, Json{{"id", id}});
  registry.reserve("reserved");
  registry.clear();
  for (const char* id : {"a", "b", "c", "reserved"}) EXPECT_FALSE(registry.contains(id)) << id;
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(registry.toJson(), Json::object());

  // The order after a reset is that of the new puts: c, then a, although a had the earlier slot
  // before. The second put of c changes its record to 3 and keeps its place.
  registry.put("c", Json{{"n", 1}});
  registry.reserve("d");
  registry.put("a", Json{{"n", 2}});
  registry.put("c", Json{{"n", 3}});  // replaced in its place
  EXPECT_EQ(registry.ids(), (std::vector<std::string>{"c", "a"}));
  // A reserved id counts as contained but has no record, so d is missing from the ids, the JSON
  // and the pending list.
  EXPECT_TRUE(registry.contains("d"));
  EXPECT_FALSE(registry.contains("b"));
  EXPECT_EQ(registry.record("b"), nullptr);
  EXPECT_EQ(registry.toJson().dump(), R"({"c":{"n":3},"a":{"n":2}})");
  EXPECT_EQ(registry.takePending(), (std::vector<std::string>{"c", "a"}));

  // Ids that never come back do not pile up: many builds of new ids still read right.
  for (int build = 0; build < 50; ++build) {
    registry.clear();
    for (int i = 0; i < 20; ++i) registry.put("id" + std::to_string(build * 20 + i), Json(i));
    ASSERT_EQ(registry.size(), 20u);
    ASSERT_TRUE(registry.contains("id" + std::to_string(build * 20)));
    // Checks the last id of the build before: build 1 puts id20 to id39, so id20 must be there and
    // id19 gone. Build 0 has no earlier build to check.
    ASSERT_FALSE(build > 0 && registry.contains("id" + std::to_string(build * 20 - 1)));
  }
  registry.clear();
}

// The buttons under the view's content, top to bottom.
std::vector<QAbstractButton*> buttonsOf(StudioFixture& f) {
  std::vector<QAbstractButton*> out;
  for (QAbstractButton* button : f.view->contentControl()->findChildren<QAbstractButton*>())
    if (button->isVisible()) out.push_back(button);
  // findChildren follows the object tree and not the screen, so the buttons are sorted by their
  // height in the window. The places in reusedFrom rely on this order.
  std::sort(out.begin(), out.end(), [&](QAbstractButton* a, QAbstractButton* b) {
    return a->mapTo(f.window.get(), QPoint()).y() < b->mapTo(f.window.get(), QPoint()).y();
  });
  return out;
}

TEST(ReconcilerReuse, DuplicateKeysMatchTheirOldControlsInOrder) {
  auto button = [](const char* id, const char* label) {
    return Json{{"type", "button"}, {"id", id}, {"label", label}};
  };
  auto column = [](Json children) { return Json{{"type", "column"}, {"id", "root"}, {"children", children}}; };
  const Json first = column(Json::array({button("head", "H"), button("dup", "one"), button("dup", "two")}));
  struct Case {
    const char* name;
    Json children;
    // A value of -1 stands for a button that must not be any of the earlier ones.
    std::vector<int> reusedFrom;  // per button shown, the place of the earlier button it is
  };
  // When head goes, the two dup buttons must come from places 1 and 2; pairing by position alone
  // would give 0 and 1. Swapped labels change nothing in the pairing, since only the key and its
  // count matter: the first dup keeps the first old control and just gets a new text. In the last
  // case the single dup takes place 1, and the second old one is left over.
  const std::vector<Case> cases{
      {"the same children", first["children"], {0, 1, 2}},
      {"the first child goes", Json::array({button("dup", "one"), button("dup", "two")}), {1, 2}},
      {"duplicates swap their labels", Json::array({button("head", "H"), button("dup", "two"), button("dup", "one")}),
       {0, 1, 2}},
      {"a new first child", Json::array({button("new", "N"), button("head", "H"), button("dup", "one")}), {-1, 0, 1}},
  };
  StudioFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one view, so each renders the first screen again and takes its own list of
    // earlier buttons.
    f.render(first);
    const auto before = buttonsOf(f);
    ASSERT_EQ(before.size(), 3u);
    f.render(column(c.children));
    const auto after = buttonsOf(f);
    ASSERT_EQ(after.size(), c.reusedFrom.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // Pointers are compared and not labels, because a new button with the right text would look
      // the same on screen.
      if (c.reusedFrom[i] < 0) EXPECT_EQ(std::find(before.begin(), before.end(), after[i]), before.end()) << i;
      else EXPECT_EQ(after[i], before[c.reusedFrom[i]]) << i;
    }
  }
}

}  // namespace
}  // namespace korvane
