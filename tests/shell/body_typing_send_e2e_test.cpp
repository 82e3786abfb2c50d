// End to end from the program's own start: Send pressed right after typing into a field of the
// request's JSON body (before the typing pause lets the view rebuild or the save run) sends the
// newest text, and a plugin's beforeRequest hook sees it in the state it is handed.
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "requests/send_pipeline.h"
#include "shell/app_root.h"
#include "support/local_http_server.h"
#include "support/wired_program.h"
#include "workspace/records.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

constexpr const char* kWatcherSource = R"(module.exports = {
  manifest: { id: "body-watcher-e2e", name: "Body Watcher", version: "1.0.0" },
  hooks: { beforeRequest: function (ctx) {
    ctx.pm.request.headers.upsert({ key: "X-Seen-Title", value: JSON.parse(ctx.state.activeRequest.body).title });
  } }
};)";

TEST(BodyTypingSendEndToEnd, SendRightAfterTypingSendsTheNewestTextAndHooksSeeIt) {
  test::LocalHttpServer server;
  server.echo("/echo");
  test::WiredProgram program;
  ASSERT_NO_FATAL_FAILURE(program.installPlugin("body-watcher-e2e", "Body Watcher", kWatcherSource));
  ASSERT_NO_FATAL_FAILURE(program.start());
  WorkspaceStore& store = *program.root()->store();
  auto request = std::make_shared<RequestRecord>();
  request->id = "typed-send";
  request->name = "Typed send";
  request->method = "POST";
  request->url = server.url("/echo").toStdString();
  request->headers = Json{{"Content-Type", "application/json"}};
  request->body = "{\n  \"title\": \"Hello\"\n}";
  store.activeRequest = request;
  store.notify();
  QLineEdit* cell = nullptr;
  QPushButton* send = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        cell = qobject_cast<QLineEdit*>(program.control("kvTable.Field_title.value"));
        QWidget* control = program.control("sendButton");
        send = control ? (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)
                                                              : control->findChild<QPushButton*>())
                       : nullptr;
        return cell && send && send->isVisible() && send->isEnabled();
      },
      20000));

  QApplication::setActiveWindow(program.window.get());
  cell->setFocus();
  cell->end(false);
  QTest::keyClicks(cell, " there");
  send->click();
  SendPipeline& pipeline = sendPipelineFor(*program.root()->host());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return server.requestCount("/echo") == 1 && !pipeline.sendScheduled() && !pipeline.sendInFlight(); }, 20000));
  EXPECT_EQ(parseJson(server.lastRequest().body.toStdString()).value_or(Json()), Json({{"title", "Hello there"}}));
  EXPECT_EQ(server.lastRequest().header("X-Seen-Title"), "Hello there");
}

}  // namespace
}  // namespace korvane
