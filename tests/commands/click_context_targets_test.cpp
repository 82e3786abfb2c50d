// The target records a node's queued command receives: each id the node or its payload names, looked
// up live first and then in the stored registry.
#include "commands/command_queue.h"

#include "renderer/studio_fixture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ClickContextTargets, IdsAreLookedUpLiveThenInTheStoredRegistry) {
  test::StudioFixture f;
  TargetRegistry::instance().put("sendButton", Json{{"targetId", "sendButton"}, {"label", "live"}});
  f.store.pluginData["uiTargetRegistry"] = Json{{"storedKey", Json{{"targetId", "storedKey"}, {"label", "stored"}}}};
  const Json node{{"id", " send "},
                  {"targetId", "missing"},
                  {"payload", Json{{"rows", Json::array({Json{{"keyInputId", "storedKey"}}, "not a row"})},
                                   {"id", "send"}}}};
  const Json targets = collectClickContextTargets(f.view->state(), node);
  EXPECT_EQ(targets, (Json{{"send", Json{{"targetId", "sendButton"}, {"label", "live"}}},
                           {"storedKey", Json{{"targetId", "storedKey"}, {"label", "stored"}}}}));
  EXPECT_NE(TargetRegistry::instance().record("storedKey"), nullptr);  // the stored record is live now
}

}  // namespace
}  // namespace korvane
