/*
 * Tests how a drag on a splitter shares width between two panels, from the plain arithmetic up to
 * real mouse events. Each mouse move becomes one step, which is clamped to the limits. The step
 * then finds both panels by id in the host's definition, writes their widths there and publishes
 * it, and merges the same widths into the store's saved entry, where a delayed save picks them up.
 * A step that names a missing panel or has inverted limits changes none of these.
 */
#include "renderer/splitter_node.h"

#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The previous panel is clamped first, and the next one gives up only what the previous really
// gained. With 500, 400 and a step of 60, the previous stops at 520, a gain of 20, so the next
// becomes 380. The next is then clamped on its own, so the sum can change: 180 and 240 with a step
// of 50 end as 230 and 240.
TEST(SplitterArithmetic, OneDragStepWithinTheLimits) {
  struct Case {
    const char* name;
    double oldPrevious, oldNext, dx;
    double previous, next;
  };
  const SplitterLimits defaults;
  const Case cases[] = {
      {"the next panel stops at its minimum", 180, 240, 50, 230, 240},
      {"the previous panel stops at its maximum and gives only what it took", 500, 400, 60, 520, 380},
      {"a drag back narrows the previous panel and widens the next", 300, 400, -40, 260, 440},
      {"the previous panel stops at its minimum", 200, 400, -100, 180, 420},
      {"the next panel stops at its maximum", 300, 990, -50, 250, 1000},
  };
  for (const Case& c : cases) {
    const auto widths = splitPanelWidths(c.oldPrevious, c.oldNext, c.dx, defaults);
    ASSERT_TRUE(widths) << c.name;
    EXPECT_EQ(widths->previous, c.previous) << c.name;
    EXPECT_EQ(widths->next, c.next) << c.name;
  }
}

// Limits may be given as text, with spaces around the number. Text that is no number, or null,
// falls back to the default, here 240 and 1000.
TEST(SplitterArithmetic, LimitsReadFromTheNode) {
  const SplitterLimits limits = splitterLimitsOf(
      Json{{"minPrevious", "200"}, {"maxPrevious", " 300 "}, {"minNext", "wide"}, {"maxNext", nullptr}});
  EXPECT_EQ(limits.minPrevious, 200);
  EXPECT_EQ(limits.maxPrevious, 300);
  EXPECT_EQ(limits.minNext, 240);
  EXPECT_EQ(limits.maxNext, 1000);
}

// A minimum above its maximum is no range: clamping to it would hand out widths outside every limit.
TEST(SplitterArithmetic, AMinimumAboveItsMaximumChangesNothing) {
  // Only one bound is raised, above the default maximum of its side: 600 against 520 here, and
  // 1200 against 1000 for the next panel. Either alone makes the limits invalid, and the step
  // gives no widths at all.
  SplitterLimits previousInverted;
  previousInverted.minPrevious = 600;
  SplitterLimits nextInverted;
  nextInverted.minNext = 1200;
  for (const SplitterLimits& limits : {previousInverted, nextInverted}) {
    EXPECT_FALSE(limits.valid());
    EXPECT_FALSE(splitPanelWidths(300, 400, 20, limits));
  }
}

TEST(SplitterFind, FirstMapOfADepthFirstWalkByIdText) {
  Json value{{"layout",
              {{"id", "root"},
               {"children", Json::array({{{"id", 7}, {"n", 1}}, {{"payload", {{"id", "inner"}}}}, {{"id", "inner"}}})}}}};
  // A numeric id matches by its text, so 7 is found as "7".
  Json* number = findNodeById(value, "7");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ((*number)["n"], 1);
  // The walk enters every kind of member, not just `children`, so the object in the second child's
  // payload comes before the third child. The result points into `value`, so writing through it
  // changes the tree.
  Json* inner = findNodeById(value, "inner");
  ASSERT_NE(inner, nullptr);
  (*inner)["width"] = 5;
  EXPECT_EQ(value["layout"]["children"][1]["payload"]["width"], 5) << "the first match, found inside a payload";
  EXPECT_EQ(findNodeById(value, "missing"), nullptr);
}

Json panel(const char* id) { return Json{{"type", "panel"}, {"id", id}}; }

// A null `nextId` leaves the key out, which gives a handle that lacks one of its two neighbours.
Json splitter(const char* previousId, const char* nextId) {
  Json node{{"type", "splitter"}, {"id", std::string("split.") + previousId}};
  if (previousId) node["previousId"] = previousId;
  if (nextId) node["nextId"] = nextId;
  return node;
}

// The panels start without a width. A step on "a" and "b" then counts from 180 and 240, the
// default minimums.
class SplitterResize : public ::testing::Test {
 protected:
  SplitterResize() {
    host.publishAppDefinition(Json{{"title", "t"},
                                   {"layout",
                                    {{"type", "row"},
                                     {"id", "root"},
                                     {"children", Json::array({panel("a"), splitter("a", "b"), panel("b"),
                                                               splitter("c", "d"), panel("c"), panel("d")})}}}});
    // Connected after the first publication, so `publications` counts only those caused by the
    // test.
    QObject::connect(&host, &PluginHost::appDefinitionChanged, [this] { ++publications; });
  }
  const Json* nodeOf(const char* id) {
    for (const Json& child : host.appDefinition()["layout"]["children"])
      if (textOf(child, "id") == id) return &child;
    return nullptr;
  }

  test::TempSupportDir dir;
  WorkspaceStore store;
  PluginHost host{store};
  int publications = 0;
};

TEST_F(SplitterResize, WritesTheDefinitionAndMergesTheSavedWidths) {
  // A width saved earlier for another panel must survive the merge below.
  store.pluginData[kPanelWidthsEntry] = Json{{"other", 300}};
  int notifications = 0;
  store.addListener([&] { ++notifications; });

  // "a" goes from 180 to 230. "b" would drop to 190 and is held at 240.
  ASSERT_TRUE(resizeSplitPanels(host, store, "a", "b", 50, SplitterLimits{}));
  EXPECT_EQ((*nodeOf("a"))["width"], 230);
  EXPECT_EQ((*nodeOf("b"))["width"], 240);
  EXPECT_EQ(publications, 1);
  EXPECT_EQ(notifications, 0) << "the published definition shows the widths; the store stays quiet";

  ASSERT_TRUE(resizeSplitPanels(host, store, "c", "d", -10, splitterLimitsOf(Json{{"minPrevious", "200"}})));
  EXPECT_EQ((*nodeOf("c"))["width"], 200) << "a minimum given as text counts";
  EXPECT_EQ(store.pluginData[kPanelWidthsEntry], (Json{{"other", 300}, {"a", 230}, {"b", 240}, {"c", 200}, {"d", 240}}));
  EXPECT_NE(store.saveState().saveTimer, nullptr) << "a save is scheduled";
}

TEST_F(SplitterResize, MissingPanelsAndInvertedLimitsChangeNothing) {
  // "a" does exist, so comparing the whole definition also shows that no width is written to one
  // panel when its partner is missing.
  const Json before = host.appDefinition();
  SplitterLimits inverted;
  inverted.minNext = 2000;
  EXPECT_FALSE(resizeSplitPanels(host, store, "a", "nowhere", 50, SplitterLimits{}));
  EXPECT_FALSE(resizeSplitPanels(host, store, "a", "b", 50, inverted));
  EXPECT_EQ(host.appDefinition(), before);
  EXPECT_EQ(publications, 0);
  EXPECT_FALSE(has(store.pluginData, kPanelWidthsEntry));
  EXPECT_EQ(store.saveState().saveTimer, nullptr);
}

TEST_F(SplitterResize, ManyDragStepsSaveOnce) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(resizeSplitPanels(host, store, "a", "b", 1, SplitterLimits{}));
  // The loop never returns to the event loop, so the save timer cannot have fired yet.
  EXPECT_EQ(store.saveState().completedPasses, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return store.saveState().completedPasses > 0; }, 20000));
  // Leaves time for a second pass to show up, which would mean that the steps were not gathered
  // into one save.
  QTest::qWait(200);
  EXPECT_EQ(store.saveState().completedPasses, 1);
  EXPECT_EQ((*nodeOf("a"))["width"], 200);
}

// The handle as the user drags it: a press, moves with the left button held, a release.
class SplitterHandleDrag : public SplitterResize {
 protected:
  // The target registry is shared by the whole process, so it is cleared before and after each
  // test. The rebuild is forced so that the handle exists before a test looks it up.
  void SetUp() override {
    TargetRegistry::instance().clear();
    window.resize(900, 400);
    view = new StudioView(&store, &host, StudioViewRole::main, &window);
    view->setGeometry(0, 0, 900, 400);
    window.show();
    view->setRoot(host.appDefinition()["layout"]);
    view->rebuildNow();
    QApplication::processEvents();
  }
  void TearDown() override { TargetRegistry::instance().clear(); }

  // Steps are relative and add up: from the middle of an 8 pixel handle, 10, 15 and -5 put the
  // pointer at 14, 29 and 24. As in Qt's own events, a move names no button but reports the left
  // one as held, and the release reports none held.
  void drag(QWidget* handle, std::initializer_list<int> steps) {
    QPoint at(handle->width() / 2, handle->height() / 2);
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), button, held, Qt::NoModifier);
      QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    for (int step : steps) {
      at.rx() += step;
      send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  }

  QWidget window;
  StudioView* view = nullptr;
};

TEST_F(SplitterHandleDrag, EachMoveIsOneStepAndAHandleWithoutBothIdsIgnoresDrags) {
  QWidget* handle = view->controlForTarget("split.a");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->width(), 8);
  EXPECT_EQ(handle->cursor().shape(), Qt::SplitHCursor);
  // The steps add up to 20, so "a" ends at 200, with one publication for each move and none for
  // the press or release.
  drag(handle, {10, 15, -5});
  EXPECT_EQ(publications, 3);
  EXPECT_EQ((*nodeOf("a"))["width"], 200);

  Json layout = host.appDefinition()["layout"];
  // Replaces the handle with one that has the same id but no `nextId`. The control is looked up
  // again after the rebuild, and the count staying at 3 shows that its drag was ignored.
  layout["children"][1] = splitter("a", nullptr);
  view->setRoot(layout);
  view->rebuildNow();
  QWidget* loose = view->controlForTarget("split.a");
  ASSERT_NE(loose, nullptr);
  drag(loose, {30});
  EXPECT_EQ(publications, 3);
}

}  // namespace
}  // namespace korvane
