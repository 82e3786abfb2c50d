/*
 * Checks how Postman collection exports are turned into the workspace's own collections, folders
 * and requests, and which files are refused. Fixture files go through readPostmanCollection, which
 * takes raw text and throws an AppException when it refuses it, while hand-built documents go
 * straight to importPostmanCollection, which takes decoded JSON. Many tests then compare the
 * collectionToJson form, so they pin the written keys as well as the import. The rest cover slugs,
 * ids built from parent names, fallbacks for odd types, and the limits on nesting and size.
 */
#include "workspace/postman_import.h"

#include "core/error.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A fixture that cannot be opened is therefore reported by name and then read as
// empty text, which readPostmanCollection refuses.
std::string fixtureText(const char* name) {
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/postman/") + QString::fromUtf8(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// Only for fixtures that must import: a refusal throws out of here and fails the calling test.
Json importedFixture(const char* name) { return collectionToJson(*readPostmanCollection(fixtureText(name))); }

TEST(Slugify, KeepsLowerCaseLettersAndDigitsJoinedByDashes) {
  struct Case {
    const char* text;
    const char* slug;
  };
  // A run of characters outside a-z and 0-9 becomes a single dash, and dashes at either end are
  // dropped, so "--a__b--" gives "a-b". When nothing is left, the slug is "collection", which
  // keeps ids from having an empty part.
  const Case cases[] = {
      {"My API", "my-api"},
      {"  Get   all  ", "get-all"},
      {"postman-AbC-1", "postman-abc-1"},
      {"!!!", "collection"},
      {"", "collection"},
      {"   ", "collection"},
      {"Caf\xc3\xa9 cr\xc3\xa8me", "caf-cr-me"},  // accented letters are outside a-z
      {"--a__b--", "a-b"},
      {"v2.1/users", "v2-1-users"},
  };
  for (const auto& c : cases) EXPECT_EQ(slugify(c.text), c.slug) << c.text;
}

TEST(PostmanImport, NestedFoldersOfAV21Export) {
  const Json c = importedFixture("v21_nested_folders.postman_collection.json");
  // The collection's own id keeps the capitals, but the ids below it start from its slug,
  // "postman-abc-1".
  EXPECT_EQ(c["id"], "postman-AbC-1");
  EXPECT_EQ(c["name"], "My API");
  ASSERT_EQ(c["requests"].size(), 1u);
  EXPECT_EQ(c["requests"][0]["id"], "postman-abc-1-health");
  EXPECT_EQ(c["requests"][0]["method"], "get");  // kept as written
  EXPECT_EQ(c["requests"][0]["url"], "https://example.test/health");

  ASSERT_EQ(c["folders"].size(), 1u);
  const Json& users = c["folders"][0];
  EXPECT_EQ(users["id"], "postman-abc-1-users");
  ASSERT_EQ(users["requests"].size(), 1u);
  const Json& getAll = users["requests"][0];
  // Compares the whole request, so an extra or missing key fails here too, not just a wrong value.
  EXPECT_EQ(getAll, (Json{{"id", "postman-abc-1-users-get-all"},
                          {"name", "Get all"},
                          {"method", "GET"},
                          {"url", "{{baseUrl}}/users?page=1"},
                          {"headers", {{"Accept", "application/json"}}},  // the disabled header is not sent
                          {"body", ""}}));
  ASSERT_EQ(users["folders"].size(), 1u);
  const Json& admins = users["folders"][0];
  EXPECT_EQ(admins["id"], "postman-abc-1-users-admins");
  ASSERT_EQ(admins["requests"].size(), 1u);
  // Each level adds the slug of its name to the parent's id: "postman-abc-1", then "users",
  // "admins" and "create-admin".
  EXPECT_EQ(admins["requests"][0]["id"], "postman-abc-1-users-admins-create-admin");
  EXPECT_EQ(admins["requests"][0]["method"], "POST");
  EXPECT_EQ(admins["requests"][0]["body"], "{\n  \"name\": \"Ada\"\n}");
  EXPECT_EQ(admins["requests"][0]["url"], "{{baseUrl}}/admins");
}

TEST(PostmanImport, V20ExportWithTextUrlsAndEmptyPostmanId) {
  const Json c = importedFixture("v20_url_text.postman_collection.json");
  EXPECT_EQ(c["id"], "legacy-export");  // an empty Postman id falls back to the name's slug
  ASSERT_EQ(c["requests"].size(), 2u);
  const Json& search = c["requests"][0];
  EXPECT_EQ(search["url"], "https://example.test/search?q=korvane");
  // A repeated key keeps its first position and takes the last value; keys are case-sensitive.
  EXPECT_EQ(search["headers"].dump(), R"({"Accept":"*/*","accept":"application/json"})");
  EXPECT_EQ(search["body"], "");  // form data is not read
  const Json& upload = c["requests"][1];
  EXPECT_EQ(upload["url"], "example.test/upload");  // a url object without raw: its parts
  EXPECT_EQ(upload["headers"].dump(), R"({"X-Empty":""})");
  EXPECT_EQ(upload["body"], "hello");
}

TEST(PostmanImport, AnEmptyRawURLIsRebuiltFromItsParts) {
  const Json c = importedFixture("v20_lost_parts.postman_collection.json");
  ASSERT_EQ(c["requests"].size(), 4u);
  // The port and the query have to survive the rebuild along with the host and path.
  EXPECT_EQ(c["requests"][1]["url"], "https://api.example.com:8443/v1/items?limit=10");
  EXPECT_EQ(c["requests"][0]["url"], "https://example.com/headers");
}

TEST(PostmanImport, OddItemShapes) {
  const Json c = importedFixture("request_item_with_children.postman_collection.json");
  ASSERT_EQ(c["requests"].size(), 2u);
  EXPECT_EQ(c["requests"][0]["name"], "Both");  // request wins over item
  EXPECT_EQ(c["requests"][0]["method"], "DELETE");
  EXPECT_EQ(c["requests"][1]["body"], "5");     // text form of a number raw body
  ASSERT_EQ(c["folders"].size(), 1u);
  const Json& bangs = c["folders"][0];
  // The folder's name has no usable characters, so its slug is the fallback "collection", joined
  // to the collection's "odd-shapes".
  EXPECT_EQ(bangs["id"], "odd-shapes-collection");
  ASSERT_EQ(bangs["requests"].size(), 1u);
  EXPECT_EQ(bangs["requests"][0]["name"], "");
  // An empty name stays empty for display, yet still adds the fallback slug to the id, hence
  // "collection" twice.
  EXPECT_EQ(bangs["requests"][0]["id"], "odd-shapes-collection-collection");
  EXPECT_EQ(bangs["requests"][0]["method"], "GET");
}

TEST(PostmanImport, MissingOrMalformedInfo) {
  const Json missing = importedFixture("missing_info.postman_collection.json");
  // With no info to read, the default name is used and its slug serves as both the id and the
  // prefix for the requests below.
  EXPECT_EQ(missing["id"], "imported-collection");
  EXPECT_EQ(missing["name"], "Imported Collection");
  ASSERT_EQ(missing["requests"].size(), 1u);
  EXPECT_EQ(missing["requests"][0]["id"], "imported-collection-ping");

  const Json textInfo = importedFixture("info_not_a_map.postman_collection.json");
  EXPECT_EQ(textInfo["name"], "Imported Collection");
  EXPECT_EQ(textInfo["requests"].size(), 1u);
}

TEST(PostmanImport, WrongTypesFallBackInsteadOfFailing) {
  const Json c = importedFixture("wrong_types.postman_collection.json");
  EXPECT_EQ(c["id"], "postman-77");
  EXPECT_EQ(c["name"], "5");
  ASSERT_EQ(c["requests"].size(), 2u);
  EXPECT_EQ(c["requests"][0], (Json{{"id", "postman-77-request"},
                                    {"name", "Request"},
                                    {"method", "12"},
                                    {"url", ""},
                                    {"headers", Json::object()},
                                    {"body", ""}}));
  const Json& second = c["requests"][1];
  // Lists and maps used as text are written without quotes, as "[list, name]" or "{a: 1}", which
  // differs from what dump() would give.
  EXPECT_EQ(second["name"], "[list, name]");
  EXPECT_EQ(second["method"], "GET");
  EXPECT_EQ(second["url"], "");
  EXPECT_EQ(second["headers"].dump(), R"({"9":"false","X-Map":"{a: 1}"})");
  EXPECT_EQ(second["body"], "");
  ASSERT_EQ(c["folders"].size(), 1u);  // items given as a map or a text are no folders
  EXPECT_EQ(c["folders"][0]["name"], "{folder: true}");
}

TEST(PostmanImport, ItemListsThatAreNotListsGiveAnEmptyCollection) {
  for (const Json& items : {Json::object(), Json("text"), Json(3), Json()}) {
    // Calls the importer directly, so these shapes are tested without the text checks of
    // readPostmanCollection.
    const Json c = collectionToJson(*importPostmanCollection(Json{{"info", {{"name", "X"}}}, {"item", items}}));
    // Since c is const, indexing cannot add a missing key: collectionToJson has to write both
    // lists even when they are empty.
    EXPECT_TRUE(c["requests"].empty()) << items.dump();
    EXPECT_TRUE(c["folders"].empty()) << items.dump();
  }
}

// Ids come from names alone, so two requests and a folder named "A" all get "dup-a". Code that
// looks up imported items cannot assume an id is unique, even between requests and folders.
TEST(PostmanImport, SameNamesShareIds) {
  const Json doc = Json::parse(R"({"info":{"name":"Dup"},"item":[
      {"name":"A","request":{}},{"name":"A","request":{}},{"name":"A","item":[]}]})");
  const Json c = collectionToJson(*importPostmanCollection(doc));
  EXPECT_EQ(c["requests"][0]["id"], "dup-a");
  EXPECT_EQ(c["requests"][1]["id"], "dup-a");
  EXPECT_EQ(c["folders"][0]["id"], "dup-a");
}

TEST(PostmanImport, HostileNestingStopsAtTheDepthCap) {
  Json deepest = Json{{"name", "leaf"}, {"request", Json::object()}};
  Json items = Json::array({deepest});
  // Builds from the inside out, each turn wrapping the previous list in one more folder, which
  // ends 50 levels past the cap.
  for (int i = 0; i < kPostmanMaxFolderDepth + 50; ++i) items = Json::array({Json{{"name", "f"}, {"item", items}}});
  const CollectionPtr record = importPostmanCollection(Json{{"item", items}});
  int depth = 0;
  const std::vector<FolderPtr>* folders = &record->folders;
  // Follows the first child down through lists owned by record, which must stay alive during the
  // walk.
  while (!folders->empty()) {
    ++depth;
    folders = &folders->front()->folders;
  }
  // Folders up to the cap are kept and deeper ones dropped; the import as a whole still succeeds.
  EXPECT_EQ(depth, kPostmanMaxFolderDepth);
}

TEST(PostmanImport, RefusesFilesThatAreNotPostmanCollections) {
  struct Case {
    const char* fixture;
    const char* sentence;
  };
  const Case cases[] = {
      {"not_json.txt", kPostmanNotJson},
      {"truncated.postman_collection.json", kPostmanNotJson},
      {"not_postman_app_state.json", kPostmanNotCollection},
      {"not_postman_list.json", kPostmanNotCollection},
      {"not_postman_v1.json", kPostmanNotCollection},
  };
  for (const auto& c : cases) {
    try {
      readPostmanCollection(fixtureText(c.fixture));
      // Reached only when nothing was thrown. It is not fatal, so the remaining fixtures are still
      // tried.
      ADD_FAILURE() << c.fixture << " was accepted";
    } catch (const AppException& error) {
      EXPECT_EQ(error.sentence(), c.sentence) << c.fixture;
    }
  }
  EXPECT_THROW(readPostmanCollection(""), AppException);
  // Nesting that would exhaust the stack while decoding or reading names is refused up front; brackets
  // inside texts do not count.
  const std::string deep = R"({"info":{"name":)" + std::string(300000, '[') + std::string(300000, ']') + "}}";
  try {
    readPostmanCollection(deep);
    ADD_FAILURE() << "deep nesting was accepted";
  } catch (const AppException& error) {
    // The brackets are balanced and the text is well-formed JSON, so the refusal must come from
    // the depth and not from a syntax error.
    EXPECT_EQ(error.sentence(), kPostmanTooDeep);
  }
  const std::string bracketsInText = R"({"info":{"name":")" + std::string(5000, '[') + R"(\"x"},"item":[]})";
  // The escaped quote after the brackets must not be taken for the end of the text, or the bracket
  // count would go wrong from there on.
  EXPECT_EQ(readPostmanCollection(bracketsInText)->name, std::string(5000, '[') + "\"x");
  // Valid JSON, but not a map, so it is no collection.
  EXPECT_THROW(readPostmanCollection("null"), AppException);
}

TEST(PostmanImport, ATwentyMegabyteFileImportsWhole) {
  // 40 folders of 50 requests with 10,240 bytes each make 20,480,000 bytes of bodies, just over
  // the 20,000,000 asserted below.
  const std::string body(10 * 1024, 'b');
  Json folders = Json::array();
  for (int f = 0; f < 40; ++f) {
    Json items = Json::array();
    for (int r = 0; r < 50; ++r)
      items.push_back(Json{{"name", "R" + std::to_string(r)},
                           {"request", {{"method", "POST"}, {"url", "https://example.test"}, {"body", {{"raw", body}}}}}});
    folders.push_back(Json{{"name", "F" + std::to_string(f)}, {"item", std::move(items)}});
  }
  const std::string text = dumpCompact(Json{{"info", {{"name", "Big"}}}, {"item", std::move(folders)}});
  ASSERT_GT(text.size(), 20u * 1000 * 1000);
  const CollectionPtr c = readPostmanCollection(text);
  // Fatal on purpose: the lines below index folder 39.
  ASSERT_EQ(c->folders.size(), 40u);
  EXPECT_EQ(c->folders[39]->requests.size(), 50u);
  EXPECT_EQ(c->folders[39]->requests[49]->body, body);
  EXPECT_EQ(c->folders[39]->requests[49]->id, "big-f39-r49");
}

TEST(PostmanImport, SchemaAloneIdentifiesAnEmptyCollection) {
  const Json doc = Json::parse(
      R"({"info":{"name":"Empty","schema":"https://schema.getpostman.com/json/collection/v2.0.0/collection.json"}})");
  // Neither document has an item list, so recognition here rests on the schema.
  EXPECT_TRUE(isPostmanCollection(doc));
  EXPECT_FALSE(isPostmanCollection(Json::parse(R"({"info":{"name":"No schema"}})")));
}

}  // namespace
}  // namespace korvane
