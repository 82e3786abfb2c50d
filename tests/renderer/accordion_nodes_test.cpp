// Accordions and sections: which state an accordion shows across rebuilds, user toggles and runtime
// overrides; the 260/120 ms body delays of the plain style and the immediate plugin style; the reveal
// of long bodies two children at a time; sections, the help button and generated columns.
#include "accordion_fixture.h"

#include "renderer/node_events.h"
#include "renderer/progressive_children.h"
#include "support/temp_support_dir.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Ids are the prefix and a running number from 0: texts("c", 2) gives c0 and c1, the names the
// tests look controls up by.
Json texts(const std::string& prefix, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"type", "text"}, {"id", prefix + std::to_string(i)}, {"value", "line " + std::to_string(i)}});
  return list;
}

// The extra keys are laid over the defaults, so they can replace the title; the children are set
// last and cannot be replaced that way.
Json accordion(const std::string& id, Json expanded, Json children, Json extra = Json::object()) {
  Json node{{"type", "accordion"}, {"id", id}, {"title", "Logs"}, {"expanded", expanded}};
  for (auto it = extra.begin(); it != extra.end(); ++it) node[it.key()] = it.value();
  node["children"] = std::move(children);
  return node;
}

Json rootOf(Json child) { return {{"type", "column"}, {"id", "root"}, {"children", Json::array({std::move(child)})}}; }

// ---- which state an accordion shows ----

enum class Op { render, tap, rebuild, overrideExpanded };
// One action and the state expected once it has settled. A tap and a rebuild take no input, so
// `value` is ignored for them.
struct Step {
  Op op;
  bool value;  // the node's `expanded` (render) or the override's
  bool open;
  bool body;
};

// The newest change decides. In the first case the user closes an accordion whose node says open,
// and a rebuild with the same node keeps it closed. The node then turns to false, which agrees
// with the user, and back to true, which is a fresh change and opens it again.
TEST(AccordionState, UserChoiceNodeValueAndOverridesTakeTurns) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the user's choice survives rebuilds until the node's value changes",
       {{Op::render, true, true, true},
        {Op::tap, false, false, false},
        {Op::rebuild, false, false, false},
        {Op::render, false, false, false},
        {Op::render, true, true, true}}},
      {"an override opens a closed accordion whose node never changed",
       {{Op::render, false, false, false}, {Op::overrideExpanded, true, true, true}, {Op::rebuild, true, true, true}}},
      {"an override closes what the user opened although the node already said closed",
       {{Op::render, false, false, false}, {Op::tap, false, true, true}, {Op::overrideExpanded, false, false, false}}},
      {"a repeated override with the same value still wins over the user",
       {{Op::render, false, false, false},
        {Op::overrideExpanded, true, true, true},
        {Op::tap, false, false, false},
        {Op::overrideExpanded, true, true, true}}},
      {"a node that opens opens with its body at once although the user had closed it",
       {{Op::render, false, false, false},
        {Op::tap, false, true, true},
        {Op::tap, false, false, false},
        {Op::render, true, true, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh view for each case, so no stored choice or override leaks into the next one.
    test::AccordionFixture f;
    bool nodeExpanded = false;
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(index++);
      switch (step.op) {
        case Op::render:
          nodeExpanded = step.value;
          f.render(rootOf(accordion("acc", nodeExpanded, texts("c", 1))));
          break;
        case Op::tap:
          f.tapHeader("acc");
          // Longer than both the 260 ms and the 120 ms delay, so the checks below see the final
          // state and not one in between.
          f.advance(1000);
          break;
        case Op::rebuild:
          // Rebuilds from the same node: nothing new is said about `expanded`, so whatever was
          // shown has to stay.
          f.store.notify();
          f.settle();
          break;
        case Op::overrideExpanded:
          f.view->state().setRuntimeOverride("acc", {{"expanded", step.value}});
          f.settle();
          break;
      }
      // Looked up again after the step, because the step may have rebuilt the view.
      AccordionControl* a = f.accordion("acc");
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->headerOpen(), step.open);
      EXPECT_EQ(a->bodyVisible(), step.body);
      EXPECT_EQ(a->bodyControls().size(), step.body ? 1u : 0u) << "a closed body is not built";
    }
  }
}

// ---- delays ----

TEST(AccordionTiming, PlainStyleShowsTheBody260MsAfterOpeningAndHidesItAtOnce) {
  test::AccordionFixture f;
  f.render(rootOf(accordion("acc", false, texts("c", 2))));
  AccordionControl* a = f.accordion("acc");
  ASSERT_NE(a, nullptr);

  f.tapHeader("acc");
  EXPECT_TRUE(a->headerOpen()) << "the chevron turns at once";
  EXPECT_FALSE(a->bodyVisible());
  EXPECT_TRUE(f.view->state().accordionExpanded.at("acc")) << "the choice is stored at once";
  // The clock moves only by hand, so the limit can be tested to the millisecond: hidden at 259,
  // shown at 260.
  f.advance(259);
  EXPECT_FALSE(a->bodyVisible());
  f.advance(1);
  EXPECT_TRUE(a->bodyVisible());
  EXPECT_EQ(a->bodyControls().size(), 2u);

  // Closing hides at once; reopening before the 120 ms are over shows the body that was there.
  f.tapHeader("acc");
  EXPECT_FALSE(a->headerOpen());
  EXPECT_FALSE(a->bodyVisible());
  // The close at 260 ms sets a delay for 380 ms. At 360 the header is tapped again, and as the
  // body has not been dropped yet it shows without another wait of 260 ms.
  f.advance(100);
  f.tapHeader("acc");
  EXPECT_TRUE(a->headerOpen());
  EXPECT_TRUE(a->bodyVisible());
  // Carries the clock past 380 ms, where the delay of the earlier close falls due and has to
  // notice that the accordion is open again.
  f.advance(1000);
  EXPECT_TRUE(a->bodyVisible()) << "the older close's delay must not drop the body";
  EXPECT_EQ(a->bodyControls().size(), 2u);
}

TEST(AccordionTiming, OpeningAndClosingWithin260MsNeverShowsTheBody) {
  test::AccordionFixture f;
  f.render(rootOf(accordion("acc", false, texts("c", 2))));
  AccordionControl* a = f.accordion("acc");
  f.tapHeader("acc");
  f.advance(200);
  f.tapHeader("acc");
  // The tap at 0 would show the body at 260 ms, and the second tap at 200 closes it. The steps
  // stop at 260, where the outdated opening falls due, at 320, where the close's 120 ms end, and
  // long after both.
  for (int ms : {60, 60, 1000}) {
    f.advance(ms);
    EXPECT_FALSE(a->bodyVisible());
    EXPECT_FALSE(a->headerOpen());
  }
}

TEST(AccordionTiming, ARebuildBeforeTheDelayShowsTheBodyAtThatMoment) {
  test::AccordionFixture f;
  f.render(rootOf(accordion("acc", false, texts("c", 2))));
  f.tapHeader("acc");
  f.advance(50);
  // The choice was stored at the tap, so a rebuild 50 ms later builds the accordion open, body
  // included, and does not wait out the remaining 210 ms.
  f.store.notify();
  f.settle();
  EXPECT_TRUE(f.accordion("acc")->bodyVisible());
}

TEST(AccordionTiming, PluginStyleOpensAndClosesAtOnce) {
  test::AccordionFixture f;
  f.render(rootOf(accordion("acc", false, texts("c", 2), {{"pluginStyle", true}})));
  AccordionControl* a = f.accordion("acc");
  ASSERT_NE(a, nullptr);
  f.tapHeader("acc");
  f.settle();  // no delay: only the rebuild that builds the body
  EXPECT_TRUE(a->headerOpen());
  EXPECT_TRUE(a->bodyVisible());
  // Two children need no reveal steps, so any delay found here would have come from the opening
  // itself.
  EXPECT_EQ(f.pendingDelays(), 0u);
  f.tapHeader("acc");
  EXPECT_FALSE(a->headerOpen());
  EXPECT_FALSE(a->bodyVisible());
  f.settle();
  EXPECT_FALSE(a->bodyVisible());
  // at() throws when the id has no entry, so this also checks that the closing was stored as a
  // choice and not merely erased.
  EXPECT_FALSE(f.view->state().accordionExpanded.at("acc"));
}

// ---- progressive reveal ----

TEST(AccordionReveal, LongBodiesShowTwoMoreChildrenEvery16Ms) {
  // The first count is the state right after the render, and each later one follows another 16 ms.
  // The last number repeats where the reveal is expected to have ended.
  struct Case {
    const char* name;
    Json children;
    std::vector<size_t> controlsPerFrame;
  } cases[] = {
      {"nine children", texts("c", 9), {2, 4, 6, 8, 9, 9}},
      {"five children", texts("c", 5), {2, 4, 5, 5}},
      {"non-maps count but show nothing",
       Json::array({texts("m", 1)[0], "note", texts("n", 1)[0], 3, texts("o", 1)[0]}),
       {1, 2, 3, 3}},
      {"two children need no step", texts("c", 2), {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::AccordionFixture f;
    f.render(rootOf(accordion("acc", true, c.children)));
    AccordionControl* a = f.accordion("acc");
    ASSERT_NE(a, nullptr);
    for (size_t frame = 0; frame < c.controlsPerFrame.size(); ++frame) {
      if (frame) f.advance(16);
      EXPECT_EQ(a->bodyControls().size(), c.controlsPerFrame[frame]) << "frame " << frame;
    }
    EXPECT_EQ(f.pendingDelays(), 0u) << "the reveal stops when everything is shown";
  }
}

TEST(AccordionReveal, OnlyANewSignatureRestartsTheReveal) {
  test::AccordionFixture f;
  Json children = texts("c", 9);
  f.render(rootOf(accordion("acc", true, children)));
  AccordionControl* a = f.accordion("acc");
  f.advance(32);
  ASSERT_EQ(a->bodyControls().size(), 6u);

  // Other keys of the children change: the reveal goes on from where it was.
  children[0]["value"] = "edited";
  f.render(rootOf(accordion("acc", true, children)));
  EXPECT_EQ(a->bodyControls().size(), 6u);
  f.advance(16);
  EXPECT_EQ(a->bodyControls().size(), 8u);

  // A child's id changes: back to two, and the old pending step does nothing.
  children[4]["id"] = "renamed";
  f.render(rootOf(accordion("acc", true, children)));
  EXPECT_EQ(a->bodyControls().size(), 2u);
  f.advance(16);
  EXPECT_EQ(a->bodyControls().size(), 4u);
  f.advance(1000);
  EXPECT_EQ(a->bodyControls().size(), 9u);

  // Closing drops the body; opening again starts the reveal afresh.
  f.tapHeader("acc");
  f.advance(1000);
  EXPECT_EQ(a->bodyControls().size(), 0u);
  f.tapHeader("acc");
  f.advance(260);
  EXPECT_EQ(a->bodyControls().size(), 2u);
}

TEST(AccordionReveal, AccordionsSharingAnIdRevealTheirOwnBodies) {
  test::AccordionFixture f;
  const Json pair = Json::array({accordion("same", true, texts("a", 5)), accordion("same", true, texts("b", 3))});
  f.render({{"type", "column"}, {"id", "root"}, {"children", pair}});
  f.advance(1000);
  EXPECT_EQ(f.pendingDelays(), 0u) << "the reveal comes to an end";
  for (const char* id : {"a4", "b2"}) EXPECT_NE(f.control(id), nullptr) << id;
  const int builds = f.view->buildCount();
  f.advance(1000);
  EXPECT_EQ(f.view->buildCount(), builds) << "no rebuilds once everything is shown";
}

TEST(AccordionReveal, ChildrenSignatureLines) {
  const Json children = Json::array({{{"id", "a"}, {"targetId", "t"}, {"type", "text"}},
                                     {{"type", "row"}, {"id", nullptr}},
                                     "x",
                                     {{"id", 7}}});
  EXPECT_EQ(childrenSignature(children), "a|t|text\n||row\n?\n7||");
}

// ---- sections ----

TEST(SectionNode, TitleAndCollapsibleDecideTheKind) {
  struct Case {
    const char* name;
    Json node;
    bool accordion;
    QString header;
  } cases[] = {
      {"a title without collapsible collapses", {{"title", "Auth"}}, true, "Auth"},
      {"collapsible false is a titled block", {{"title", "Auth"}, {"collapsible", false}}, false, ""},
      {"no title is a plain block", Json::object(), false, ""},
      {"no title but collapsible reads Section", {{"collapsible", true}}, true, "Section"},
      {"label serves as title", {{"label", "Keys"}, {"style", {{"flat", true}}}}, true, "Keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::AccordionFixture f;
    Json node = c.node;
    node["type"] = "section";
    node["id"] = "sec";
    node["expanded"] = true;
    node["children"] = texts("s", 3);
    f.render(rootOf(node));
    QWidget* control = f.control("sec");
    ASSERT_NE(control, nullptr);
    auto* a = qobject_cast<AccordionControl*>(control);
    EXPECT_EQ(a != nullptr, c.accordion);
    if (a) {
      EXPECT_EQ(a->titleText(), c.header);
      EXPECT_EQ(a->bodyControls().size(), 2u) << "a collapsible body is revealed progressively";
      f.advance(16);
      EXPECT_EQ(a->bodyControls().size(), 3u);
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_NE(f.control("s" + std::to_string(i)), nullptr) << "all children at once";
    }
  }
}

// ---- help button and generated columns ----

class RecordingEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json& node) override { pressed.push_back(node); }
  void iconButtonPressed(StudioViewState&, const Json& node) override { pressed.push_back(node); }
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string&, const Json&) override {}
  std::vector<Json> pressed;
};

TEST(AccordionNode, HelpButtonHandsItsCommandToTheNodeActionHandler) {
  test::AccordionFixture f;
  auto events = std::make_shared<RecordingEvents>();
  f.view->state().setNodeEvents(events);
  Json both = Json::array({accordion("logs", true, texts("a", 1), {{"helpCommand", "logs.help"}}),
                           accordion("other", true, texts("b", 1),
                                     {{"title", "Other"}, {"helpCommand", "o.help"}, {"helpTooltip", "Read me"}}),
                           accordion("plain", true, texts("p", 1))});
  f.render({{"type", "column"}, {"id", "root"}, {"children", both}});
  auto* help = f.view->findChild<QToolButton*>("logs.help");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->toolTip(), "Logs help");
  EXPECT_EQ(f.view->findChild<QToolButton*>("other.help")->toolTip(), "Read me");
  EXPECT_FALSE(f.accordion("plain")->helpButton()->isVisibleTo(f.accordion("plain")));
  QTest::mouseClick(help, Qt::LeftButton);
  ASSERT_EQ(events->pressed.size(), 1u);
  EXPECT_EQ(events->pressed[0]["action"], Json({{"command", "logs.help"}}));
  EXPECT_TRUE(f.accordion("logs")->headerOpen()) << "the help press does not toggle the accordion";
}

TEST(AccordionNode, ColumnsLayOutTheBodyInAGrid) {
  test::AccordionFixture f;
  Json both = Json::array({accordion("plug", true, texts("p", 3), {{"pluginStyle", true}, {"columns", 2}}),
                           accordion("plain", true, texts("q", 3), {{"columns", 2}})});
  f.render({{"type", "column"}, {"id", "root"}, {"children", both}});
  // The plugin style wraps its children into one generated `columns` node.
  QWidget* columns = f.control("plug.columns");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(f.accordion("plug")->bodyControls(), std::vector<QWidget*>{columns});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(columns->isAncestorOf(f.control("p" + std::to_string(i))));
  // The plain style lays out all of its children in the grid at once.
  EXPECT_EQ(f.accordion("plain")->bodyControls().size(), 3u);
  EXPECT_LT(f.rectOf("q0").right(), f.rectOf("q1").left());
}

}  // namespace
}  // namespace korvane
