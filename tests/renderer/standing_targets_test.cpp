// The standing records of controls outside the studio views: between builds the store's
// `uiTargetRegistry` holds their only copy, which the live targets read; every build that empties the
// entry files them again, and a change of one record reaches that record alone.
#include "renderer/target_registry.h"

#include "workspace/workspace_store.h"

#include <QObject>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json standingRecord(const std::string& id, const std::string& label) {
  return Json{{"targetId", id}, {"id", id}, {"type", "tab"}, {"label", label}};
}

bool isStandingId(const std::string& id) { return id.starts_with("bar."); }

// A store whose entry holds two bar records and a view's record, filed as the bar's standing ones.
class StandingTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    TargetRegistry::instance().clear();
    store.pluginData["uiTargetRegistry"] = Json{{"view.input", standingRecord("view.input", "Input")},
                                                {"bar.a", standingRecord("bar.a", "Alpha")},
                                                {"bar.b", standingRecord("bar.b", "Beta")}};
    fileStandingTargets(&store, &owner, isStandingId);
    build();
  }
  void TearDown() override { TargetRegistry::instance().clear(); }

  // A build: empties the live targets and the entry, registers the view's record, files the rest.
  void build(const std::string& viewLabel = "Input") {
    beginTargetBatch();
    resetTargetRegistry(&store);
    TargetRegistry::instance().put("view.input", standingRecord("view.input", viewLabel));
    endTargetBatch(&store);
  }
  const Json& stored(const std::string& id) { return store.pluginData["uiTargetRegistry"][id]; }

  WorkspaceStore store;
  QObject owner;
};

TEST_F(StandingTargets, TheLiveRecordIsTheStoredOneAcrossBuilds) {
  auto& live = TargetRegistry::instance();
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    for (const std::string id : {"bar.a", "bar.b"}) {
      const Json* record = live.record(id);
      ASSERT_NE(record, nullptr) << id;
      // One copy: the live target reads the store's own member.
      EXPECT_EQ(record, &stored(id)) << id;
    }
    EXPECT_EQ(live.record("bar.b")->at("label"), "Beta");
    const Json all = live.toJson();
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all["bar.a"], standingRecord("bar.a", "Alpha"));
    EXPECT_EQ(live.ids(), (std::vector<std::string>{"view.input", "bar.a", "bar.b"}));
    build();
  }
  // The view's record moves on with the builds; the standing ones keep theirs.
  build("Changed");
  EXPECT_EQ(stored("view.input")["label"], "Changed");
  EXPECT_EQ(stored("bar.a"), standingRecord("bar.a", "Alpha"));
}

TEST_F(StandingTargets, ChangingOneRecordLeavesTheOtherAndDroppingOneForgetsIt) {
  // The owner relabels one control and drops the other, as the bar does when a tab is renamed and
  // another closed.
  store.pluginData["uiTargetRegistry"] = Json{{"view.input", standingRecord("view.input", "Input")},
                                              {"bar.a", standingRecord("bar.a", "Renamed")}};
  fileStandingTargets(&store, &owner, isStandingId);
  auto& live = TargetRegistry::instance();
  build();
  ASSERT_NE(live.record("bar.a"), nullptr);
  EXPECT_EQ(live.record("bar.a")->at("label"), "Renamed");
  EXPECT_EQ(live.record("bar.b"), nullptr);
  EXPECT_FALSE(store.pluginData["uiTargetRegistry"].contains("bar.b"));

  // A rectangle reported for one control changes that record only.
  storeTargetRect(&store, "bar.a", QRectF(10, 20, 30, 40));
  build();
  EXPECT_EQ(stored("bar.a")["rect"]["left"], 10);
  EXPECT_EQ(live.record("bar.a")->at("rect")["width"], 30);
  EXPECT_EQ(live.record("view.input")->contains("rect"), false);
  TargetRegistry::instance().targetRects.clear();
}

TEST_F(StandingTargets, AStoreThatIsGoneOrEmptiedLeavesNoDanglingRecord) {
  auto& live = TargetRegistry::instance();
  // A write elsewhere moves the entry's members: the records are found again by id.
  Json& entry = store.pluginData["uiTargetRegistry"];
  entry.erase("view.input");
  entry["other.added"] = standingRecord("other.added", "Other");
  ASSERT_NE(live.record("bar.b"), nullptr);
  EXPECT_EQ(live.record("bar.b")->at("label"), "Beta");
  // An entry without them gives no record, not another one's.
  store.pluginData["uiTargetRegistry"] = Json::object();
  EXPECT_EQ(live.record("bar.a"), nullptr);
  EXPECT_EQ(live.ids(), std::vector<std::string>{"view.input"});
  EXPECT_FALSE(live.toJson().contains("bar.b"));
  {
    WorkspaceStore gone;
    gone.pluginData["uiTargetRegistry"] = Json{{"bar.c", standingRecord("bar.c", "Gamma")}};
    fileStandingTargets(&gone, &owner, isStandingId);
    ASSERT_NE(live.record("bar.c"), nullptr);
  }
  EXPECT_EQ(live.record("bar.c"), nullptr);
}

}  // namespace
}  // namespace korvane
