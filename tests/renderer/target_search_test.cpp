// Target search: the score table on the core records and on records made to land at the threshold,
// the stored copy standing for a live record, and the order of hits.
#include "renderer/target_search.h"

#include "renderer/core_targets.h"
#include "renderer/studio_fixture.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<std::pair<std::string, int>> ranking(const Json& hits) {
  std::vector<std::pair<std::string, int>> out;
  for (const Json& hit : hits) out.emplace_back(hit["targetId"].get<std::string>(), hit["score"].get<int>());
  return out;
}

TEST(TargetSearch, SendButtonMatchesBothSendRecordsEquallyAndOrdersThemById) {
  const Json hits = searchTargetRecords(coreTargetRecords(nullptr), Json::object(), "Send button");
  ASSERT_GE(hits.size(), 2u);
  EXPECT_EQ(ranking(hits)[0], std::make_pair(std::string("core.request.sendButton"), 1000));
  EXPECT_EQ(ranking(hits)[1], std::make_pair(std::string("sendButton"), 1000));
  for (size_t i = 2; i < hits.size(); ++i) EXPECT_LT(hits[i]["score"].get<int>(), 1000);
  // The hit is the record with its score last.
  auto last = hits[0].end();
  --last;
  EXPECT_EQ(last.key(), "score");
  EXPECT_EQ(hits[0]["label"], "Send Request");
}

// Of a pasted text only the start is searched: its thousands of words would each score against every
// record (here each "x" would add 10 to any record whose tokens hold an x).
TEST(TargetSearch, OnlyTheStartOfALongQueryIsSearched) {
  std::string pasted = "Send button ";
  while (pasted.size() < 100000) pasted += "x ";
  const Json records = coreTargetRecords(nullptr);
  EXPECT_EQ(searchTargetRecords(records, Json::object(), pasted),
            searchTargetRecords(records, Json::object(), pasted.substr(0, kTargetSearchQueryLimit)));
}

TEST(TargetSearch, ScoresFollowTheTable) {
  struct Case {
    const char* name;
    const char* key;
    Json record;
    const char* query;
    int score;  // 0: not a hit
  };
  const Case cases[] = {
      {"key slug", "my-key", Json{{"type", "x"}}, "My Key", 1000 + 500 + 250 + 10 + 10},
      {"label slug", "k", Json{{"label", "Open Door"}}, "open door", 800 + 500 + 250 + 10 + 10},
      {"threshold reached", "k", Json{{"aliases", Json{"alpha", "beta", "gammax", "deltax"}}}, "alpha beta gamma delta",
       50 + 50 + 10 + 10},
      // 75 for clickable and 4 x 10 for the contained words: 115, just under the threshold.
      {"just below the threshold", "k", Json{{"clickable", true}, {"aliases", Json{"aax", "bbx", "ccx", "ddx"}}},
       "aa bb cc dd", 0},
      {"action map and command count once", "k", Json{{"action", Json::object()}, {"command", "c"}, {"label", "zzz"}},
       "zzz", 800 + 500 + 250 + 50 + 75},
      {"null command does not count", "k", Json{{"command", nullptr}, {"clickable", "yes"}, {"label", "zzz"}}, "zzz",
       800 + 500 + 250 + 50},
  };
  for (const Case& c : cases) {
    const Json hits = searchTargetRecords(Json{{c.key, c.record}}, Json::object(), c.query);
    if (c.score == 0) {
      EXPECT_TRUE(hits.empty()) << c.name << " " << hits.dump();
    } else {
      ASSERT_EQ(hits.size(), 1u) << c.name;
      EXPECT_EQ(hits[0]["score"], c.score) << c.name;
    }
  }
  EXPECT_TRUE(searchTargetRecords(coreTargetRecords(nullptr), Json::object(), " ?! ").empty());
}

TEST(TargetSearch, TheStoredCopyStandsForTheLiveRecordAndTiesGoByTargetId) {
  const Json live{{"b.item", Json{{"label", "Thing"}}}, {"x", Json{{"label", "Old Name"}}}, {"a.item", Json{{"label", "Thing"}}}};
  const Json stored{{"x", Json{{"label", "New Name"}, {"clickable", true}}}, {"skipped", "not a map"}};
  const Json byName = searchTargetRecords(live, stored, "name");
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_EQ(byName[0]["label"], "New Name");
  EXPECT_EQ(byName[0]["targetId"], "x");
  EXPECT_EQ(ranking(searchTargetRecords(live, stored, "thing")),
            (std::vector<std::pair<std::string, int>>{{"a.item", 1600}, {"b.item", 1600}}));
}

TEST(TargetSearch, TheViewSearchesLiveAndStoredTargets) {
  test::StudioFixture f;
  f.render(Json{{"type", "column"}, {"children", Json::array({Json{{"type", "button"}, {"id", "launch"}, {"text", "Launch rocket"}}})}});
  f.store.pluginData["uiTargetRegistry"]["storedOnly"] = Json{{"label", "Rocket fuel"}};
  const Json hits = searchTargets(f.view->state(), "rocket");
  std::vector<std::string> ids;
  for (const Json& hit : hits) ids.push_back(hit["targetId"]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "launch"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "storedOnly"), ids.end());
}

}  // namespace
}  // namespace korvane
