// End to end on the wired program: the gate of a web page's or a replay's work follows that work and
// nothing else. A modal the page or the replay opens keeps its gate for every press inside it, long
// after the work that opened it has ended; while the page's queued command waits on a form, the
// user's own Send still sends.
#include "commands/origin_gate.h"
#include "commands/workflow_recorder.h"
#include "plugins/host_send_pipeline.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_view_node.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "support/fake_recorder_platform.h"
#include "support/wait_task.h"
#include "support/local_http_server.h"
#include "workspace/records.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kOriginDeadlineMs = 20000;
constexpr const char* kOriginPluginId = "origin-chain-e2e";

// A page that runs one call on load and keeps its answer in window.answer.
QString originPageHtml(const QString& call) {
  return QStringLiteral(R"HTML(<html><body><p>page</p><script>
window.answer = null;
window.addEventListener('load', function () {
  window.korvane.callHandler('pluginAction', %1).then(function (r) { window.answer = r; });
});
</script></body></html>)HTML")
      .arg(call);
}

// The plugin: the page's web view, a command that answers with a modal, and a button whose command
// waits on a form.
QString originPluginSource(const QString& pageCall) {
  const std::string html = dumpCompact(Json(originPageHtml(pageCall).toStdString()));
  return QStringLiteral(R"JS(
module.exports = {
  manifest: { id: "%1", name: "Origin chain", version: "1.0.0" },
  commands: {
    "%1.modal": function () {
      return { __action: 'showModal', title: 'Page modal', content: { type: 'column', children: [
        { type: 'button', id: 'pageModalSend', text: 'Send from the modal', command: 'core.request.send' } ] } };
    },
    "%1.hostMulti": function () {
      return { __action: 'multi', actions: [ { __action: 'runCommand', command: 'core.request.send' } ] };
    },
    "%1.replayModal": function () {
      return { __action: 'showModal', title: 'Replay modal', content: { type: 'column', children: [
        { type: 'button', id: 'replayModalUpload', text: 'Upload', command: 'core.plugin.upload' } ] } };
    },
    "%1.ask": function () {
      return { __action: 'showForm', title: 'Asked by the page', fields: [ { name: 'note', label: 'Note' } ] };
    }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'button', id: 'askButton', text: 'Ask', command: '%1.ask' });
    api.ui.append(app, 'rightPanel', { type: 'button', id: 'replayModalButton', text: 'Modal', command: '%1.replayModal' });
    api.ui.append(app, 'rightPanel', { type: 'webview', id: 'originView', height: 200, html: %2 });
    return app;
  }
};
)JS")
      .arg(QString::fromLatin1(kOriginPluginId), QString::fromStdString(html));
}

// The button of a target drawn inside a modal, once it is there.
QAbstractButton* modalButton(QDialog* modal, const char* target);

// The visible dialog whose title is given, once there is one.
QDialog* waitForDialog(const QString& title) {
  QDialog* found = nullptr;
  QTest::qWaitFor(
      [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() &&
                                                              dialog->windowTitle() == title)
            found = dialog;
        return found != nullptr;
      },
      kOriginDeadlineMs);
  return found;
}

// The push button of a drawn button node.
QAbstractButton* buttonOf(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button;
  return control ? control->findChild<QAbstractButton*>() : nullptr;
}

QAbstractButton* modalButton(QDialog* modal, const char* target) {
  QAbstractButton* found = nullptr;
  QTest::qWaitFor(
      [&] {
        auto* content = modal->findChild<StudioView*>();
        return content && (found = buttonOf(content->controlForTarget(target))) != nullptr;
      },
      kOriginDeadlineMs);
  return found;
}

// The composer studio with a request to the local peer, and the plugin installed and drawn.
struct PageStudio {
  test::ComposerStudio studio;

  void start(const QString& pageCall) {
    ASSERT_NO_FATAL_FAILURE(studio.start());
    studio.server.route("/legit", test::HttpRoute{200, {}, {}, "ok"});
    ASSERT_TRUE(studio.store.activeRequest);
    studio.store.activeRequest->url = studio.server.url("/legit").toStdString();
    studio.store.notify();
    ASSERT_EQ(test::installAgreed(*studio.host, originPluginSource(pageCall)), kOriginPluginId);
    // The page's view exists once the browser has started for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* control = qobject_cast<WebViewControl*>(studio.view->controlForTarget("originView"));
          return control != nullptr && control->webView() != nullptr;
        },
        kOriginDeadlineMs));
  }

  // The page's answer, as JSON text ("null" while it has none).
  QString answer() {
    auto* control = qobject_cast<WebViewControl*>(studio.view->controlForTarget("originView"));
    if (!control || !control->webView()) return {};
    QString result;
    bool done = false;
    control->page()->runJavaScript(QStringLiteral("JSON.stringify(window.answer)"), [&](const QVariant& value) {
      result = value.toString();
      done = true;
    });
    QTest::qWaitFor([&] { return done; }, kOriginDeadlineMs);
    return result;
  }

  // Waits for the user's send to reach the peer and its answer to come back.
  bool sentOnce() {
    SendPipeline& pipeline = sendPipelineFor(*studio.host);
    return QTest::qWaitFor(
        [&] {
          return studio.server.requestCount("/legit") == 1 && !pipeline.sendScheduled() && !pipeline.sendInFlight();
        },
        kOriginDeadlineMs);
  }

  std::string lastFailureOf(const std::string& command) const {
    const Json* failure = find(studio.store.pluginData, "lastPluginRuntimeError");
    return failure && textOf(*failure, "command") == command ? textOf(*failure, "message") : std::string();
  }
};

TEST(OriginChainEndToEnd, PressesInAModalThePageOpenedKeepThePagesGate) {
  PageStudio page;
  ASSERT_NO_FATAL_FAILURE(page.start(QStringLiteral("{command: '%1.modal'}").arg(QString::fromLatin1(kOriginPluginId))));

  QDialog* modal = waitForDialog(QStringLiteral("Page modal"));
  ASSERT_NE(modal, nullptr) << page.answer().toStdString();
  QAbstractButton* send = modalButton(modal, "pageModalSend");
  ASSERT_NE(send, nullptr);
  send->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.lastFailureOf("core.request.send").empty(); }, kOriginDeadlineMs));
  EXPECT_EQ(page.lastFailureOf("core.request.send"), std::string("Exception: ") + kPageActionRefused);
  QTest::qWait(300);  // a send would have been scheduled by now
  EXPECT_EQ(page.studio.server.requestCount("/legit"), 0);
  modal->reject();

  // The user's own Send in the view itself is not limited by the modal the page left behind.
  auto* ownSend = buttonOf(page.studio.view->controlForTarget("sendButton"));
  ASSERT_NE(ownSend, nullptr);
  ownSend->click();
  EXPECT_TRUE(page.sentOnce());
}

TEST(OriginChainEndToEnd, AUserSendWhileThePagesQueuedCommandWaitsStillSends) {
  PageStudio page;
  ASSERT_NO_FATAL_FAILURE(page.start(QStringLiteral("{action: 'triggerTarget', targetId: 'askButton'}")));

  // The page's queued command waits on its form; meanwhile the user presses Send.
  QDialog* form = waitForDialog(QStringLiteral("Asked by the page"));
  ASSERT_NE(form, nullptr);
  auto* ownSend = buttonOf(page.studio.view->controlForTarget("sendButton"));
  ASSERT_NE(ownSend, nullptr);
  ownSend->click();
  QTest::qWait(100);
  form->reject();

  EXPECT_TRUE(page.sentOnce());
  EXPECT_EQ(page.lastFailureOf("core.request.send"), "");
}

// A command the page runs answers with a multi that the host runs without the studio (no item of it
// is a UI change): the command it names there is refused as the page's own would be.
TEST(OriginChainEndToEnd, ACommandThePageRunsCannotSendThroughItsAnswer) {
  PageStudio page;
  ASSERT_NO_FATAL_FAILURE(page.start(QStringLiteral("{command: '%1.hostMulti'}").arg(QString::fromLatin1(kOriginPluginId))));
  QString answer;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (answer = page.answer()) != "null" && !answer.isEmpty(); }, kOriginDeadlineMs));
  const Json parsed = Json::parse(answer.toStdString());
  EXPECT_EQ(parsed.value("ok", true), false) << answer.toStdString();
  EXPECT_EQ(parsed.value("error", ""), kPageActionRefused) << answer.toStdString();
  QTest::qWait(300);  // a send would have been scheduled by now
  EXPECT_EQ(page.studio.server.requestCount("/legit"), 0);
}

// A replayed click on a button whose command opens a modal: after the replay has ended, the modal's
// button that uploads plugins is still refused as the replay's, and no file dialog opens.
TEST(OriginChainEndToEnd, PressesInAModalAReplayOpenedKeepTheReplaysGate) {
  PageStudio page;
  ASSERT_NO_FATAL_FAILURE(page.start(QStringLiteral("{action: 'setPluginData', key: 'idle', value: true}")));
  test::ComposerStudio& studio = page.studio;
  ASSERT_TRUE(QTest::qWaitFor([&] { return studio.view->controlForTarget("replayModalButton") != nullptr; }, kOriginDeadlineMs));

  QTemporaryDir files;
  QFile file(files.filePath("modal.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(
      Json{{"format", kRecordingFileFormat},
           {"version", kRecordingFileVersion},
           {"recording", Json{{"steps", Json::array({Json{{"kind", "click"}, {"targetId", "replayModalButton"}}})}}}}
          .dump(2)));
  file.close();
  std::shared_ptr<WorkflowRecorder> recorder = workflowRecorderOf(studio.view->state());
  auto directories = std::make_shared<test::QueuedDirectoryPicker>();
  recorder->platform().directories = directories;
  recorder->platform().dialogs = std::make_shared<test::ScriptedRecorderDialogs>();
  recorder->platform().settleDeadline = std::chrono::seconds(5);
  directories->answers.push_back(files.path().toStdString());
  test::waitForTask(recorder->loadRecordingFromDirectory());
  test::waitForTask(recorder->replayRecording());

  QDialog* modal = waitForDialog(QStringLiteral("Replay modal"));
  ASSERT_NE(modal, nullptr);
  ASSERT_FALSE(studio.view->state().replayInProgress);
  QAbstractButton* upload = modalButton(modal, "replayModalUpload");
  ASSERT_NE(upload, nullptr);
  upload->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.lastFailureOf("core.plugin.upload").empty(); }, kOriginDeadlineMs));
  EXPECT_EQ(page.lastFailureOf("core.plugin.upload"), std::string("Exception: ") + kReplayActionRefused);
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QFileDialog*>(widget) && widget->isVisible()) << "the upload's picker opened";
  modal->reject();
}

}  // namespace
}  // namespace korvane
