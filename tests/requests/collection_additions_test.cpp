/*
 * Checks what adding a collection or a request does to a WorkspaceStore: the order of the list,
 * what becomes active, which ids are assigned and when listeners hear of it relative to the save.
 * The fixture gives each test a fresh store and a listener that logs the save state at the moment
 * of notification. That log is what tells the two orders apart: additions from JSON start saving
 * first, while adding a request notifies first.
 */
#include "workspace/collection_additions.h"

#include "core/clock.h"
#include "workspace/workspace_store.h"
#include "support/fake_clock.h"
#include "support/temp_support_dir.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class CollectionAdditions : public ::testing::Test {
 protected:
  // Declared before store, so it is built first and destroyed last, and the directory outlives the
  // store.
  test::TempSupportDir dir;
  WorkspaceStore store;
  std::vector<std::string> events;  // each notification, and whether a save had started before it
  void SetUp() override {
    store.addListener([this] {
      events.push_back(store.saveState().inFlightSave ? "notify while saving" : "notify before saving");
    });
  }
};

TEST_F(CollectionAdditions, FromJsonMakesTheCollectionAndItsFirstRequestActive) {
  // The only request sits two folders down, so finding "deep" requires a search through nested
  // folders.
  auto added = addCollectionFromJson(store, Json::parse(R"({"id": "c", "folders": [
      {"id": "f", "folders": [{"id": "g", "requests": [{"id": "deep"}]}]}]})"));
  EXPECT_EQ(store.collections.size(), 1u);
  EXPECT_EQ(store.activeCollection, added);
  EXPECT_EQ(store.activeRequest->id, "deep");
  EXPECT_EQ(events, (std::vector<std::string>{"notify while saving"}));  // save started, then notified

  // A collection without requests must clear the active request rather than leave the previous
  // collection's one selected.
  addCollectionFromJson(store, Json::parse(R"({"id": "empty"})"));
  EXPECT_EQ(store.activeRequest, nullptr);
}

TEST_F(CollectionAdditions, BlankOrTakenIdsGetFreshOnes) {
  // All three fresh ids must carry this same time, so taken1 and taken2 can differ only in what
  // follows it.
  auto clock = std::make_unique<test::FakeClock>(1767225600000001);
  addCollectionFromJson(store, Json{{"id", "a"}});
  auto taken1 = addCollectionFromJson(store, Json{{"id", "a"}, {"requests", Json::array({Json{{"id", "a"}}})}});
  auto taken2 = addCollectionFromJson(store, Json{{"id", "a"}});
  auto blank = addCollectionFromJson(store, Json{{"id", "  "}});
  clock.reset();
  EXPECT_EQ(store.collections[0]->id, "a");
  for (const auto& c : {taken1, taken2, blank}) EXPECT_EQ(c->id.rfind("collection-1767225600000001-", 0), 0u) << c->id;
  EXPECT_NE(taken1->id, taken2->id);
  EXPECT_EQ(taken1->requests[0]->id, "a");  // only the collection's own id is checked
}

TEST_F(CollectionAdditions, MalformedJsonLeavesTheStoreAlone) {
  // "requests" is an object instead of an array; the failure has to come before the store is
  // touched or a listener is called.
  EXPECT_THROW(addCollectionFromJson(store, Json::parse(R"({"requests": {}})")), RecordTypeError);
  EXPECT_TRUE(store.collections.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(CollectionAdditions, RequestWithoutActiveCollectionMakesADefaultOne) {
  auto request = addRequestToActiveCollection(store);
  ASSERT_EQ(store.collections.size(), 1u);
  const auto& requests = store.collections[0]->requests;
  // One request comes with the default collection and the other is the one asked for, which is
  // last and active. Both have the same name.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->name, "New Request 1");
  EXPECT_EQ(requests[1]->name, "New Request 1");
  EXPECT_EQ(store.activeRequest, request);
  EXPECT_EQ(requests[1], request);
  EXPECT_EQ(events, (std::vector<std::string>{"notify before saving"}));  // notified, then saved
  EXPECT_NE(store.saveState().inFlightSave, nullptr);
}

TEST_F(CollectionAdditions, DefaultCollectionIsAppendedAndActive) {
  addDefaultCollection(store);
  auto second = addDefaultCollection(store);
  EXPECT_EQ(store.collections.size(), 2u);
  EXPECT_EQ(store.activeCollection, second);
  EXPECT_EQ(store.activeRequest, second->requests[0]);
  EXPECT_NE(store.collections[0]->id, second->id);
}

}  // namespace
}  // namespace korvane
