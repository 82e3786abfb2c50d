// The "collection.*" actions on a studio's store: what each one changes, the active selection it
// leaves, the refusals that change nothing, and the notify, save and rebuild that follow success.
#include "commands/collection_actions.h"

#include "core/error.h"
#include "workspace/records.h"
#include "fake_studio.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

CollectionPtr collectionNamed(const std::string& id, const std::string& name) {
  auto c = std::make_shared<CollectionRecord>();
  c->id = id;
  c->name = name;
  auto r = std::make_shared<RequestRecord>();
  r->id = id + "-r";
  r->name = name + " request";
  c->requests.push_back(r);
  return c;
}

class CollectionActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    studio.store.collections = {collectionNamed("a", "A"), collectionNamed("b", "B")};
    studio.store.activeCollection = studio.store.collections[1];
    studio.store.activeRequest = studio.store.collections[1]->requests[0];
  }
  void run(const Json& action) { awaitTask(actions->runCollectionAction(action)); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& c : studio.store.collections) out.push_back(c->name);
    return out;
  }

  test::FakeStudio studio;
  std::shared_ptr<StudioCollectionActions> actions =
      std::make_shared<StudioCollectionActions>(studio.view, studio.unavailable);
};

TEST_F(CollectionActionsTest, CreateAppendsACollectionWithOneDefaultRequestAndMakesItActive) {
  run({{"action", "collection.create"}});
  ASSERT_EQ(studio.store.collections.size(), 3u);
  const CollectionPtr made = studio.store.collections.back();
  EXPECT_EQ(made->name, "Plugin Collection");
  EXPECT_EQ(made->id.rfind("collection-", 0), 0u);
  ASSERT_EQ(made->requests.size(), 1u);
  EXPECT_EQ(made->requests[0]->name, "New Request 1");
  EXPECT_TRUE(made->folders.empty());
  EXPECT_EQ(studio.store.activeCollection, made);
  EXPECT_EQ(studio.store.activeRequest, made->requests[0]);
  // Success notifies, starts a save and rebuilds the view.
  EXPECT_EQ(studio.notifications, 1);
  EXPECT_EQ(studio.calls, std::vector<std::string>{"rebuild"});
  EXPECT_TRUE(studio.store.saveState().inFlightSave || studio.store.saveState().completedPasses > 0);
}

TEST_F(CollectionActionsTest, CreateKeepsAFreeIdAndReplacesATakenOrBlankOne) {
  struct Case {
    Json collection;
    std::string id;  // empty: a new "collection-" id
    std::string name;
  };
  const Case cases[] = {
      {{{"id", " mine "}, {"name", "Mine"}, {"requests", Json::array()}}, " mine ", "Mine"},
      {{{"id", "a"}}, "", "Plugin Collection"},
      {{{"id", "   "}, {"name", ""}}, "", ""},
      {"not a map", "", "Plugin Collection"},
  };
  for (const auto& c : cases) {
    run({{"action", "collection.create"}, {"collection", c.collection}});
    const CollectionPtr made = studio.store.collections.back();
    if (c.id.empty())
      EXPECT_EQ(made->id.rfind("collection-", 0), 0u) << c.collection.dump();
    else
      EXPECT_EQ(made->id, c.id);
    EXPECT_EQ(made->name, c.name) << c.collection.dump();
    EXPECT_EQ(made->requests.size(), 1u);  // requests of the description are ignored
  }
}

TEST_F(CollectionActionsTest, AddRequestRenameAndDelete) {
  // A request map goes to the named collection's root, and both become active.
  run({{"__action", "collection.addRequest"},
       {"collectionId", "a"},
       {"request", {{"id", "q"}, {"name", "Q"}, {"url", "http://x.test"}}}});
  ASSERT_EQ(studio.store.collections[0]->requests.size(), 2u);
  EXPECT_EQ(studio.store.collections[0]->requests[1]->url, "http://x.test");
  EXPECT_EQ(studio.store.activeCollection, studio.store.collections[0]);
  EXPECT_EQ(studio.store.activeRequest->id, "q");

  // Without an id: the active collection, and a default request.
  run({{"action", "collection.addRequest"}});
  EXPECT_EQ(studio.store.collections[0]->requests.back()->name, "New Request 1");

  // Rename keeps the selection; without `name` the name stays and it still saves.
  run({{"action", "collection.rename"}, {"collectionId", "b"}, {"name", ""}});
  EXPECT_EQ(names(), (std::vector<std::string>{"A", ""}));
  EXPECT_EQ(studio.store.activeCollection, studio.store.collections[0]);
  const int before = studio.notifications;
  run({{"action", "collection.rename"}, {"collectionId", "b"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"A", ""}));
  EXPECT_EQ(studio.notifications, before + 1);

  // Deleting a collection that is not active still activates the first remaining one.
  studio.store.activeCollection = studio.store.collections[1];
  run({{"action", "collection.delete"}, {"collectionId", "a"}});
  EXPECT_EQ(names(), std::vector<std::string>{""});
  EXPECT_EQ(studio.store.activeCollection, studio.store.collections[0]);
  EXPECT_EQ(studio.store.activeRequest, studio.store.collections[0]->requests[0]);

  // Deleting the last one leaves a new "My Collection" with one request, active.
  run({{"action", "collection.delete"}, {"collectionId", "b"}});
  ASSERT_EQ(names(), std::vector<std::string>{"My Collection"});
  ASSERT_EQ(studio.store.collections[0]->requests.size(), 1u);
  EXPECT_EQ(studio.store.activeCollection, studio.store.collections[0]);
  EXPECT_EQ(studio.store.activeRequest, studio.store.collections[0]->requests[0]);
}

TEST_F(CollectionActionsTest, RefusalsChangeNothing) {
  struct Case {
    Json action;
    std::string message;
  };
  const Case cases[] = {
      {{{"action", "collection.addRequest"}, {"collectionId", "zz"}},
       "collection.addRequest could not find collection: zz"},
      {{{"action", "collection.rename"}, {"collectionId", "zz"}, {"name", "N"}},
       "collection.rename could not find collection: zz"},
      {{{"action", "collection.delete"}}, "collection.delete requires collectionId"},
      {{{"action", "collection.delete"}, {"collectionId", "zz"}}, "collection.delete could not find collection: zz"},
      {{{"action", "collection.move"}}, "Unknown collection action: collection.move"},
      // `action` is read before `__action`.
      {{{"action", "collection.nope"}, {"__action", "collection.create"}}, "Unknown collection action: collection.nope"},
  };
  for (const auto& c : cases) {
    try {
      run(c.action);
      ADD_FAILURE() << "no failure for " << c.action.dump();
    } catch (const AppException& e) {
      EXPECT_EQ(e.sentence(), c.message);
    }
  }
  // A request map with values of the wrong kind fails in the conversion, before any change.
  EXPECT_THROW(run({{"action", "collection.addRequest"}, {"collectionId", "a"}, {"request", {{"url", 5}}}}),
               RecordTypeError);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(studio.store.collections[0]->requests.size(), 1u);
  EXPECT_EQ(studio.notifications, 0);
  EXPECT_TRUE(studio.calls.empty());
}

TEST_F(CollectionActionsTest, AddRequestWithoutAnyCollectionShowsNull) {
  studio.store.activeCollection = nullptr;
  try {
    run({{"action", "collection.addRequest"}});
    ADD_FAILURE();
  } catch (const AppException& e) {
    EXPECT_EQ(e.sentence(), "collection.addRequest could not find collection: null");
  }
}

TEST_F(CollectionActionsTest, PromptsGoToTheWrappedFamily) {
  awaitTask(actions->promptNewCollection({}));
  ASSERT_EQ(studio.dialogs->shown.size(), 1u);
  EXPECT_EQ(studio.dialogs->shown[0].message, "Creating collections is not available yet.");
}

}  // namespace
}  // namespace korvane
