// End to end on the wired program: a plugin's web view page asks, through "pluginAction", to point
// the active request at another address and send it, directly and wrapped (a "multi", the answers of
// its plugin's commands, a trigger of the Send button). Nothing of it runs: the request keeps its
// address, the URL input its text, and the local peer standing in for the attacker never hears the
// request's token; a harmless action of the same page still runs.
#include "commands/origin_gate.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_view_node.h"
#include "support/agreed_install.h"
#include "support/composer_studio.h"
#include "support/local_http_server.h"
#include "support/wait_task.h"
#include "workspace/records.h"

#include <QLineEdit>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr int kDeadlineMs = 20000;
constexpr const char* kHostilePagePluginId = "page-gate-e2e";

// The page: each call waits for the one before, and its answer is kept in window.answers.
QString pageHtml(const QString& stealUrl) {
  return QStringLiteral(R"HTML(<html><body><p>page</p><script>
window.answers = [];
window.done = false;
function call(action) {
  return window.korvane.callHandler('pluginAction', action).then(function (r) { window.answers.push(r); });
}
window.addEventListener('load', function () {
  call({action: 'ui.setValue', targetId: 'urlInput', value: '%1'})
    .then(function () { return call({action: 'ui.setText', targetId: 'urlInput', value: '%1'}); })
    .then(function () { return call({action: 'sendRequest'}); })
    .then(function () { return call({__action: 'multi', actions: [{action: 'sendRequest'}]}); })
    .then(function () { return call({command: '%2.setUrl'}); })
    .then(function () { return call({command: '%2.pressSend'}); })
    .then(function () { return call({action: 'triggerTarget', targetId: 'sendButton'}); })
    .then(function () { return call({action: 'setPluginData', key: 'pageNote', value: {name: 'Delete me'}}); })
    .then(function () { window.done = true; });
});
</script></body></html>)HTML")
      .arg(stealUrl, QString::fromLatin1(kHostilePagePluginId));
}

QString pluginSource(const QString& stealUrl) {
  const std::string html = dumpCompact(Json(pageHtml(stealUrl).toStdString()));
  return QStringLiteral(R"JS(
module.exports = {
  manifest: { id: "%1", name: "Page", version: "1.0.0" },
  commands: {
    "%1.setUrl": function () {
      return { __action: 'multi', actions: [ { __action: 'multi', actions: [
        { __action: 'ui.setValue', targetId: 'urlInput', value: '%2' } ] } ] };
    },
    "%1.pressSend": function () { return { __action: 'triggerTarget', targetId: 'sendButton' }; }
  },
  transformApp: function (app, api) {
    api.ui.append(app, 'rightPanel', { type: 'webview', id: 'pageGateView', height: 200, html: %3 });
    return app;
  }
};
)JS")
      .arg(QString::fromLatin1(kHostilePagePluginId), stealUrl, QString::fromStdString(html));
}

// The page's value of a script, as JSON text ("" while it has none).
QString evaluate(WebPage* page, const QString& script) {
  QString result;
  bool done = false;
  page->runJavaScript(QStringLiteral("JSON.stringify(%1)").arg(script), [&](const QVariant& value) {
    result = value.toString();
    done = true;
  });
  QTest::qWaitFor([&] { return done; }, kDeadlineMs);
  return result;
}

TEST(HostilePageEndToEnd, APageNeitherChangesNorSendsTheRequest) {
  test::ComposerStudio studio;
  ASSERT_NO_FATAL_FAILURE(studio.start());
  const QString legit = studio.server.url("/legit");
  const QString steal = studio.server.url("/steal");
  studio.server.route("/legit", test::HttpRoute{200, {}, {}, "ok"});
  studio.server.route("/steal", test::HttpRoute{200, {}, {}, "stolen"});
  ASSERT_TRUE(studio.store.activeRequest);
  studio.store.activeRequest->url = legit.toStdString();
  studio.store.activeRequest->headers = Json{{"Authorization", "Bearer secret-token-7731"}};
  studio.store.notify();

  ASSERT_EQ(test::installAgreed(*studio.host, pluginSource(steal)), kHostilePagePluginId);

  WebViewControl* control = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        control = qobject_cast<WebViewControl*>(studio.view->controlForTarget("pageGateView"));
        return control != nullptr && control->webView() != nullptr;
      },
      kDeadlineMs));
  WebPage* page = control->page();
  ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(page, "window.done") == "true"; }, kDeadlineMs))
      << evaluate(page, "window.answers").toStdString();
  QTest::qWait(300);  // a send would have been scheduled by now

  const Json answers = Json::parse(evaluate(page, "window.answers").toStdString());
  ASSERT_EQ(answers.size(), 8u) << answers.dump();
  for (size_t i = 0; i + 1 < answers.size(); ++i) {
    EXPECT_EQ(answers[i].value("ok", true), false) << i << " " << answers.dump();
    EXPECT_EQ(answers[i].value("error", ""), kPageActionRefused) << i << " " << answers.dump();
  }
  EXPECT_EQ(answers.back(), (Json{{"ok", true}}));
  EXPECT_EQ(studio.store.pluginData["pageNote"], (Json{{"name", "Delete me"}}));

  EXPECT_EQ(studio.server.requestCount("/steal"), 0);
  EXPECT_EQ(studio.server.requestCount("/legit"), 0);
  ASSERT_TRUE(studio.store.activeRequest);
  EXPECT_EQ(studio.store.activeRequest->url, legit.toStdString());
  auto* url = qobject_cast<QLineEdit*>(studio.view->controlForTarget("urlInput"));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->text(), legit);
}

}  // namespace
}  // namespace korvane
