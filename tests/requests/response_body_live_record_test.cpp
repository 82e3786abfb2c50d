// After a real build of the response viewer, the live "response.body" record (and its mirror in
// `uiTargetRegistry`) tells how many lines the body has and whether its line targets were capped.
#include "renderer/studio_fixture.h"

#include "renderer/core_targets.h"
#include "renderer/target_registry.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

void setBody(test::StudioFixture& studio, std::string body) {
  studio.store.response = ResponseRecord{200, Json::object(), std::move(body)};
  studio.store.notify();
  studio.settle();
}

std::string lines(int count) {
  std::string body;
  for (int i = 1; i <= count; ++i) body += "row " + std::to_string(i) + (i < count ? "\n" : "");
  return body;
}

TEST(ResponseBodyLiveRecordTest, TheLiveBodyRecordKeepsItsLineCounts) {
  test::StudioFixture studio;
  studio.render(Json::parse(R"({"type": "column", "id": "root", "children": [{"type": "responseViewer"}]})"));

  struct Case {
    int lineCount;
    int targetCount;
    bool capped;
  };
  for (const Case& c : {Case{700, 500, true}, Case{3, 3, false}, Case{501, 500, true}}) {
    setBody(studio, lines(c.lineCount));
    for (int rebuild = 0; rebuild < 2; ++rebuild) {  // a second build of the same response keeps them too
      const Json* live = TargetRegistry::instance().record("response.body");
      ASSERT_NE(live, nullptr);
      EXPECT_EQ(live->value("type", ""), "responseBody") << "the body piece's own record is the live one";
      EXPECT_EQ((*live)["lineCount"], c.lineCount) << c.lineCount;
      EXPECT_EQ((*live)["lineTargetCount"], c.targetCount) << c.lineCount;
      EXPECT_EQ((*live)["lineTargetsCapped"], c.capped) << c.lineCount;
      const Json stored = mapOf(studio.store.pluginData, "uiTargetRegistry")["response.body"];
      EXPECT_EQ(stored["lineCount"], c.lineCount);
      EXPECT_EQ(stored["lineTargetsCapped"], c.capped);
      EXPECT_EQ(mergedTargetRegistry(studio.view->state())["response.body"]["lineTargetCount"], c.targetCount);
      studio.store.notify();
      studio.settle();
    }
  }
}

}  // namespace
}  // namespace korvane
