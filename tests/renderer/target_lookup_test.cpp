// lookupTargetRecord: live records first (as given, then canonical), then the stored registry,
// whose copy becomes live under its own target id.
#include "renderer/target_lookup.h"

#include "renderer/target_registry.h"
#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Follows one lookup through its stages by filling the process-wide TargetRegistry with live
// records and the store's plugin data with saved ones. A hit in the store changes the registry, so
// the tests check both the returned record and what has become live. The registry is cleared
// around each test, since a promoted record would otherwise answer the next test's lookup.
class TargetLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { TargetRegistry::instance().clear(); }
  void TearDown() override { TargetRegistry::instance().clear(); }
  WorkspaceStore store;
};

TEST_F(TargetLookupTest, LiveRecordsComeFirstThenCanonicalIds) {
  TargetRegistry::instance().put("sendButton", Json{{"targetId", "sendButton"}, {"label", "live"}});
  store.pluginData["uiTargetRegistry"] = Json{{"send", Json{{"label", "stored"}}}};
  // The live record of the canonical id comes before the stored one of the id as given.
  EXPECT_EQ(lookupTargetRecord(&store, "  send ")->value("label", ""), "live");
  // The stored "send" was neither returned nor made live.
  EXPECT_EQ(TargetRegistry::instance().record("send"), nullptr);
  EXPECT_EQ(lookupTargetRecord(&store, "Send Button")->value("label", ""), "live");
}

TEST_F(TargetLookupTest, AStoredRecordBecomesLiveUnderItsTargetId) {
  // "alias" names another target id, so its record goes live as "real.id" and not under the key it
  // was found by. "plain" names none and goes live under the trimmed id that was asked for.
  store.pluginData["uiTargetRegistry"] = Json{{"alias", Json{{"targetId", "real.id"}, {"label", "A"}}},
                                              {"plain", Json{{"label", "P"}}},
                                              {"responseViewer", Json{{"label", "R"}}},
                                              {"broken", "not a map"}};
  ASSERT_TRUE(lookupTargetRecord(&store, "alias"));
  ASSERT_NE(TargetRegistry::instance().record("real.id"), nullptr);
  EXPECT_EQ(TargetRegistry::instance().record("real.id")->value("label", ""), "A");
  EXPECT_EQ(TargetRegistry::instance().record("alias"), nullptr);
  ASSERT_TRUE(lookupTargetRecord(&store, " plain "));
  EXPECT_NE(TargetRegistry::instance().record("plain"), nullptr);
  EXPECT_EQ(lookupTargetRecord(&store, "response viewer")->value("label", ""), "R");  // canonical id
  // An entry that is not a map counts as missing.
  EXPECT_FALSE(lookupTargetRecord(&store, "broken"));
  EXPECT_FALSE(lookupTargetRecord(&store, "missing"));
}

TEST_F(TargetLookupTest, BlankIdsAndMissingRegistriesGiveNothing) {
  store.pluginData["uiTargetRegistry"] = Json{{"", Json{{"label", "empty key"}}}};
  EXPECT_FALSE(lookupTargetRecord(&store, ""));
  EXPECT_FALSE(lookupTargetRecord(&store, "   "));
  // A registry of the wrong JSON type is treated as having no records.
  store.pluginData["uiTargetRegistry"] = Json::array();
  EXPECT_FALSE(lookupTargetRecord(&store, "x"));
  // A null store is accepted: with no live "x" the lookup just finds nothing.
  EXPECT_FALSE(lookupTargetRecord(static_cast<const WorkspaceStore*>(nullptr), "x"));
}

}  // namespace
}  // namespace korvane
