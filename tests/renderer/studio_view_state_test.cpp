// What a studio view keeps across builds: a new workspace tab draws the tree afresh while the view's
// registry stays; accordion revisions count the overrides that carry `expanded`.
#include "studio_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json page() {
  return {{"type", "column"},
          {"id", "page"},
          {"children", Json::array({{{"type", "text"}, {"id", "t"}, {"value", "plain"}}})}};
}

TEST(StudioViewStateTest, ANewWorkspaceTabDrawsTheTreeAfreshAndKeepsTheRegistry) {
  test::StudioFixture f;
  f.render(page());
  EXPECT_EQ(f.view->contentKey(), "runtime-workspace-content-unsaved");
  f.registry().setOverride("t", {{"value", "overridden"}});
  f.settle();
  QWidget* before = f.control("t");
  ASSERT_NE(before, nullptr);

  // Another store notification with the same tab reuses the controls.
  f.store.notify();
  f.settle();
  EXPECT_EQ(f.control("t"), before);

  f.store.pluginData["runtimeAppStateTabs"] = {{"activeId", "tab-2"}, {"tabs", Json::array()}};
  f.store.notify();
  f.settle();
  EXPECT_EQ(f.view->contentKey(), "runtime-workspace-content-tab-2");
  QWidget* after = f.control("t");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before) << "a new tab key creates the controls anew";
  EXPECT_EQ(qobject_cast<QLabel*>(after)->text(), "overridden") << "the view's registry stays";
}

TEST(StudioViewStateTest, OverridesWithExpandedRaiseTheAccordionRevision) {
  test::StudioFixture f;
  StudioViewState& state = f.view->state();
  state.setRuntimeOverride("Send Button", {{"expanded", false}});
  state.setRuntimeOverride("sendButton", {{"expanded", false}});
  state.setRuntimeOverride("sendButton", {{"value", "no revision"}});
  state.setRuntimeOverride("other", {{"expanded", nullptr}});
  EXPECT_EQ(state.accordionRevisions, (std::map<std::string, int>{{"sendButton", 2}, {"other", 1}}));
  EXPECT_EQ(f.registry().overridesFor("send-button"),
            (Json{{"expanded", false}, {"value", "no revision"}}));
}

}  // namespace
}  // namespace korvane
