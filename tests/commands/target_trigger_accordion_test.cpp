// Trigger by id on a drawn accordion: each trigger turns it over, as a tap on its header would.
#include "commands/target_trigger.h"

#include "commands/studio_action_wiring.h"
#include "renderer/accordion_fixture.h"
#include "support/wait_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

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
  for (bool open : {true, false, true}) {
    test::waitForTask(trigger.triggerTargetById("acc"));
    f.settle();
    f.advance(1000);
    ASSERT_NE(f.accordion("acc"), nullptr);
    EXPECT_EQ(f.accordion("acc")->headerOpen(), open);
    EXPECT_EQ(f.accordion("acc")->bodyVisible(), open);
  }
}

}  // namespace
}  // namespace korvane
