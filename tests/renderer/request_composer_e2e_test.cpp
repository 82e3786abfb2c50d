// End to end: the built-in request composer, run through the real plugin host and its rebuild, drawn
// by a studio view. Typing into its URL input reaches the active request and the state file; pressing
// Send runs "core.request.send" through the view's command queue and the command router.
#include "core/support_directory.h"
#include "workspace/workspace_store.h"
#include "renderer/studio_view.h"
#include "support/composer_studio.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(RequestComposerEndToEnd, TypedUrlIsStoredAndSendRunsThroughTheQueue) {
  test::ComposerStudio studio;
  test::LocalHttpServer& server = studio.server;
  server.route("/typed", test::HttpRoute{200, {}, {}, "hello"});

  ASSERT_NO_FATAL_FAILURE(studio.start());
  WorkspaceStore& store = studio.store;
  QWidget& window = studio.window;
  StudioView* view = studio.view;

  auto* url = qobject_cast<QLineEdit*>(view->controlForTarget("urlInput"));
  ASSERT_NE(url, nullptr);
  QApplication::setActiveWindow(&window);
  url->setFocus();
  url->selectAll();
  const QString typed = server.url("/typed");
  QTest::keyClicks(url, typed);
  QTest::qWait(500);  // the commit pause

  ASSERT_TRUE(store.activeRequest);
  EXPECT_EQ(store.activeRequest->url, typed.toStdString());
  QFile state(appStateFile());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.open(QIODevice::ReadOnly) && state.readAll().contains(typed.toUtf8()); }, 20000));
  EXPECT_EQ(qobject_cast<QLineEdit*>(view->controlForTarget("urlInput")), url);  // rebuilds kept the control
  EXPECT_EQ(url->text(), typed);

  test::LogCapture log;
  QWidget* send = view->controlForTarget("sendButton");
  ASSERT_NE(send, nullptr);
  auto* button = send->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->click();
  // The press queues the command; the queue flushes the URL input and the router sends the request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("SEND PHASE phase=finished"); }, 10000))
      << log.lines.join("\n").toStdString();
  EXPECT_EQ(log.lines.filter("PLUGIN QUEUE ENQUEUE command=core.request.send").size(), 1);
  EXPECT_TRUE(log.contains("PLUGIN QUEUE RUN command=core.request.send"));
  EXPECT_TRUE(log.contains("PLUGIN RUN COMMAND: core.request.send"));
  EXPECT_TRUE(log.contains(QStringLiteral("UI ROBOT FLUSH URL id=urlInput text=\"%1\"").arg(typed)));

  EXPECT_TRUE(QTest::qWaitFor([&] { return !store.loading; }, 10000));  // a send in flight ends first
}

}  // namespace
}  // namespace korvane
