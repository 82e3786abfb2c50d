// Trigger by id on a drawn accordion: each trigger turns it over, as a tap on its header would.
#include "commands/target_trigger.h"

#include "commands/runtime_action_dispatcher.h"
#include "commands/studio_action_wiring.h"
#include "renderer/accordion_fixture.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Draws one closed accordion, changes its open state by different routes and compares the drawn
// header and body with the state expected after each change. The first test goes through a
// TargetTrigger made from the view's own state and services; the second mixes header taps with
// ui.setProps actions sent through dispatchRuntimeAction. A change is followed by settle and an
// advance of 1000 before the accordion is looked up again by its id.
TEST(TargetTriggerAccordion, ADrawnAccordionOpensAndClosesAgain) {
  test::AccordionFixture f;
  const Json text{{"type", "text"}, {"id", "line"}, {"value", "line"}};
  f.render(Json{{"type", "column"},
                {"id", "root"},
                {"children", Json::array({Json{{"type", "accordion"}, {"id", "acc"}, {"title", "Logs"},
                                              {"expanded", false}, {"children", Json::array({text})}}})}});
  TargetTrigger trigger(f.view->state(), studioServicesOf(f.view->state()));
  ASSERT_NE(f.accordion("acc"), nullptr);
  EXPECT_FALSE(f.accordion("acc")->headerOpen());
  // Starting closed, three triggers must give open, closed, open, so a trigger that could only
  // open would fail on the second pass.
  for (bool open : {true, false, true}) {
    test::waitForTask(trigger.triggerTargetById("acc"));
    f.settle();
    f.advance(1000);
    ASSERT_NE(f.accordion("acc"), nullptr);
    EXPECT_EQ(f.accordion("acc")->headerOpen(), open);
    EXPECT_EQ(f.accordion("acc")->bodyVisible(), open);
  }
}

// A plugin's ui.setProps of `expanded` takes over from the user's own toggle, both ways.
TEST(TargetTriggerAccordion, SetPropsOfExpandedWinsOverTheUsersToggle) {
  test::AccordionFixture f;
  f.render(Json{{"type", "column"},
                {"id", "root"},
                {"children", Json::array({Json{{"type", "accordion"}, {"id", "acc"}, {"title", "Logs"},
                                              {"expanded", false},
                                              {"children", Json::array({{{"type", "text"}, {"value", "x"}}})}}})}});
  StudioServicesPtr services = studioServicesOf(f.view->state());
  auto setExpanded = [&](bool expanded) {
    test::waitForTask(dispatchRuntimeAction(
        services, Json{{"__action", "ui.setProps"}, {"targetId", "acc"}, {"props", {{"expanded", expanded}}}}));
    f.settle();
    f.advance(1000);
  };
  // Each step expects the opposite of the state before it, so a step without effect fails. Two
  // plugin steps send a value equal to the last one the plugin side gave: the first close repeats
  // the rendered false, and "opens it again" repeats the true of the third step. Comparing new
  // props with old ones would miss both, because only the user's tap lies between.
  struct Step {
    const char* what;
    bool userTaps;  // else the plugin sets `expanded`
    bool expanded;
  } steps[] = {{"the user opens it", true, true},
               {"the plugin closes it", false, false},
               {"the plugin opens it", false, true},
               {"the user closes it", true, false},
               {"the plugin opens it again", false, true},
               {"the plugin closes it again", false, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.userTaps) {
      f.tapHeader("acc");
      f.settle();
      f.advance(1000);
    } else {
      setExpanded(step.expanded);
    }
    ASSERT_NE(f.accordion("acc"), nullptr);
    EXPECT_EQ(f.accordion("acc")->headerOpen(), step.expanded);
    EXPECT_EQ(f.accordion("acc")->bodyVisible(), step.expanded);
  }
}

}  // namespace
}  // namespace korvane
