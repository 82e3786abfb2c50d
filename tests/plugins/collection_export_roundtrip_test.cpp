// The built-in collection export plugin writes Postman v2.1 files that hold the v2.1 collection
// structure and that the import plugin reads back to the same tree.
#include "collection_plugin_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using test::importedCollection;
using test::importFile;
using test::postmanFixture;
using test::runPluginCommand;

// Setup and teardown switch the test environment on and off around each test, so the setting does
// not leak into other suites.
class CollectionExport : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

// The required members and value types of the Postman v2.1.0 collection schema, checked by hand:
// each fault is one line naming where it is.
class PostmanV21Checker {
 public:
  // Filled in the order of the walk, info first and then the items depth first. Tests compare the
  // whole list, so a change in the order of the checks changes their expected values.
  std::vector<std::string> faults;

  // A document that is no object ends the check with one fault. A bad info does not: the items are
  // still checked, so an empty object yields two faults, one for info and one for item.
  void checkDocument(const Json& doc) {
    if (!doc.is_object()) return fault("$", "is not an object");
    const Json* info = find(doc, "info");
    if (!info || !info->is_object()) {
      fault("$.info", "is missing or not an object");
    } else {
      requireText(*info, "name", "$.info");
      requireText(*info, "schema", "$.info");
      // Looks for the version part of the path and not the whole address, so any text containing
      // /collection/v2.1.0/ passes, while a v2.0.0 address gives a fault.
      if (textOf(*info, "schema").find("/collection/v2.1.0/") == std::string::npos)
        fault("$.info.schema", "does not name the v2.1.0 schema");
    }
    checkItems(doc, "$");
  }

 private:
  // Joins place and problem with a space, as in "$.info is missing or not an object". Since it
  // returns void, callers can leave with "return fault(...)".
  void fault(const std::string& where, const std::string& what) { faults.push_back(where + " " + what); }

  void requireText(const Json& map, const char* key, const std::string& where) {
    const Json* value = find(map, key);
    if (!value || !value->is_string()) fault(where + "." + key, "is missing or not a string");
  }
  // An absent key is fine; a key that is present with another type than text is a fault.
  void optionalText(const Json& map, const char* key, const std::string& where) {
    const Json* value = find(map, key);
    if (value && !value->is_string()) fault(where + "." + key, "is not a string");
  }

  // Calls itself for groups and extends the path on the way down, so the first entry inside the
  // second item is named $.item[1].item[0].
  void checkItems(const Json& holder, const std::string& where) {
    const Json* items = find(holder, "item");
    if (!items || !items->is_array()) return fault(where + ".item", "is missing or not an array");
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& item = (*items)[i];
      const std::string at = where + ".item[" + std::to_string(i) + "]";
      if (!item.is_object()) {
        fault(at, "is not an object");
        // A bad entry does not end the loop, so the faults of its later siblings are found too.
        continue;
      }
      optionalText(item, "name", at);
      // The item key alone decides between group and request. An entry with neither key counts as
      // a request, so {"name":"x"} is reported as having no request.
      if (has(item, "item")) checkItems(item, at);  // an item-group
      else checkRequest(item, at);
    }
  }

  void checkRequest(const Json& item, const std::string& at) {
    const Json* request = find(item, "request");
    if (!request) return fault(at + ".request", "is missing");
    // A request may be just its URL text, which leaves nothing more to check.
    if (request->is_string()) return;
    if (!request->is_object()) return fault(at + ".request", "is neither a string nor an object");
    const std::string where = at + ".request";
    optionalText(*request, "method", where);
    // The url, header and body may each be absent. If present, url and header may also be plain
    // text, and only their structured forms are looked into.
    if (const Json* url = find(*request, "url"); url && !url->is_string()) {
      if (!url->is_object()) fault(where + ".url", "is neither a string nor an object");
      else optionalText(*url, "raw", where + ".url");
    }
    if (const Json* header = find(*request, "header"); header && !header->is_string()) {
      if (!header->is_array()) fault(where + ".header", "is neither a string nor an array");
      else
        for (std::size_t h = 0; h < header->size(); ++h) {
          const std::string hat = where + ".header[" + std::to_string(h) + "]";
          if (!(*header)[h].is_object()) fault(hat, "is not an object");
          else {
            requireText((*header)[h], "key", hat);
            requireText((*header)[h], "value", hat);
          }
        }
    }
    // A null body is accepted like an absent one. For an object, the mode has to be one of the
    // five names below.
    if (const Json* body = find(*request, "body"); body && !body->is_null()) {
      if (!body->is_object()) return fault(where + ".body", "is not an object");
      const std::string mode = textOf(*body, "mode");
      if (mode != "raw" && mode != "urlencoded" && mode != "formdata" && mode != "file" && mode != "graphql")
        fault(where + ".body.mode", "is not one of the schema's modes");
      optionalText(*body, "raw", where + ".body");
    }
  }
};

// The tree without its ids (an import makes new ones) and with methods as a send reads them.
Json comparable(Json value) {
  // Takes its value by copy and walks the whole tree, so the caller's tree stays as it is. The id
  // goes before the loop over the members, and the method is overwritten under its existing key,
  // so no member is added or removed while items() is being walked.
  if (value.is_object()) {
    value.erase("id");
    // Trimmed and upper-cased, so "get" from one tree and "GET" from its exported copy compare as
    // equal.
    if (const Json* method = find(value, "method"); method && method->is_string())
      value["method"] = QString::fromStdString(method->get<std::string>()).trimmed().toUpper().toStdString();
    for (auto& [key, inner] : value.items()) inner = comparable(inner);
  } else if (value.is_array()) {
    for (Json& inner : value) inner = comparable(inner);
  }
  return value;
}

// Wraps the collection in a state where it is the one collection, the active one and the one asked
// for by id. The argument must have an id, as it is read three times here.
Json exportCollection(const Json& collection) {
  const Json state{{"collections", Json::array({collection})}, {"activeCollectionId", collection["id"]}};
  return runPluginCommand("collection-export-hierarchy-plugin.js", "collection.exportById",
                          Json{{"state", state}, {"payload", {{"collectionId", collection["id"]}}}});
}

// Text that cannot be parsed is checked as a null Json and gives the single fault "$ is not an
// object", so broken output fails like any other fault.
std::vector<std::string> structureFaults(const std::string& text) {
  PostmanV21Checker checker;
  checker.checkDocument(parseJson(text).value_or(Json()));
  return checker.faults;
}

TEST_F(CollectionExport, TheChecker_FindsWhatTheSchemaRequires) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> faults;
  };
  // Each text is paired with its complete fault list in walk order. In the last case the first
  // item lacks a request, while the second is a group whose request has a header without value and
  // the unknown body mode "text": three faults from one document.
  const Case cases[] = {
      {"minimal valid file", R"({"info":{"name":"a","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[]})", {}},
      {"no info, no item", R"({})", {"$.info is missing or not an object", "$.item is missing or not an array"}},
      {"v2.0 schema", R"({"info":{"name":"a","schema":"https://schema.getpostman.com/json/collection/v2.0.0/collection.json"},"item":[]})",
       {"$.info.schema does not name the v2.1.0 schema"}},
      {"request item without request, header without value, unknown body mode",
       R"({"info":{"name":"a","schema":"/collection/v2.1.0/"},"item":[{"name":"x"},{"item":[{"request":{"header":[{"key":"A"}],"body":{"mode":"text"}}}]}]})",
       {"$.item[0].request is missing", "$.item[1].item[0].request.header[0].value is missing or not a string",
        "$.item[1].item[0].request.body.mode is not one of the schema's modes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(structureFaults(c.text), c.faults) << c.name;
}

Json req(const char* id, const char* name, const char* method, const char* url, Json headers, const char* body) {
  return Json{{"id", id}, {"name", name}, {"method", method}, {"url", url}, {"headers", std::move(headers)},
              {"body", body}};
}

// A tree as the application builds it: nested folders, an empty folder, placeholders, an empty name.
Json appTree() {
  // A braced list becomes a Json object only if every element is a pair that starts with a string.
  // So the braces around one folder or request make an array of one, while the pairs inside make
  // the object's members.
  const Json deep{{"id", "f2"}, {"name", "Deep"}, {"folders", {{{"id", "f3"}, {"name", "Empty"}, {"folders", Json::array()}, {"requests", Json::array()}}}},
                  {"requests", {req("r3", "", "DELETE", "{{baseUrl}}/items/{{id}}", Json::object(), "")}}};
  const Json users{{"id", "f1"}, {"name", "Users"}, {"folders", {deep}},
                   {"requests", {req("r2", "Create", "POST", "{{baseUrl}}/users",
                                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer {{token}}"}},
                                     "{\n  \"name\": \"Ada\"\n}")}}};
  // r1 carries a query and a fragment and r4 an encoded body, so the round trip also shows that
  // the URL and body text come back unaltered.
  return Json{{"id", "c1"}, {"name", "Round trip"},
              {"requests", {req("r1", "Ping", "GET", "https://example.com/ping?x=1#top", {{"Accept", "*/*"}}, ""),
                            req("r4", "Form", "PUT", "https://example.com/form", {{"Content-Type", "application/x-www-form-urlencoded"}},
                                "a=1&b=%20")}},
              {"folders", {users}}};
}

TEST_F(CollectionExport, AnExportedCollectionIsValidV21AndImportsBackToTheSameTree) {
  const Json exported = exportCollection(appTree());
  // Stops here if the export answered with something other than a file; the answer is printed, and
  // the later checks would have no text to work on.
  ASSERT_EQ(exported.value("__action", ""), "saveTextFile") << dumpCompact(exported);
  const std::string text = exported.value("text", "");
  EXPECT_EQ(structureFaults(text), std::vector<std::string>{});
  EXPECT_EQ(comparable(importedCollection(importFile(text))), comparable(appTree()));
}

// Every import fixture survives export and a second import unchanged: URLs rebuilt from parts,
// encoded bodies, added Content-Types and auth headers are all plain request fields by then.
TEST_F(CollectionExport, ImportedFixturesSurviveExportAndASecondImport) {
  for (const char* fixture : {"v21_nested_folders.postman_collection.json", "v20_url_text.postman_collection.json",
                              "v21_url_parts.postman_collection.json", "v21_bodies.postman_collection.json",
                              "v21_auth_inheritance.postman_collection.json", "v20_auth_maps.postman_collection.json",
                              "v21_utf8_bom.postman_collection.json"}) {
    SCOPED_TRACE(fixture);
    const Json first = importedCollection(importFile(postmanFixture(fixture)));
    // The export reads the collection's id, so a failed import must end the test before that call.
    // The trace above names the fixture it happened in.
    ASSERT_TRUE(first.is_object());
    const std::string text = exportCollection(first).value("text", "");
    EXPECT_EQ(structureFaults(text), std::vector<std::string>{});
    const Json answer = importFile(text);
    // The first import may answer with a multi action that carries notes. What it could not hold
    // is gone from the exported file, so this one must be the bare action.
    EXPECT_EQ(answer.value("__action", ""), "addCollection") << "a second import has nothing left to report";
    EXPECT_EQ(comparable(importedCollection(answer)), comparable(first));
  }
}

TEST_F(CollectionExport, AFolderExportsAsACollectionOfItsContents) {
  // No activeCollectionId here: the folder is found by its own id f1 among the collections.
  const Json state{{"collections", Json::array({appTree()})}};
  const Json exported = runPluginCommand("collection-export-hierarchy-plugin.js", "collection.exportItemById",
                                         Json{{"state", state}, {"payload", {{"kind", "folder"}, {"itemId", "f1"}}}});
  const std::string text = exported.value("text", "");
  EXPECT_EQ(structureFaults(text), std::vector<std::string>{});
  // Copied out of the temporary tree, which is gone after this statement; a reference to the
  // folder would dangle.
  const Json users = appTree()["folders"][0];
  // The folder's requests and folders become the top level of the new collection, and its name
  // becomes the collection's name. The expected value needs no id, because comparable drops ids
  // from both sides.
  EXPECT_EQ(comparable(importedCollection(importFile(text))),
            comparable(Json{{"name", "Users"}, {"requests", users["requests"]}, {"folders", users["folders"]}}));
}

}  // namespace
}  // namespace korvane
