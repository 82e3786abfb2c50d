// End to end: in the program as its entry starts it, pressing Send for a request whose answer is a
// large JSON body shows that body in the response viewer, keeps it in the last-response entries and
// writes it to the state file once, which reads back to the same values.
#include "renderer/response_text_view.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "shell/app_root.h"
#include "support/local_http_server.h"
#include "support/wired_program.h"
#include "workspace/app_state.h"
#include "workspace/workspace_store.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korvane {
namespace {

std::string largeJsonBody() {
  std::string body = "[\n";
  for (int i = 0; body.size() < 300 * 1024; ++i)
    body += "  {\"id\": " + std::to_string(i) + ", \"name\": \"caf\xC3\xA9 \xE2\x82\xAC" + std::to_string(i) + "\"},\n";
  return body + "  {}\n]";
}

TEST(LargeResponseSendEndToEnd, TheBodyIsShownKeptAndSavedAsItCame) {
  test::LocalHttpServer server;
  const std::string body = largeJsonBody();
  server.route("/large", {200, {}, {{"Content-Type", "application/json; charset=utf-8"}}, QByteArray::fromStdString(body)});
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore* store = program.root()->store();
  ASSERT_TRUE(store->activeRequest);
  store->setActiveRequestField("url", server.url("/large").toStdString());

  QWidget* frame = program.control("sendButton");
  ASSERT_NE(frame, nullptr);
  auto* send = qobject_cast<QPushButton*>(frame) ? qobject_cast<QPushButton*>(frame) : frame->findChild<QPushButton*>();
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return send->isVisible() && send->isEnabled(); }, 5000));
  send->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return store->response.body == body && !store->loading; }, 20000))
      << server.requestCount("/large") << " " << store->response.body.substr(0, 200);
  EXPECT_EQ(store->response.statusCode, 200);

  // The viewer shows the text as it came, and its body record counts its lines.
  const QString shown = QString::fromStdString(body);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* view : program.view()->findChildren<ResponseTextView*>())
          if (view->text() == shown) return true;
        return false;
      },
      5000));
  const Json* record = TargetRegistry::instance().record("response.body");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(textOf(*record, "body"), body);
  EXPECT_EQ(record->at("lineCount").get<long long>(), std::count(body.begin(), body.end(), '\n') + 1);

  EXPECT_EQ(textOf(store->pluginData, "lastResponseBody"), body);
  EXPECT_EQ(textOf(mapOf(store->pluginData, "lastResponse"), "body"), body);

  // The state file, once the saves settle, reads back to the same body in every place.
  const SaveState& saving = store->saveState();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !saving.saveTimer && !saving.inFlightSave && !saving.fileWrite.isRunning(); }, 20000));
  QFile file(program.support.file("app_state.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  Json doc = Json::parse(file.readAll().toStdString());
  EXPECT_EQ(textOf(doc["response"], "body"), body);
  restoreSharedBodies(doc["pluginData"], &doc);
  EXPECT_EQ(textOf(doc["pluginData"], "lastResponseBody"), body);
  EXPECT_EQ(textOf(doc["pluginData"]["lastResponse"], "body"), body);
}

}  // namespace
}  // namespace korvane
