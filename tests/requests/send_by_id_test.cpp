/*
 * Checks sending a saved request by its id, both directly and through the action that stores a
 * result entry in the plugin data. The fixture starts a local server and fills a store with two
 * collections that share one id, so the tests can tell which match was sent. The store's visible
 * response and loading flag are preset to values a send would disturb, and the last test destroys
 * the store while a send is still pending.
 */
#include "requests/send_by_id.h"

#include "workspace/workspace_store.h"
#include "requests/send_pipeline.h"
#include "support/await_task.h"
#include "support/doomed_store.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/temp_support_dir.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::HttpRoute;
using test::LocalHttpServer;

// Leaves the method, headers and body at the record's defaults; the expected log line shows the
// method as GET.
RequestPtr request(const std::string& id, const std::string& name, const std::string& url) {
  auto r = std::make_shared<RequestRecord>();
  r->id = id;
  r->name = name;
  r->url = url;
  return r;
}

class SendByIdTest : public ::testing::Test {
 protected:
  SendByIdTest() {
    server.echo("/first");
    server.echo("/second");
    // Gives "other" a real HTTP error reply, unlike "plain", whose request gets no reply at all.
    HttpRoute missing;
    missing.status = 404;
    server.route("/missing", missing);
    // Collection one: a root request "dup"; collection two: "dup" again inside a subfolder.
    auto one = std::make_shared<CollectionRecord>();
    one->id = "c1";
    one->requests = {request("dup", "First", server.url("/first").toStdString()),
                     request("other", "Other", server.url("/missing").toStdString())};
    auto two = std::make_shared<CollectionRecord>();
    two->id = "c2";
    auto outer = std::make_shared<FolderRecord>();
    auto inner = std::make_shared<FolderRecord>();
    inner->requests = {request("dup", "Second", server.url("/second").toStdString())};
    // Points at port 1 of the local machine, where no server is expected to listen, so the send
    // fails without an HTTP status.
    outer->requests = {request("plain", "Plain", "http://127.0.0.1:1/")};
    outer->folders = {inner};
    two->folders = {outer};
    store.collections = {one, two};
    // Markers for the visible state: a send by id must leave both the body and the loading flag as
    // they are.
    store.response.body = "kept";
    store.loading = true;
  }

  test::TempSupportDir dir;
  test::LogCapture log;
  LocalHttpServer server;
  WorkspaceStore store;
};

TEST_F(SendByIdTest, TheLastMatchOfTheTreeIsSentAndTheStoreResponseStays) {
  const auto response = test::awaitTask(sendRequestById(&store, nullptr, "dup"));
  ASSERT_TRUE(response);
  EXPECT_EQ(server.lastRequest().path, "/second");
  EXPECT_EQ(response->statusCode, 200);
  // The log shows the walk: root requests of each collection, then a folder's own requests, then
  // its subfolders. It does not stop at the first "dup", so the later one, "Second", replaces it.
  EXPECT_EQ(log.lines.mid(0, 6),
            QStringList({"sendRequestById called with: dup", "Checking root request: dup First",
                         "Checking root request: other Other", "Checking folder request: plain Plain",
                         "Checking folder request: dup Second",
                         QStringLiteral("Found request: Second GET %1").arg(server.url("/second"))}));
  EXPECT_EQ(store.response.body, "kept");
  EXPECT_TRUE(store.loading);
  // The reply is recorded in the plugin data, although the visible response stays "kept";
  // "lastResponseOk" is not written on this path.
  EXPECT_EQ(store.pluginData["lastResponseBody"], response->body);
  EXPECT_EQ(store.pluginData["lastResponse"], responseToJson(*response));
  EXPECT_FALSE(store.pluginData.contains("lastResponseOk"));
  EXPECT_TRUE(store.pluginData["requestCurlHistory"].contains("dup"));
}

TEST_F(SendByIdTest, TheActionWritesItsResultEntry) {
  // An entry from an earlier run is merged, not replaced: the unrelated "extra" survives, while
  // "body" is overwritten. Without a "resultKey" the result goes to "timerRequestResult".
  store.pluginData["timerRequestResult"] = {{"extra", 1}, {"body", "old"}};
  test::awaitTask(runSendRequestByIdAction(&store, nullptr, {{"__action", "sendRequestById"}, {"requestId", "other"}}));
  const Json entry = store.pluginData["timerRequestResult"];
  EXPECT_EQ(entry["extra"], 1);
  EXPECT_EQ(entry["requestId"], "other");
  EXPECT_EQ(entry["statusCode"], 404);
  EXPECT_EQ(entry["body"], "Error: HTTP 404 Not Found");
  EXPECT_TRUE(entry["headers"].is_object());
  EXPECT_FALSE(textOf(entry, "lastRun").empty());
  // The time is written without the UTC suffix "Z".
  EXPECT_EQ(textOf(entry, "lastRun").back() == 'Z', false);

  // An unknown id is not an error: the entry is still written under the given key, with a null
  // status, an empty body and an empty header map.
  test::awaitTask(runSendRequestByIdAction(&store, nullptr, {{"requestId", "nope"}, {"resultKey", "mine"}}));
  EXPECT_TRUE(log.contains("No request found for id: nope"));
  const Json none = store.pluginData["mine"];
  EXPECT_EQ(none["requestId"], "nope");
  EXPECT_TRUE(none["statusCode"].is_null());
  EXPECT_EQ(none["body"], "");
  EXPECT_EQ(none["headers"], Json::object());
}

TEST_F(SendByIdTest, AFailedSendWritesNoResultAndIsPassedOn) {
  // Here the exception reaches the awaiting caller, and the result entry must not be created on
  // the way.
  EXPECT_THROW(test::awaitTask(runSendRequestByIdAction(&store, nullptr, {{"requestId", "plain"}, {"resultKey", "r"}})),
               std::exception);
  EXPECT_FALSE(store.pluginData.contains("r"));
}

// The store may be destroyed while the request is out (a timer's send outliving its workspace).
TEST(SendByIdStoreGone, TheActionWritesNothingOnceTheStoreIsGone) {
  test::TempSupportDir dir;
  LocalHttpServer server;
  server.echo("/slow");
  test::DoomedStore store;
  auto collection = std::make_shared<CollectionRecord>();
  collection->requests = {request("r", "R", server.url("/slow").toStdString())};
  store->collections = {collection};
  // A QCoro task starts running when called, so the send is already under way when the store is
  // destroyed on the next line. Awaiting it afterwards runs the remaining steps without a store;
  // the test passes if they finish without an exception.
  QCoro::Task<> task = runSendRequestByIdAction(store.get(), nullptr, {{"requestId", "r"}});
  store.destroy();
  test::awaitTask(std::move(task));
}

}  // namespace
}  // namespace korvane
