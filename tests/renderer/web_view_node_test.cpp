// The `webview` node in a real embedded browser: inline pages and pages of the local HTTP server call
// their "pluginAction" handler and hear the reply; only the view's own HTTPS or inline document may
// run actions (never plain http, another site or a subframe); navigations and device permissions
// follow the view's policy. The views share one off-the-record profile that goes with the last of
// them, and the engine starts with the program's switches added to the user's.
#include "studio_fixture.h"
#include "support/local_http_server.h"
#include "support/temp_support_dir.h"

#include "renderer/node_events.h"
#include "renderer/studio_view_state.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "renderer/web_view_node.h"
#include "renderer/web_view_policy.h"
#include "workspace/save_scheduler.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <csignal>

namespace korvane {
namespace {

using test::StudioFixture;

constexpr int kPageDeadlineMs = 20000;

// Answers every handler call with {ok: true} and keeps what it was asked.
class WebViewRecordingEvents : public NodeEvents {
 public:
  void buttonPressed(StudioViewState&, const Json&) override {}
  void iconButtonPressed(StudioViewState&, const Json&) override {}
  void dropdownChanged(StudioViewState&, const Json&, const std::string&, const std::string&) override {}
  void inputCommandSubmitted(StudioViewState&, const std::string&, const Json&) override {}
  QCoro::Task<Json> pageActionCalled(QPointer<StudioViewState>, Json node, Json arguments,
                                     std::string callerUrl) override {
    calls.push_back(Json{{"arguments", arguments}, {"caller", callerUrl}, {"node", node}});
    if (answerAfter.count() > 0) co_await QCoro::sleepFor(answerAfter);
    ++answered;
    co_return Json{{"ok", true}};
  }
  std::vector<Json> calls;
  std::chrono::milliseconds answerAfter{0};
  int answered = 0;
};

// A page script that calls the handler once loaded and keeps the reply in window.reply.
QString callingPage(const QString& argumentsJs, const QString& extraBody = {}) {
  return QStringLiteral(
             "<html><body><p>page</p>%2<script>"
             "window.reply = null;"
             "window.addEventListener('load', function () {"
             "  window.korvane.callHandler('pluginAction', %1).then(function (r) { window.reply = r; });"
             "});"
             "</script></body></html>")
      .arg(argumentsJs, extraBody);
}

Json webview(const std::string& id, Json keys) {
  Json node{{"type", "webview"}, {"id", id}};
  for (auto it = keys.begin(); it != keys.end(); ++it) node[it.key()] = it.value();
  return node;
}

// Runs a script in the page's own world and answers its value as JSON text ("" on a timeout).
QString evaluate(QWebEnginePage* page, const QString& script) {
  QString result;
  bool done = false;
  page->runJavaScript(QStringLiteral("JSON.stringify(%1)").arg(script), [&](const QVariant& value) {
    result = value.toString();
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, kPageDeadlineMs)) return {};
  return result;
}

// Waits until the script's value (as JSON text) is not "null" and answers it.
QString waitForValue(QWebEnginePage* page, const QString& script) {
  QString value;
  QTest::qWaitFor(
      [&] {
        value = evaluate(page, script);
        if (!value.isEmpty() && value != "null" && value != "undefined") return true;
        QTest::qWait(50);
        return false;
      },
      kPageDeadlineMs);
  return value;
}

class WebViewNodeTest : public ::testing::Test {
 protected:
  WebViewNodeTest() { f.view->state().setNodeEvents(events); }
  static void SetUpTestSuite() {
    // Chromium's stand-in camera and microphone, so that pages reach the permission question on a
    // machine without devices. Read when the first web view of the process starts the engine.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--use-fake-device-for-media-stream"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --use-fake-device-for-media-stream");
  }
  WebViewControl* render(const Json& node) {
    f.render({{"type", "column"}, {"id", "root"}, {"children", Json::array({node})}});
    return qobject_cast<WebViewControl*>(f.control(textOf(node, "id")));
  }
  // The control's view, once the browser has started for it.
  static QWebEngineView* viewOf(WebViewControl* control) {
    if (!control || !QTest::qWaitFor([&] { return control->webView() != nullptr; }, kPageDeadlineMs)) return nullptr;
    return qobject_cast<QWebEngineView*>(control->webView());
  }
  QWebEnginePage* loaded(WebViewControl* control) {
    QWebEngineView* view = viewOf(control);
    if (!view) return nullptr;
    QWebEnginePage* page = view->page();
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    if (!finished.wait(kPageDeadlineMs)) return nullptr;
    return page;
  }

  StudioFixture f;
  std::shared_ptr<WebViewRecordingEvents> events = std::make_shared<WebViewRecordingEvents>();
};

TEST_F(WebViewNodeTest, InlinePageRunsAnActionAndHearsTheReply) {
  const Json node = webview("web", {{"html", callingPage("{action: 'setPluginData', key: 'k', value: 3}").toStdString()},
                                    {"height", 240}});
  WebViewControl* control = render(node);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->height(), 240);
  QWebEnginePage* page = loaded(control);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(waitForValue(page, "window.reply"), R"({"ok":true})");
  ASSERT_EQ(events->calls.size(), 1u);
  EXPECT_EQ(events->calls[0]["arguments"], Json::parse(R"([{"action":"setPluginData","key":"k","value":3}])"));
  EXPECT_TRUE(textOf(events->calls[0], "caller").starts_with(kInlineWebPageBaseUrl));
  EXPECT_EQ(events->calls[0]["node"]["id"], "web");
  // Page scripts never see the view's channel: it lives in a world of its own.
  EXPECT_EQ(evaluate(page, "typeof qt"), R"("undefined")");
}

// The view may go while an action it started still runs; the late answer then goes nowhere.
TEST_F(WebViewNodeTest, ViewRemovedWhileItsActionRuns) {
  events->answerAfter = std::chrono::milliseconds(300);
  ASSERT_NE(loaded(render(webview("web", {{"html", callingPage("{command: 'c.run'}").toStdString()}}))), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events->calls.empty(); }, kPageDeadlineMs));
  render({{"type", "text"}, {"id", "other"}});
  EXPECT_EQ(f.control("web"), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return events->answered == 1; }, kPageDeadlineMs));
  QTest::qWait(50);
}

// Through the command layer: the action runs on the store, and a call without an action map is
// answered with the handler's sentence.
TEST_F(WebViewNodeTest, InlinePageActionsReachTheStoreThroughTheCommandLayer) {
  f.view->state().setNodeEvents(nullptr);
  const Json node = webview("web", {{"html", callingPage("'just text'").toStdString()}});
  QWebEnginePage* page = loaded(render(node));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Json::parse(waitForValue(page, "window.reply").toStdString()),
            Json({{"ok", false}, {"error", kPageActionNeedsMap}}));
  evaluate(page, "window.reply = null, window.korvane.callHandler('pluginAction', "
                 "{action: 'setPluginData', key: 'fromPage', value: 7}).then(function (r) { window.reply = r; })");
  EXPECT_EQ(waitForValue(page, "window.reply"), R"({"ok":true})");
  EXPECT_EQ(f.store.pluginData.value("fromPage", Json()), 7);
}

// A page fetched over plain http may be shown, but it runs nothing: anyone on the way could have
// written its script.
TEST_F(WebViewNodeTest, PlainHttpPageIsRefused) {
  test::LocalHttpServer server;
  server.route("/page", {200, {}, {{"Content-Type", "text/html"}}, callingPage("{command: 'c.run'}").toUtf8()});
  QWebEnginePage* page = loaded(render(webview("web", {{"url", server.url("/page").toStdString()}})));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Json::parse(waitForValue(page, "window.reply").toStdString()),
            Json({{"ok", false}, {"error", kPageNotSecureRefused}}));
  EXPECT_TRUE(events->calls.empty());
}

// A framed page of another origin reaches neither the handler nor the channel: it has no handler of
// its own, cannot call its parent's, and a message it posts runs nothing.
TEST_F(WebViewNodeTest, SubframesCannotRunActions) {
  test::LocalHttpServer server;
  const QByteArray frame =
      "<html><body><script>"
      "var seen = {own: typeof window.korvane, qt: typeof qt};"
      "try { parent.korvane.callHandler('pluginAction', {command: 'c.run'}); seen.parent = 'called'; }"
      "catch (e) { seen.parent = 'blocked'; }"
      "</script><script>"
      "try { parent.document.dispatchEvent(new CustomEvent('korvane-handler-call',"
      "  {detail: JSON.stringify({id: 99, args: [{command: 'c.run'}]})})); seen.event = 'sent'; }"
      "catch (e) { seen.event = 'blocked'; }"
      "parent.postMessage(JSON.stringify(seen), '*');"
      "</script></body></html>";
  server.route("/frame", {200, {}, {{"Content-Type", "text/html"}}, frame});
  const QString html = QStringLiteral(
                           "<html><body><script>window.seen = null;"
                           "window.addEventListener('message', function (e) { window.seen = JSON.parse(e.data); });"
                           "</script><iframe src='%1'></iframe></body></html>")
                           .arg(server.url("/frame"));
  QWebEnginePage* page = loaded(render(webview("web", {{"html", html.toStdString()}})));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Json::parse(waitForValue(page, "window.seen").toStdString()),
            Json({{"own", "undefined"}, {"qt", "undefined"}, {"parent", "blocked"}, {"event", "blocked"}}));
  QTest::qWait(200);
  EXPECT_TRUE(events->calls.empty());
}

// After the user follows a link to another site, that site's calls are refused.
TEST_F(WebViewNodeTest, PageOfAnotherOriginIsRefused) {
  test::LocalHttpServer server;
  server.route("/page", {200, {}, {{"Content-Type", "text/html"}}, callingPage("{command: 'c.run'}").toUtf8()});
  QWebEnginePage* page = loaded(render(webview("web", {{"html", "<p>start</p>"}})));
  ASSERT_NE(page, nullptr);
  QSignalSpy finished(page, &QWebEnginePage::loadFinished);
  page->runJavaScript(QStringLiteral("location.href = '%1'").arg(server.url("/page")));
  ASSERT_TRUE(finished.wait(kPageDeadlineMs));
  EXPECT_EQ(page->url(), QUrl(server.url("/page")));
  EXPECT_EQ(Json::parse(waitForValue(page, "window.reply").toStdString())["error"], kPageOriginRefused);
  EXPECT_TRUE(events->calls.empty());
}

// Links to http(s) pages open in the view; file and mail addresses do nothing.
TEST_F(WebViewNodeTest, NavigationFollowsThePolicy) {
  test::LocalHttpServer server;
  server.route("/next", {200, {}, {{"Content-Type", "text/html"}}, "<p>next</p>"});
  QWebEnginePage* page = loaded(render(webview("web", {{"html", "<p>start</p>"}})));
  ASSERT_NE(page, nullptr);
  const QUrl start = page->url();
  for (const char* refused : {"file:///etc/hostname", "mailto:someone@example.com", "korvane://x"}) {
    page->runJavaScript(QStringLiteral("location.href = '%1'").arg(refused));
    QTest::qWait(300);
    EXPECT_EQ(page->url(), start) << refused;
  }
  QSignalSpy finished(page, &QWebEnginePage::loadFinished);
  page->runJavaScript(QStringLiteral("location.href = '%1'").arg(server.url("/next")));
  ASSERT_TRUE(finished.wait(kPageDeadlineMs));
  EXPECT_EQ(page->url(), QUrl(server.url("/next")));
}

TEST_F(WebViewNodeTest, UnusableAddressesShowTheBlockedLineAndNothingShowsNothing) {
  struct Case {
    const char* name;
    Json keys;
  };
  const Case blocked[] = {
      {"ftp", {{"url", "ftp://host/x"}}},
      {"mail", {{"url", "mailto:someone"}}},
      {"no host", {{"url", "https://"}}},
      {"relative", {{"url", "just/a/path"}}},
      {"blocked url beside html", {{"url", "file:///etc/passwd"}, {"html", "<p>x</p>"}}},
  };
  for (const Case& c : blocked) {
    render(webview("web", c.keys));
    auto* label = qobject_cast<QLabel*>(f.control("web"));
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_EQ(label->text(), kBlockedWebViewUrlText) << c.name;
  }
  render(webview("web", {{"url", "  "}, {"html", " \n "}}));
  ASSERT_NE(f.control("web"), nullptr);
  EXPECT_EQ(f.control("web")->size(), QSize(0, 0));
}

// A rebuild with the same page keeps the control and its page; a new address loads it.
TEST_F(WebViewNodeTest, RebuildsKeepThePage) {
  const Json node = webview("web", {{"html", "<p>one</p>"}});
  WebViewControl* control = render(node);
  ASSERT_NE(loaded(control), nullptr);
  QSignalSpy started(viewOf(control)->page(), &QWebEnginePage::loadStarted);
  EXPECT_EQ(render(node), control);
  QTest::qWait(100);
  EXPECT_EQ(started.count(), 0);
  Json changed = node;
  changed["html"] = "<p>two</p>";
  EXPECT_EQ(render(changed), control);
  EXPECT_TRUE(started.count() > 0 || started.wait(kPageDeadlineMs));
}

// Unsaved work goes to disk before the browser engine starts, so an engine that cannot start does
// not take it along.
TEST_F(WebViewNodeTest, PendingSaveIsWrittenBeforeTheEngineStarts) {
  ASSERT_FALSE(webViewProfileAlive());
  test::TempSupportDir support;
  f.store.setPluginDataEntry("typedBeforeThePage", "kept");
  scheduleSave(f.store, std::chrono::hours(1));
  ASSERT_NE(f.store.saveState().saveTimer, nullptr);
  ASSERT_NE(render(webview("web", {{"html", "<p>one</p>"}})), nullptr);
  EXPECT_EQ(f.store.saveState().saveTimer, nullptr);
  QFile file(support.file(QStringLiteral("app_state.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("typedBeforeThePage")) << "nothing written";
}

// The page process ending abnormally leaves the node saying why, and the rest goes on; a new page
// shows again in its place.
TEST_F(WebViewNodeTest, AnEndedPageProcessIsSaidInTheNode) {
  const Json node = webview("web", {{"html", "<p>one</p>"}});
  WebViewControl* control = render(node);
  QWebEnginePage* page = loaded(control);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(control->failureText().isEmpty());
  const qint64 pid = page->renderProcessPid();
  ASSERT_GT(pid, 0);
  QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(kPageDeadlineMs));
  EXPECT_EQ(control->failureText(), QString::fromLatin1(kWebViewPageProcessEnded));
  EXPECT_FALSE(control->webView()->isVisible());

  Json changed = node;
  changed["html"] = "<p>two</p>";
  EXPECT_EQ(render(changed), control);
  EXPECT_TRUE(control->failureText().isEmpty());
  EXPECT_NE(loaded(control), nullptr);
}

// A page gets only the devices its node allows: a combined camera-and-microphone request only when
// both are allowed, nothing without an allow key.
TEST_F(WebViewNodeTest, PagesGetOnlyTheDevicesTheNodeAllows) {
  struct Case {
    const char* name;
    std::vector<const char*> allow;
    const char* constraints;
    const char* outcome;
  };
  const Case cases[] = {
      {"no allow key: camera", {}, "{video: true}", "NotAllowedError"},
      {"no allow key: microphone", {}, "{audio: true}", "NotAllowedError"},
      {"camera: camera", {"allowCamera"}, "{video: true}", "granted"},
      {"camera: microphone", {"allowCamera"}, "{audio: true}", "NotAllowedError"},
      {"camera: both", {"allowCamera"}, "{video: true, audio: true}", "NotAllowedError"},
      {"microphone: microphone", {"allowMicrophone"}, "{audio: true}", "granted"},
      {"media: both", {"allowMedia"}, "{video: true, audio: true}", "granted"},
  };
  for (const Case& c : cases) {
    Json node = webview("web", {{"html", "<p>devices</p>"}});
    for (const char* key : c.allow) node[key] = true;
    QWebEnginePage* page = loaded(render(node));
    ASSERT_NE(page, nullptr) << c.name;
    evaluate(page, QStringLiteral("window.media = null, navigator.mediaDevices.getUserMedia(%1).then("
                                  "function (s) { s.getTracks().forEach(function (t) { t.stop(); });"
                                  " window.media = 'granted'; }, function (e) { window.media = e.name; })")
                       .arg(c.constraints));
    EXPECT_EQ(waitForValue(page, "window.media"), QStringLiteral("\"%1\"").arg(c.outcome)) << c.name;
    render({{"type", "text"}, {"id", "other"}});  // a fresh view (and page) for the next case
  }
}

// Every web view shows its page through one off-the-record profile with a small in-memory cache;
// it goes when the last view closes (so the browser's memory goes with it) and a later view gets a
// new one that works as well.
TEST_F(WebViewNodeTest, ViewsShareOneProfileThatGoesWithTheLast) {
  f.render({{"type", "column"},
            {"id", "root"},
            {"children", Json::array({webview("a", {{"html", "<p>a</p>"}}), webview("b", {{"html", "<p>b</p>"}})})}});
  auto* a = qobject_cast<WebViewControl*>(f.control("a"));
  auto* b = qobject_cast<WebViewControl*>(f.control("b"));
  ASSERT_TRUE(viewOf(a) && viewOf(b));
  QWebEngineProfile* profile = viewOf(a)->page()->profile();
  EXPECT_EQ(viewOf(b)->page()->profile(), profile);
  EXPECT_NE(profile, QWebEngineProfile::defaultProfile());
  EXPECT_TRUE(profile->isOffTheRecord());
  EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
  EXPECT_EQ(profile->httpCacheMaximumSize(), kWebViewHttpCacheBytes);
  EXPECT_TRUE(qEnvironmentVariable(kChromiumFlagsVariable).contains("--renderer-process-limit=1"));

  render(webview("a", {{"html", "<p>a</p>"}}));
  EXPECT_TRUE(webViewProfileAlive());
  render({{"type", "text"}, {"id", "other"}});
  EXPECT_TRUE(QTest::qWaitFor([] { return !webViewProfileAlive(); }, kPageDeadlineMs));

  const Json node = webview("web", {{"html", callingPage("{command: 'c.run'}").toStdString()}});
  QWebEnginePage* page = loaded(render(node));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(waitForValue(page, "window.reply"), R"({"ok":true})");
}

// The page is clipped to the outline's rounded corners: nothing of it shows in a corner, all of it
// along the edges, also after the node changes the view's height.
TEST_F(WebViewNodeTest, PageIsClippedToTheRoundedCorners) {
  for (int height : {240, 420}) {
    WebViewControl* control = render(webview("web", {{"html", "<p>x</p>"}, {"height", height}}));
    ASSERT_NE(viewOf(control), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    // The page shows in a window of its own, which covers the box inside its border.
    QWidget* pageWindow = control->webView()->window();
    ASSERT_NE(pageWindow, f.window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageWindow->size() == control->size() - QSize(2, 2); }, kPageDeadlineMs))
        << height;
    const QRegion shown = pageWindow->mask();
    const QRect all = pageWindow->rect();
    EXPECT_EQ(shown.boundingRect(), all) << height;
    for (const QPoint corner : {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight()})
      EXPECT_FALSE(shown.contains(corner)) << height;
    for (const QPoint edge : {QPoint(all.center().x(), 0), QPoint(0, all.center().y()),
                              QPoint(all.right(), all.center().y()), QPoint(all.center().x(), all.bottom())})
      EXPECT_TRUE(shown.contains(edge)) << height;
  }
}

TEST(WebEngineSetupTest, ChromiumSwitchesFollowTheUsers) {
  struct Case {
    const char* name;
    QString user;
    bool sandboxDisabled;
    QString expected;
    bool asRoot = false;
  };
  const QString ours = "--renderer-process-limit=1 --js-flags=--optimize-for-size,--max-semi-space-size=1";
  const Case cases[] = {
      {"none set, sandboxed: one zygote", "", false, "--no-unsandboxed-zygote " + ours},
      {"no sandbox: no zygote", "--no-sandbox", false, "--no-sandbox --no-zygote " + ours},
      {"no sandbox, other spellings", "-no-sandbox --no-sandbox=1", false,
       "-no-sandbox --no-sandbox=1 --no-zygote " + ours},
      {"sandbox off by variable", "", true, "--no-zygote " + ours},
      {"user's own settings win", "--renderer-process-limit=4  --js-flags=--expose-gc --no-zygote --no-sandbox", false,
       "--renderer-process-limit=4 --js-flags=--expose-gc --no-zygote --no-sandbox"},
      {"others kept in front", "--use-fake-device-for-media-stream", false,
       "--use-fake-device-for-media-stream --no-unsandboxed-zygote " + ours},
      // The browser refuses to start as root with its sandbox and takes the program down with it.
      {"as root: the sandbox goes", "", false, "--no-sandbox --no-zygote " + ours, true},
      {"as root with the user's own --no-sandbox: not twice", "--no-sandbox", false,
       "--no-sandbox --no-zygote " + ours, true},
      {"as root, others kept in front", "--use-fake-device-for-media-stream", false,
       "--use-fake-device-for-media-stream --no-sandbox --no-zygote " + ours, true},
  };
  for (const Case& c : cases) EXPECT_EQ(webEngineFlags(c.user, c.sandboxDisabled, c.asRoot), c.expected) << c.name;
}

}  // namespace
}  // namespace korvane
