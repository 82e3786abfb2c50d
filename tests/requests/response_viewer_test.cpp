/*
 * Checks what the response viewer shows for a store: which response is chosen, the texts made from
 * it, and when a change counts as a new response. The store's own response comes first, and the
 * "lastResponse" entry in the plugin data is only a fallback. The tests work on the Json nodes and
 * text functions directly, so no widgets are built.
 */
#include "renderer/response_viewer.h"

#include "workspace/workspace_store.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ResponseViewer, EmptyStateShowsDashes) {
  WorkspaceStore store;
  const ResponseRecord shown = shownResponse(store);
  const Json nodes = responseViewerNodes(shown, false);
  EXPECT_EQ(nodes["title"]["text"], "Response");
  EXPECT_EQ(nodes["status"]["value"], "-");
  EXPECT_EQ(nodes["body"]["value"], "-");
  EXPECT_EQ(nodes["headers"]["value"], "-");
  EXPECT_EQ(headersTabLabel(shown), "Headers (0)");
  // The "loading" node exists only while the flag is passed as true; it is absent otherwise, not
  // set to false.
  EXPECT_FALSE(nodes.contains("loading"));
  EXPECT_TRUE(responseViewerNodes(shown, true).contains("loading"));
}

TEST(ResponseViewer, ChoosesTheStoredResponseOnlyWhenTheStoreHasNone) {
  struct Case {
    const char* name;
    std::optional<long long> status;
    std::string body;
    Json lastResponse;
    std::string expectedStatus;
    std::string expectedBody;
  };
  const Json stored = Json::parse(R"({"statusCode": 201, "headers": {"a": "1"}, "body": "saved"})");
  // A status or a body alone is enough to keep the store's response. So 204 with an empty body
  // shows "204" and "-" instead of the saved 201, and an error text without a status stays too. A
  // fallback that cannot be converted counts as no response and must not throw.
  const Case cases[] = {
      {"empty store uses lastResponse", std::nullopt, "", stored, "201", "saved"},
      {"204 with empty body stays", 204, "", stored, "204", "-"},
      {"error body without status stays", std::nullopt, "Error: x", stored, "-", "Error: x"},
      {"lastResponse not a map", std::nullopt, "", Json("text"), "-", "-"},
      {"lastResponse malformed", std::nullopt, "", Json::parse(R"({"statusCode": "x"})"), "-", "-"},
  };
  for (const auto& c : cases) {
    WorkspaceStore store;
    store.response.statusCode = c.status;
    store.response.body = c.body;
    store.pluginData["lastResponse"] = c.lastResponse;
    const ResponseRecord shown = shownResponse(store);
    EXPECT_EQ(responseStatusText(shown), c.expectedStatus) << c.name;
    EXPECT_EQ(responseBodyText(shown), c.expectedBody) << c.name;
  }
}

TEST(ResponseViewer, HeaderLinesAndJsonDialogText) {
  ResponseRecord r;
  r.statusCode = 200;
  r.headers = {{"content-type", "application/json"}, {"x-n", "2"}};
  r.body = R"({"a":[1,2]})";
  EXPECT_EQ(responseHeaderLines(r), "content-type: application/json\nx-n: 2");
  EXPECT_EQ(headersTabLabel(r), "Headers (2)");
  EXPECT_EQ(responseViewerNodes(r, false)["body"]["value"], R"({"a":[1,2]})");  // as received
  // A body that parses as Json is nested as a value and indented, whereas the viewer node above
  // keeps the received text.
  EXPECT_EQ(responseJsonText(r), "{\n  \"status\": 200,\n  \"headers\": {\n    \"content-type\": \"application/json\",\n"
                                 "    \"x-n\": \"2\"\n  },\n  \"body\": {\n    \"a\": [\n      1,\n      2\n    ]\n  }\n}");
  // Text that is not Json is written as a quoted string, and one of only whitespace becomes null.
  r.body = "not json";
  EXPECT_NE(responseJsonText(r).find("\"body\": \"not json\""), std::string::npos);
  r.body = "  \n";
  EXPECT_NE(responseJsonText(r).find("\"body\": null"), std::string::npos);
}

TEST(ResponseViewer, OverridesGoOnlyWhenTheStoreResponseChanges) {
  WorkspaceStore store;
  ResponseChangeTracker tracker;
  // The first call reports a change even for an untouched store, because the tracker has nothing
  // to compare with yet; the second call sees the same response and reports none.
  EXPECT_TRUE(tracker.responseChanged(store));
  EXPECT_FALSE(tracker.responseChanged(store));
  store.pluginData["lastResponse"] = {{"statusCode", 500}};  // the fallback does not count
  EXPECT_FALSE(tracker.responseChanged(store));
  store.response.statusCode = 200;
  EXPECT_TRUE(tracker.responseChanged(store));
  // Ids below "response.body" belong to the response, but a longer word such as "responseViewerX"
  // does not match, nor does "response" in a later segment.
  EXPECT_TRUE(isResponseTargetId("response.body.line.3"));
  EXPECT_TRUE(isResponseTargetId("responseViewer"));
  EXPECT_FALSE(isResponseTargetId("responseViewerX"));
  EXPECT_FALSE(isResponseTargetId("core.response"));
}

}  // namespace
}  // namespace korvane
