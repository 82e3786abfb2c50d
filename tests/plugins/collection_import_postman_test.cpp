// The built-in collection import plugin, run in the real engine: Postman files as the common tools
// write them become collections whose requests send what the file's requests would send, and what
// a request cannot hold is named in one notice after the import.
#include "collection_plugin_runs.h"


#include "commands/command_router.h"
#include "plugins/app_definition_rebuild.h"
#include "support/wait_task.h"
#include "../commands/fake_command_subsystems.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::importFile;
using test::postmanFixture;

// The test environment is on while a test runs and is switched off after it, so that it does not
// reach tests in other suites.
class CollectionImport : public ::testing::Test {
 protected:
  void SetUp() override { setTestEnvironment(true); }
  void TearDown() override { setTestEnvironment(false); }
};

// Ends the first line of every notice. The import test compares that line in full, so this text
// has to match the plugin's word for word.
const char* const kNoticeHead = "These parts of the file cannot be held by a request and were left out:";

// Builds a request in the exact shape the plugin adds. Headers and body are present even when the
// file gives none, as an empty object and an empty text, because the comparison covers all
// members.
Json request(const char* id, const char* name, const char* method, const char* url, Json headers = Json::object(),
             const std::string& body = "") {
  return Json{{"id", id}, {"name", name}, {"method", method}, {"url", url}, {"headers", std::move(headers)},
              {"body", body}};
}

// Takes folders before requests, while collection below takes requests first. Both parameters are
// plain Json, so swapped arguments would still compile and show up just as a failed comparison.
Json folder(const char* id, const char* name, Json folders, Json requests) {
  return Json{{"id", id}, {"name", name}, {"folders", std::move(folders)}, {"requests", std::move(requests)}};
}

// The folders default to an empty array and not to null, as the added collection holds the member
// even when it has no folders.
Json collection(const char* id, const char* name, Json requests, Json folders = Json::array()) {
  return Json{{"id", id}, {"name", name}, {"requests", std::move(requests)}, {"folders", std::move(folders)}};
}

// Empty notes also stand for the shape of the answer: the import is then expected to give a bare
// addCollection action and no notice.
struct FileCase {
  const char* name;
  const char* fixture;
  Json expected;  // the collection added
  std::vector<std::string> notes;
};

// The notice lists each note as a line of its own after the head.
std::vector<std::string> noticeLines(const Json& answer) {
  // Collects the text after each line break, so the head line is skipped and a message of one line
  // gives an empty list.
  std::vector<std::string> lines;
  const std::string text = answer.value("message", "");
  std::size_t start = text.find('\n');
  while (start != std::string::npos) {
    const std::size_t end = text.find('\n', start + 1);
    // start is the position of the line break, and adding 3 steps over it and the two characters
    // that open each note. For "Head\n- A\n- B" start is 4 and end is 8, so the text taken begins
    // at 7 and is 8 - 4 - 3 = 1 long: "A". The last note has no line break after it and runs to
    // the end. Each line after the head therefore needs its two-character opening.
    lines.push_back(text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3));
    start = end;
  }
  return lines;
}

// Imports each fixture and compares the complete collection and the complete notes. An answer has
// two shapes: with nothing left out it is one action that adds the collection; otherwise it is a
// multi action, where the first entry adds the collection and the second shows the notice.
TEST_F(CollectionImport, PostmanFilesBecomeTheRequestsTheyWouldSend) {
  // Multipart bodies are compared as exact text, so this has to be the very boundary the plugin
  // writes. It stands in the Content-Type header and, after two more hyphens, in front of a part;
  // the closing line has two hyphens after it as well.
  const std::string boundary = "----KorvaneFormBoundary7MA4YWxkTrZu0gW";
  const std::string multipartType = "multipart/form-data; boundary=" + boundary;
  // The collection id in the auth case, which is also the start of the ids of everything below it.
  const char* auth = "postman-a17c0f00-0000-4000-8000-0000000000a1";
  // Ids follow the path of names: the collection id in lower case, then the folders and the item,
  // with spaces and punctuation turned into hyphens. "Create admin" in Users / Admins of
  // postman-AbC-1 gets postman-abc-1-users-admins-create-admin. In form bodies a space is written
  // as + and a value's own & and = as %26 and %3D, so that they do not split the field. Form-data
  // fields that are files are left out of the body and named in the notes, while the text fields
  // beside them stay.
  const FileCase cases[] = {
      {"v2.1 export: nested folders, disabled header, bearer on the request, test script, variables",
       "v21_nested_folders.postman_collection.json",
       collection("postman-AbC-1", "My API",
                  Json::array({request("postman-abc-1-health", "Health", "get", "https://example.test/health")}),
                  Json::array({folder(
                      "postman-abc-1-users", "Users",
                      Json::array({folder("postman-abc-1-users-admins", "Admins", Json::array(),
                                          Json::array({request("postman-abc-1-users-admins-create-admin", "Create admin",
                                                               "POST", "{{baseUrl}}/admins",
                                                               {{"Content-Type", "application/json"},
                                                                {"Authorization", "Bearer {{token}}"}},
                                                               "{\n  \"name\": \"Ada\"\n}")}))}),
                      Json::array({request("postman-abc-1-users-get-all", "Get all", "GET", "{{baseUrl}}/users?page=1",
                                           {{"Accept", "application/json"}})}))})),
       {"My API: collection variables baseUrl (set them in an environment)", "Users / Get all: test script"}},
      {"v2.0 export: URL text, URL parts without raw, repeated header names, form-data text fields",
       "v20_url_text.postman_collection.json",
       collection("legacy-export", "Legacy Export",
                  Json::array({request("legacy-export-search", "Search", "GET", "https://example.test/search?q=korvane",
                                       {{"Accept", "text/html, application/json, */*"}, {"Content-Type", multipartType}},
                                       "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nb\r\n--" +
                                           boundary + "--\r\n"),
                               request("legacy-export-upload", "Upload", "PUT", "example.test/upload",
                                       {{"X-Empty", ""}}, "hello")})),
       {}},
      {"URL objects without raw are rebuilt; disabled query entries and empty path variables stay out",
       "v21_url_parts.postman_collection.json",
       collection(
           "postman-5e0c8f2a-1b7d-4c3e-9a61-2f4b8d7c9e10", "URL parts",
           Json::array(
               {request("postman-5e0c8f2a-1b7d-4c3e-9a61-2f4b8d7c9e10-order-by-id", "Order by id", "GET",
                        "https://api.example.com:8443/v1/orders/42?expand=items&token={{token}}"),
                request("postman-5e0c8f2a-1b7d-4c3e-9a61-2f4b8d7c9e10-variables-in-the-host", "Variables in the host",
                        "DELETE", "{{baseUrl}}/users/{{userId}}?hard"),
                request("postman-5e0c8f2a-1b7d-4c3e-9a61-2f4b8d7c9e10-raw-wins-over-parts", "Raw wins over parts", "GET",
                        "{{baseUrl}}/items/:id?limit=10")})),
       {}},
      {"body modes: raw JSON, urlencoded, GraphQL, form-data with a file, binary file",
       "v21_bodies.postman_collection.json",
       collection(
           "postman-b0d1e2f3-0000-4000-8000-000000000001", "Bodies",
           Json::array(
               {request("postman-b0d1e2f3-0000-4000-8000-000000000001-json", "JSON", "POST", "{{baseUrl}}/json",
                        {{"Content-Type", "application/json"}}, R"({"name": "{{name}}"})"),
                request("postman-b0d1e2f3-0000-4000-8000-000000000001-form", "Form", "POST",
                        "https://auth.example.com/token", {{"Content-Type", "application/x-www-form-urlencoded"}},
                        "grant_type=client_credentials&scope=read+write&client_secret={{secret}}&note=a%26b%3Dc+%C3%BC"),
                request("postman-b0d1e2f3-0000-4000-8000-000000000001-form-with-its-own-type", "Form with its own type",
                        "POST", "https://example.com/form",
                        {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"}}, "a=1"),
                request("postman-b0d1e2f3-0000-4000-8000-000000000001-graphql", "GraphQL", "POST",
                        "https://example.com/graphql", {{"Content-Type", "application/json"}},
                        "{\"query\":\"query User($id: ID!) {\\n  user(id: $id) { name }\\n}\","
                        "\"variables\":{\n  \"id\": \"{{userId}}\"\n}}"),
                request("postman-b0d1e2f3-0000-4000-8000-000000000001-upload", "Upload", "POST",
                        "https://example.com/photos", {{"Content-Type", multipartType}},
                        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHoliday\r\n--" +
                            boundary + "--\r\n"),
                request("postman-b0d1e2f3-0000-4000-8000-000000000001-binary", "Binary", "PUT",
                        "https://example.com/firmware", {{"Content-Type", "application/octet-stream"}})})),
       {"Upload: form-data file field \"photo\"", "Binary: binary file body", "Binary: pre-request script"}},
      {"auth blocks become headers or query entries, inherited until noauth; the request's own header wins",
       "v21_auth_inheritance.postman_collection.json",
       collection(
           auth, "Auth",
           Json::array({request("postman-a17c0f00-0000-4000-8000-0000000000a1-inherits-the-collection-s-key",
                                "Inherits the collection's key", "GET", "https://example.com/a",
                                {{"X-API-Key", "{{apiKey}}"}}),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-sets-the-key-itself",
                                "Sets the key itself", "GET", "https://example.com/b", {{"x-api-key", "own"}}),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-key-in-the-query", "Key in the query",
                                "GET", "https://example.com/g?page=2&api_key={{apiKey}}#top"),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-oauth-token", "OAuth token", "GET",
                                "https://example.com/i", {{"Authorization", "Bearer {{oauthToken}}"}}),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-oauth-token-in-the-query",
                                "OAuth token in the query", "GET", "https://example.com/j?access_token=t+1"),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-oauth-without-a-token",
                                "OAuth without a token", "GET", "https://example.com/k"),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-basic-from-variables",
                                "Basic from variables", "GET", "https://example.com/l"),
                        request("postman-a17c0f00-0000-4000-8000-0000000000a1-digest", "Digest", "GET",
                                "https://example.com/h")}),
           Json::array({folder(
               "postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder", "Bearer folder",
               Json::array({folder("postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder-public", "Public",
                                   Json::array(),
                                   Json::array({request(
                                       "postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder-public-no-auth",
                                       "No auth", "GET", "https://example.com/d")}))}),
               Json::array(
                   {request("postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder-inherits-the-bearer",
                            "Inherits the bearer", "GET", "https://example.com/c", {{"Authorization", "Bearer {{token}}"}}),
                    request("postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder-basic", "Basic", "GET",
                            "https://example.com/e", {{"Authorization", "Basic YW5uOnDDpDU1"}}),
                    request("postman-a17c0f00-0000-4000-8000-0000000000a1-bearer-folder-own-authorization-header",
                            "Own Authorization header", "GET", "https://example.com/f",
                            {{"authorization", "Token abc"}})}))})),
       {"OAuth without a token: OAuth 2.0 authentication",
        "Basic from variables: Basic authentication whose credentials use {{variables}}",
        "Digest: Digest authentication"}},
      {"v2.0 auth maps and a header list given as text", "v20_auth_maps.postman_collection.json",
       collection("postman-0c1d2e3f-aaaa-4bbb-8ccc-000000000020", "Legacy auth",
                  Json::array({request("postman-0c1d2e3f-aaaa-4bbb-8ccc-000000000020-header-text", "Header text", "POST",
                                       "https://example.com/legacy",
                                       {{"Accept", "application/json"},
                                        {"X-Trace", "1"},
                                        {"Authorization", "Bearer legacy-token"}},
                                       "ping"),
                               request("postman-0c1d2e3f-aaaa-4bbb-8ccc-000000000020-basic-map", "Basic map", "GET",
                                       "https://example.com/basic", {{"Authorization", "Basic Ym9iOnNlY3JldA=="}})})),
       {}},
      {"disabled header lines, an empty raw URL with its parts, GraphQL variables that are no JSON",
       "v20_lost_parts.postman_collection.json",
       collection("postman-lost-1", "Lost parts",
                  Json::array({request("postman-lost-1-disabled-header-lines", "Disabled header lines", "GET",
                                       "https://example.com/headers", {{"Accept", "application/json"}, {"X-On", "yes"}}),
                               request("postman-lost-1-empty-raw-url", "Empty raw URL", "GET",
                                       "https://api.example.com:8443/v1/items?limit=10"),
                               request("postman-lost-1-graphql-typo", "GraphQL typo", "POST",
                                       "https://example.com/graphql", {{"Content-Type", "application/json"}},
                                       R"({"query":"query { me { id } }","variables":{}})"),
                               request("postman-lost-1-graphql-placeholders", "GraphQL placeholders", "POST",
                                       "https://example.com/graphql", {{"Content-Type", "application/json"}},
                                       R"({"query":"query { me { id } }","variables":{"id": {{userId}}}})")})),
       // Lost content first, then the rest, each in file order.
       {"GraphQL typo: GraphQL variables that are not valid JSON (sent as {})", "Lost parts: test script"}},
      {"a file that begins with a UTF-8 byte-order mark", "v21_utf8_bom.postman_collection.json",
       collection("postman-bom-1", "Saved by an editor",
                  Json::array({request("postman-bom-1-ping", "Ping", "GET", "https://example.com/ping")})),
       {}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = importFile(postmanFixture(c.fixture));
    // Filled by one of the two branches, so the comparison after them is the same for both shapes
    // of the answer.
    Json added;
    if (c.notes.empty()) {
      // An unexpected action ends the test here with the whole answer printed, before its members
      // are read.
      ASSERT_EQ(answer.value("__action", ""), "addCollection") << dumpCompact(answer);
      added = answer["collection"];
    } else {
      ASSERT_EQ(answer.value("__action", ""), "multi") << dumpCompact(answer);
      // The order of the two actions matters: the collection has to be in before the notice about
      // it is shown. In this shape the collection travels in the payload of a collectionImport.add
      // command and not in an addCollection action.
      const Json& add = answer["actions"][0];
      EXPECT_EQ(add.value("__action", ""), "runCommand");
      EXPECT_EQ(add.value("command", ""), "collectionImport.add");
      added = add["payload"]["collection"];
      const Json& notice = answer["actions"][1];
      EXPECT_EQ(notice.value("__action", ""), "ui.showMessage");
      EXPECT_EQ(notice.value("title", ""), "Import Collection");
      // Cuts the message at its first line break and compares just that line. For the first case
      // it reads: Imported "My API". followed by the head text. The notes after it are compared
      // separately below.
      EXPECT_EQ(notice.value("message", "").substr(0, notice.value("message", "").find('\n')),
                "Imported \"" + c.expected.value("name", "") + "\". " + kNoticeHead);
      EXPECT_EQ(noticeLines(notice), c.notes);
    }
    // Compares the whole tree at once, so an extra member or another order of requests fails as
    // well. The indented dump makes the difference readable.
    EXPECT_EQ(added, c.expected) << added.dump(2);
    // Being equal to the expected Json is not enough: the application's own reader must also
    // accept the collection without throwing.
    EXPECT_NO_THROW(collectionFromJson(added));
  }
}

TEST_F(CollectionImport, FilesThatAreNoPostmanCollectionAnswerOneMessage) {
  // The text is an owned string, because fixtures are read at run time and the temporary would
  // otherwise be gone. The message is a bare pointer, so whatever it points to must outlive the
  // table.
  struct Refused {
    const char* name;
    std::string text;
    const char* message;
  };
  // Must stay declared before the table and unchanged while it is used, since three cases keep the
  // pointer from its c_str().
  const std::string notCollection = "The file is not a Postman collection (format version 2.0 or 2.1).";
  const Refused cases[] = {
      {"empty file", "", "The collection file is not valid JSON."},
      {"cut short", postmanFixture("truncated.postman_collection.json"), "The collection file is not valid JSON."},
      {"Postman v1 collection", postmanFixture("not_postman_v1.json"), notCollection.c_str()},
      {"a workspace state file", postmanFixture("not_postman_app_state.json"), notCollection.c_str()},
      {"a JSON list", postmanFixture("not_postman_list.json"), notCollection.c_str()},
      {"a byte-order mark alone", "\xef\xbb\xbf", "The collection file is not valid JSON."},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = importFile(c.text);
    // Compares the complete answer, so a refused file gives one message and no action that would
    // add anything. A byte-order mark alone ends up like the empty file: once it is skipped, no
    // JSON is left.
    EXPECT_EQ(answer, (Json{{"__action", "showMessage"}, {"title", "Import Collection"}, {"message", c.message}}));
  }
}

// Lookups by id take the first match in the tree, so imported ids keep clear of the workspace's
// ids and of each other.
TEST_F(CollectionImport, IdsKeepClearOfTheWorkspaceAndOfEachOther) {
  // Two requests and a folder share one name, so all three want the id postman-p1-same. The suffix
  // counts over requests and folders together: the second request gets -2 and the folder -3.
  const std::string text = R"({"info": {"_postman_id": "p1", "name": "Twice"}, "item": [
      {"name": "Same", "request": {"url": "https://a.test/1"}},
      {"name": "Same", "request": {"url": "https://a.test/2"}},
      {"name": "Same", "item": []}]})";
  const Json first = importFile(text)["collection"];
  EXPECT_EQ(first["id"], "postman-p1");
  EXPECT_EQ(first["requests"][0]["id"], "postman-p1-same");
  EXPECT_EQ(first["requests"][1]["id"], "postman-p1-same-2");
  EXPECT_EQ(first["folders"][0]["id"], "postman-p1-same-3");

  // The workspace already has the collection id and also postman-p1-2-same, the id the first
  // request would get under the renamed collection. So the collection becomes postman-p1-2, its
  // first request skips to postman-p1-2-same-2 and the second to -3.
  const Json existing = Json::array({collection("postman-p1", "Twice", Json::array({request("postman-p1-2-same", "x", "GET", "")}))});
  const Json second = importFile(text, existing)["collection"];
  EXPECT_EQ(second["id"], "postman-p1-2");
  EXPECT_EQ(second["requests"][0]["id"], "postman-p1-2-same-2");
  EXPECT_EQ(second["requests"][1]["id"], "postman-p1-2-same-3");
}

// The schema allows a request given as its URL text; folders below 200 levels are named in the
// notice, not followed.
TEST_F(CollectionImport, URLTextRequestsAndDeepNesting) {
  // Without a _postman_id the id comes from the name, so "P" gives p and its request p-short. A
  // request given as text has no method of its own and gets GET, with empty headers and body.
  const Json plain = importFile(R"({"info": {"name": "P"}, "item": [{"name": "Short", "request": "https://a.test/x"}]})");
  EXPECT_EQ(plain["collection"]["requests"][0],
            (Json{{"id", "p-short"}, {"name", "Short"}, {"method", "GET"}, {"url", "https://a.test/x"},
                  {"headers", Json::object()}, {"body", ""}}));

  Json tree = Json{{"name", "Bottom"}, {"request", {{"url", "https://a.test/deep"}}}};
  // Wraps the request from the inside out: every pass puts the tree so far into a new folder F,
  // which leaves 205 folders around it.
  for (int level = 0; level < 205; ++level) tree = Json{{"name", "F"}, {"item", Json::array({tree})}};
  const Json deep = importFile(dumpCompact(Json{{"info", {{"name", "Deep"}}}, {"item", Json::array({tree})}}));
  ASSERT_EQ(deep.value("__action", ""), "multi") << dumpCompact(deep).substr(0, 300);
  int levels = 0;
  // Follows the first folder at each level with a pointer into the answer, so nothing is copied.
  // The count starts at the collection itself and rises by one for each folder below it, until a
  // folder list is empty.
  for (const Json* f = &deep["actions"][0]["payload"]["collection"]; !(*f)["folders"].empty(); f = &(*f)["folders"][0])
    ++levels;
  EXPECT_EQ(levels, 200);
  std::string path;
  // The first folder left out is number 201, so its path holds 201 names joined by " / ", its own
  // included.
  for (int level = 0; level < 201; ++level) path += level ? " / F" : "F";
  // One note covers the whole branch: the four folders further down and the request at the bottom
  // add no lines of their own.
  EXPECT_EQ(noticeLines(deep["actions"][1]), std::vector<std::string>{path + ": folder nested deeper than 200 levels"});

  // A hostile depth costs no more than the 200 levels taken.
  std::string hostile;
  // Written as text in two loops, because all the closing brackets must come after all the opening
  // ones. The result is valid JSON with an empty item list at its centre.
  for (int level = 0; level < 100000; ++level) hostile += R"({"item":[)";
  for (int level = 0; level < 100000; ++level) hostile += "]}";
  const Json many = importFile(R"({"info":{"name":"H"},"item":[)" + hostile + "]}");
  // The multi action shows that there was something to report, so the import finished and named
  // the depth instead of failing on it. The printed answer is cut to 300 characters, as it can be
  // very long.
  EXPECT_EQ(many.value("__action", ""), "multi") << dumpCompact(many).substr(0, 300);
}

// Many notes make a notice of twenty lines and a count of the rest.
TEST_F(CollectionImport, ALongNoticeNamesTheFirstTwentyAndCountsTheRest) {
  // A binary file body cannot be held by a request, so each of the 23 requests gives one note.
  Json items = Json::array();
  for (int i = 1; i <= 23; ++i)
    items.push_back(Json{{"name", "R" + std::to_string(i)},
                         {"request", {{"url", "https://a.test/"}, {"body", {{"mode", "file"}, {"file", {{"src", "a.bin"}}}}}}}});
  const Json answer = importFile(dumpCompact(Json{{"info", {{"name", "Many"}}}, {"item", items}}));
  const std::vector<std::string> lines = noticeLines(answer["actions"][1]);
  // Twenty notes and the line with the count. R20 is therefore at index 19, and the count at index
  // 20 is 23 - 20 = 3.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[19], "R20: binary file body");
  EXPECT_EQ(lines[20], "and 3 more");
}

// The notice's cut falls after the lost content: a body lost far down the file is still named.
TEST_F(CollectionImport, LostContentLeadsTheNoticeWhateverItsPlaceInTheFile) {
  Json items = Json::array();
  // A script is a note of the lesser kind: the request is still sent as the file describes, while
  // a lost body changes what is sent.
  const Json script = Json::array({Json{{"listen", "prerequest"}, {"script", {{"exec", Json::array({"x()"})}}}}});
  for (int i = 1; i <= 25; ++i)
    items.push_back(Json{{"name", "S" + std::to_string(i)}, {"event", script}, {"request", {{"url", "https://a.test/"}}}});
  // Last in the file but first in the notice. The 26 notes are this one and 25 scripts; the twenty
  // shown are this one and S1 to S19, which leaves S20 to S25, the "6 more".
  items.push_back(Json{{"name", "Last"},
                       {"request", {{"url", "https://a.test/"}, {"body", {{"mode", "file"}, {"file", {{"src", "a.bin"}}}}}}}});
  const Json answer = importFile(dumpCompact(Json{{"info", {{"name", "Late loss"}}}, {"item", items}}));
  const std::vector<std::string> lines = noticeLines(answer["actions"][1]);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "Last: binary file body");
  EXPECT_EQ(lines[1], "S1: pre-request script");
  EXPECT_EQ(lines[20], "and 6 more");
}

// Both built-in collection plugins put their button among the tree's children once, also when the
// app definition is rebuilt over an earlier result.
TEST_F(CollectionImport, TheTreeGetsOneImportAndOneExportButton) {
  test::FakeRebuildHost host;
  // The import plugin is loaded before the export plugin, and the buttons are expected in that
  // same order.
  for (const char* id : {"collection-import-hierarchy-plugin", "collection-export-hierarchy-plugin"})
    host.plugins.push_back(test::pluginFromSource(id, test::builtInPluginSource(QString::fromLatin1(id) + ".js")));
  AppDefinitionRebuild rebuilder{host};
  // The host and its definition live through both passes, so the second rebuild starts from a
  // result that already has the buttons. A plugin that added its button without looking for an
  // existing one would give more than two.
  for (int pass = 0; pass < 2; ++pass) {
    test::waitForTask(rebuilder.rebuildAppDefinition());
    std::vector<Json> buttons;
    // A std::function, because the lambda has to call itself by name. value() returns the children
    // as a copy that lasts for the loop, so the buttons are stored by value and not as pointers
    // into it.
    std::function<void(const Json&)> walk = [&](const Json& node) {
      // Takes every child of the request list except the button for new collections, so the size
      // check also catches a child that neither plugin should have added.
      if (textOf(node, "id") == "requestList")
        for (const Json& child : node.value("children", Json::array()))
          if (textOf(child, "id") != "newCollectionButton") buttons.push_back(child);
      for (const Json& child : node.value("children", Json::array())) walk(child);
    };
    walk(appDefinitionForPlugins(host.definition)["layout"]);
    // Checked on each pass before the two entries are read by index; the pass number tells a first
    // build from a rebuild.
    ASSERT_EQ(buttons.size(), 2u) << "pass " << pass;
    EXPECT_EQ(textOf(buttons[0], "id"), "importCollectionButton");
    EXPECT_EQ(textOf(buttons[0], "command"), "collectionImport.pickFile");
    EXPECT_EQ(textOf(buttons[1], "id"), "exportCollectionButton");
    EXPECT_EQ(textOf(buttons[1], "command"), "collection.exportById");
  }
}

// Through the router as the Import button runs it: the file dialog, the collection added, and the
// notice handed back to the view after the collection is in.
TEST_F(CollectionImport, TheImportButtonsCommandAddsTheChosenFileThenGivesTheNotice) {
  auto services = std::make_shared<test::FakeCommandSubsystems>();
  // The plugin's real source with the permissions for reading and writing collections and for
  // reading files, since the import touches both.
  services->plugins = {CommandPluginInfo{"collection-import-hierarchy-plugin", "Collection Import",
                                         test::builtInPluginSource("collection-import-hierarchy-plugin.js"), true,
                                         {"collections.read", "collections.write", "files.read"}}};
  // Maps each command id to the plugin that answers it. The add command is needed too: an import
  // with notes adds its collection by running collectionImport.add.
  for (const char* id : {"collectionImport.pickFile", "collectionImport.fromFile", "collectionImport.add"})
    services->registry[id] = "collection-import-hierarchy-plugin";
  CommandRouter router = test::routerOver(services);

  // This fixture loses a file field, a binary body and a script, so the import gives a notice and
  // the command's result can be checked for it.
  services->pickedFile = PickedTextFile{"bodies.json", postmanFixture("v21_bodies.postman_collection.json")};
  const Json notice = test::waitForTask(router.executeCommand("collectionImport.pickFile", Json::object()));
  // Guards front() below, which needs a list that is not empty.
  ASSERT_GE(services->calls.size(), 2);
  EXPECT_EQ(services->calls.front(), "pickTextFile");
  // The fake records a call as its name, a colon and the JSON it was given. Filtering on the name
  // finds the additions, and exactly one is expected.
  const QStringList added = services->calls.filter("addCollectionFromJson:");
  ASSERT_EQ(added.size(), 1);
  // Cuts off the call's name and colon to get back the JSON that was handed over; the six requests
  // below show that the whole collection arrived.
  const Json collection = *parseJson(added[0].mid(QString("addCollectionFromJson:").size()).toStdString());
  EXPECT_EQ(collection["name"], "Bodies");
  EXPECT_EQ(collection["requests"].size(), 6u);
  // The plugin's action is called ui.showMessage, but what the router hands to its caller is
  // showMessage.
  EXPECT_EQ(notice.value("__action", ""), "showMessage");
  EXPECT_EQ(notice.value("title", ""), "Import Collection");

  // The recorded calls are cleared before each further run, or the addition from the run before
  // would be counted again.
  services->calls.clear();
  services->pickedFile = PickedTextFile{"bom.json", postmanFixture("v21_utf8_bom.postman_collection.json")};
  const Json quiet = test::waitForTask(router.executeCommand("collectionImport.pickFile", Json::object()));
  // A file with nothing left out gives no notice, so the result is the add action itself. The
  // count below shows that the collection was still added, and just once.
  EXPECT_EQ(quiet.value("__action", ""), "addCollection");
  EXPECT_EQ(services->calls.filter("addCollectionFromJson:").size(), 1);

  services->calls.clear();
  services->pickedFile.reset();  // cancelled
  // With no file chosen the command ends with a null result: there is no message, and no
  // collection is added.
  EXPECT_TRUE(test::waitForTask(router.executeCommand("collectionImport.pickFile", Json::object())).is_null());
  EXPECT_TRUE(services->calls.filter("addCollectionFromJson:").isEmpty());
}

}  // namespace
}  // namespace korvane
