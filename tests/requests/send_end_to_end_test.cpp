// End to end, offscreen: the built-in request composer run through the real plugin host and drawn by a
// studio view. A URL of the local test server is typed into the URL input and Send is pressed; the
// response viewer then shows the status and the body, and the state file holds the response entries.
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "renderer/response_text_view.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

Json stateFile() {
  QFile file(appStateFile());
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return parseJson(file.readAll().toStdString()).value_or(Json());
}

TEST(SendEndToEnd, TypedUrlIsSentAndTheViewerAndStateFileHoldTheResponse) {
  test::ComposerStudio studio;
  test::LocalHttpServer& server = studio.server;
  server.route("/e2e", test::HttpRoute{201, {}, {{"Content-Type", "application/json"}, {"X-Trace", "k9"}}, R"({"made":true})"});

  ASSERT_NO_FATAL_FAILURE(studio.start());
  WorkspaceStore& store = studio.store;
  QWidget& window = studio.window;
  StudioView* view = studio.view;

  auto status = [&] { return qobject_cast<QLabel*>(view->controlForTarget("response.statusCode")); };
  auto body = [&] { return qobject_cast<ResponseTextView*>(view->controlForTarget("response.body")); };
  ASSERT_NE(status(), nullptr) << "the composer's response panel holds the viewer";
  EXPECT_EQ(status()->text(), "-");

  auto* url = qobject_cast<QLineEdit*>(view->controlForTarget("urlInput"));
  ASSERT_NE(url, nullptr);
  QApplication::setActiveWindow(&window);
  url->setFocus();
  url->selectAll();
  const QString typed = server.url("/e2e");
  QTest::keyClicks(url, typed);

  QWidget* send = view->controlForTarget("sendButton");
  ASSERT_NE(send, nullptr);
  auto* button = send->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  button->click();

  ASSERT_TRUE(QTest::qWaitFor([&] { return store.response.statusCode == 201 && !store.loading; }, 15000))
      << "body: " << store.response.body;
  EXPECT_EQ(server.requestCount("/e2e"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return status() && status()->text() == "201"; }, 20000));
  ASSERT_NE(body(), nullptr);
  EXPECT_EQ(body()->text(), R"({"made":true})");

  // The save after a send writes at once.
  Json saved;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    saved = stateFile();
    return textOf(mapOf(saved, "response"), "body") == R"({"made":true})";
  }, 5000));
  const Json response = mapOf(saved, "response");
  EXPECT_EQ(response["statusCode"], 201);
  EXPECT_EQ(mapOf(response, "headers"), store.response.headers);
  EXPECT_EQ(textOf(mapOf(response, "headers"), "x-trace"), "k9");
  EXPECT_EQ(saved["loading"], false);
  const Json pluginData = mapOf(saved, "pluginData");
  EXPECT_EQ(pluginData["lastResponseBody"], R"({"made":true})");
  EXPECT_EQ(mapOf(pluginData, "lastResponse")["statusCode"], 201);
  EXPECT_EQ(pluginData["lastResponseOk"], true);
  EXPECT_FALSE(pluginData.contains("lastResponseError"));
  EXPECT_TRUE(textOf(pluginData, "lastResponseAt").ends_with("Z"));
}

}  // namespace
}  // namespace korvane
