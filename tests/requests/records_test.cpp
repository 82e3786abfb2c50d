/*
 * Checks how workspace records are read from and written to Json, how new records get their ids
 * and default values, and how a collection's tree is searched and copied. Most tests parse a
 * literal, pass it through the conversion functions and compare the resulting record or its
 * written form. Tests that depend on the time use a fixture whose fake clock stands still, so ids
 * can differ only through something other than the time.
 */
#include "workspace/records.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <set>

namespace korvane {
namespace {

// A clock that stands still, so ids made "at the same time" can be compared.
class FrozenClock : public ::testing::Test {
 protected:
  // Request ids count in milliseconds, so they are compared with this value divided by 1000,
  // 1767225600123; folder and collection ids use the full microseconds.
  static constexpr std::int64_t kMicros = 1767225600123456;  // 2026-01-01T00:00:00.123456Z
  test::FakeClock clock{kMicros};
};

// Lists the keys in iteration order, so comparing with a vector checks their order as well as
// their presence.
std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(Records, JsonFormsKeepTheirKeyOrder) {
  // The input keys are shuffled on purpose: the written order must come from the conversion, not
  // from the input. Since whole key lists are compared, this also shows that the unknown "extra"
  // is dropped.
  auto collection = collectionFromJson(Json::parse(R"({
    "folders": [{"requests": [{"body": "b", "id": "r2"}], "name": "F", "id": "f1", "folders": []}],
    "requests": [{"id": "r1", "headers": {"B": "2", "A": "1"}}], "name": "C", "id": "c1", "extra": 1})"));
  Json json = collectionToJson(*collection);
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "name", "requests", "folders"}));
  EXPECT_EQ(keysOf(json["folders"][0]), (std::vector<std::string>{"id", "name", "folders", "requests"}));
  EXPECT_EQ(keysOf(json["requests"][0]), (std::vector<std::string>{"id", "name", "method", "url", "headers", "body"}));
  // Header names are data, so they keep the order they came in; sorting would put "A" first.
  EXPECT_EQ(keysOf(json["requests"][0]["headers"]), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(dumpCompact(responseToJson(ResponseRecord{})), R"({"statusCode":null,"headers":{},"body":""})");
  // Records inside a value are written in their JSON form.
  Json wrapped = {{"request", *collection->requests[0]}};
  EXPECT_EQ(wrapped["request"], json["requests"][0]);
}

TEST_F(FrozenClock, MissingAndNullKeysTakeTheDefaults) {
  auto request = requestFromJson(Json::parse(R"({"name": null, "method": " post "})"));
  // The current millisecond, or just past an id handed out earlier.
  EXPECT_GE(std::stoll(request->id), kMicros / 1000);
  EXPECT_EQ(request->name, "Request");
  EXPECT_EQ(request->method, " post ");  // taken as it is
  EXPECT_EQ(request->url, "");
  EXPECT_TRUE(request->headers.empty());
  // A folder read from an empty map gets a name and a microsecond id, hence the undivided kMicros
  // below.
  auto folder = folderFromJson(Json::object());
  EXPECT_EQ(folder->name, "Folder");
  EXPECT_GE(std::stoll(folder->id), kMicros);
  auto collection = collectionFromJson(Json::parse(R"({"requests": null})"));
  EXPECT_EQ(collection->name, "Collection");
  EXPECT_TRUE(collection->requests.empty());
  // Searching backwards from position 0 makes this a prefix test; the part after the last dash is
  // left open.
  EXPECT_EQ(collection->id.rfind("collection-1767225600123456-", 0), 0u);
  EXPECT_FALSE(responseFromJson(Json::parse(R"({"statusCode": null})")).statusCode.has_value());
  EXPECT_EQ(responseFromJson(Json::parse(R"({"statusCode": 201})")).statusCode, 201);
}

TEST(Records, WrongValueKindsFailTheWholeConversion) {
  // Unlike a missing or null key, which takes a default, a value of the wrong kind must throw.
  // Each row names itself in the failure output, and the converted record is discarded because
  // only the exception type matters. The "deep bad request" row shows that an error two levels
  // down still fails the whole collection.
  struct Case {
    const char* name;
    std::function<void()> convert;
  };
  const Case cases[] = {
      {"number header", [] { requestFromJson(Json::parse(R"({"headers": {"A": 1}})")); }},
      {"headers list", [] { requestFromJson(Json::parse(R"({"headers": []})")); }},
      {"numeric name", [] { requestFromJson(Json::parse(R"({"name": 3})")); }},
      {"numeric id", [] { requestFromJson(Json::parse(R"({"id": 3})")); }},
      {"requests map", [] { collectionFromJson(Json::parse(R"({"requests": {}})")); }},
      {"text in requests", [] { collectionFromJson(Json::parse(R"({"requests": ["x"]})")); }},
      {"deep bad request", [] { collectionFromJson(Json::parse(R"({"folders": [{"requests": [{"url": 1}]}]})")); }},
      {"text status", [] { responseFromJson(Json::parse(R"({"statusCode": "200"})")); }},
      {"fractional status", [] { responseFromJson(Json::parse(R"({"statusCode": 200.5})")); }},
      {"not a map", [] { requestFromJson(Json::array()); }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.convert(), RecordTypeError) << c.name;
}

TEST_F(FrozenClock, IdsMadeAtTheSameTimeDiffer) {
  std::set<std::string> requestIds, folderIds, collectionIds;
  // Sets drop duplicates, so 50 entries after 50 rounds prove that no two ids of a kind collided
  // although the clock never moved.
  for (int i = 0; i < 50; ++i) {
    requestIds.insert(newDefaultRequest()->id);
    folderIds.insert(newFolderId());
    collectionIds.insert(newCollectionId());
  }
  EXPECT_EQ(requestIds.size(), 50u);
  EXPECT_EQ(folderIds.size(), 50u);
  EXPECT_EQ(collectionIds.size(), 50u);
  for (const auto& id : requestIds) EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
}

TEST(Records, DefaultCollectionHoldsOneDefaultRequest) {
  auto collection = newDefaultCollection();
  EXPECT_EQ(collection->name, "My Collection");
  // Must stop the test on failure, since the first request is dereferenced below.
  ASSERT_EQ(collection->requests.size(), 1u);
  EXPECT_TRUE(collection->folders.empty());
  const auto& r = *collection->requests[0];
  EXPECT_EQ(r.name, "New Request 1");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.url, "");
  EXPECT_EQ(r.body, "");
}

TEST(Records, FirstRequestPrefersRootThenFoldersDepthFirst) {
  auto tree = collectionFromJson(Json::parse(R"({"id": "c", "folders": [
      {"id": "empty"},
      {"id": "f1", "folders": [{"id": "f1a", "requests": [{"id": "deep"}]}], "requests": [{"id": "own"}]},
      {"id": "f2", "requests": [{"id": "later"}]}]})"));
  // "empty" has nothing to offer, so the search moves on to "f1", whose own requests come before
  // those of its subfolders.
  EXPECT_EQ(firstRequestOf(*tree)->id, "own");
  // With "own" gone, the search goes down into "f1a" before trying the sibling "f2", so "deep"
  // wins over "later".
  tree->folders[1]->requests.clear();
  EXPECT_EQ(firstRequestOf(*tree)->id, "deep");
  tree->requests.push_back(requestFromJson(Json::parse(R"({"id": "root"})")));
  EXPECT_EQ(firstRequestOf(*tree)->id, "root");
  // A tree without requests gives a null pointer, so callers have to check before dereferencing.
  EXPECT_EQ(firstRequestOf(CollectionRecord{}), nullptr);
}

TEST(Records, CloneHasItsOwnHeaders) {
  auto source = requestFromJson(Json::parse(R"({"id": "r", "name": "n", "headers": {"A": "1"}, "body": "b"})"));
  auto copy = cloneRequest(*source);
  EXPECT_EQ(requestToJson(*copy), requestToJson(*source));
  // Writing through the copy shows whether the header map is shared; the source must still read
  // "1".
  copy->headers["A"] = "2";
  EXPECT_EQ(source->headers["A"], "1");
}

TEST(Records, StringEntryGivesTextForms) {
  EXPECT_EQ(stringEntry("A", Json(1)), (std::pair<std::string, std::string>{"A", "1"}));
  EXPECT_EQ(stringEntry("B", Json(nullptr)).second, "");
  EXPECT_EQ(stringEntry("C", Json(true)).second, "true");
  // A floating value keeps its fraction, so 1.0 becomes "1.0" while the integer 1 becomes "1".
  EXPECT_EQ(stringEntry("D", Json(1.0)).second, "1.0");
  EXPECT_EQ(dumpCompact(stringEntries(Json::parse(R"({"x": 2, "y": null})"))), R"({"x":"2","y":""})");
  EXPECT_EQ(collectionItemKindText(CollectionItemKind::folder), "CollectionItemKind.folder");
}

}  // namespace
}  // namespace korvane
