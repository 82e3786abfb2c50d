// End to end from the program's own start: what the user types, pastes or leaves in a field reaches
// the store whole, an accordion the user toggled still follows a plugin's override of `expanded`, and
// a web view that appears while the user types takes no key and no data with it. The browser's
// libraries are not in the process until its first web view.
#include "plugins/plugin_host.h"
#include "renderer/accordion_node.h"
#include "renderer/line_edits.h"
#include "renderer/studio_view.h"
#include "renderer/target_registry.h"
#include "renderer/web_engine_module.h"
#include "renderer/web_engine_setup.h"
#include "renderer/web_view_node.h"
#include "runner/main_window.h"
#include "shell/app_root.h"
#include "shell/launch_screen.h"
#include "support/temp_support_dir.h"
#include "workspace/workspace_store.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace korvane {
namespace {

// Whether this process has loaded the system's GL stack: a vendor's GLX or EGL library, a driver (the
// dispatch libraries that only forward to them are linked from the start).
bool glStackLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = maps.readAll();
  return text.contains("/libGLX_") || text.contains("/libEGL_") || text.contains("/dri/") || text.contains("/libLLVM");
}

// Whether a test of this process has shown a web view (the browser's libraries may be mapped from then
// on, even when the view went before its page came).
bool webViewShownInThisProcess = false;

// Whether this process has mapped a library of the embedded browser.
bool browserLibrariesMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("/libQt6WebEngine");
}

// A plugin that adds a closed accordion, two buttons whose commands override its `expanded`, and a
// web view while the plugin data entry "e2eWebView" is true.
constexpr char kPluginSource[] = R"JS(module.exports = {
  transformApp: function (app, api) {
    api.ui.append(app, "mainPanel", { type: "accordion", id: "e2eAccordion", title: "E2E", expanded: false,
      children: [{ type: "text", id: "e2eAccordionText", value: "inside" }] });
    api.ui.append(app, "mainPanel", { type: "button", id: "e2eClose", text: "Close it", command: "e2e.close" });
    api.ui.append(app, "mainPanel", { type: "button", id: "e2eOpen", text: "Open it", command: "e2e.open" });
    if (app.pluginData && app.pluginData.e2eWebView === true)
      api.ui.append(app, "mainPanel", { type: "webview", id: "e2eWeb", html: "<p>page</p><input id='field'>", height: 120 });
    return app;
  },
  commands: {
    "e2e.close": function () { return { __action: "ui.setProps", targetId: "e2eAccordion", props: { expanded: false } }; },
    "e2e.open": function () { return { __action: "ui.setProps", targetId: "e2eAccordion", props: { expanded: true } }; }
  }
};)JS";

class StartedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    TargetRegistry::instance().clear();
    const Json stored = Json::array({Json{{"manifest", Json{{"id", "e2e.typing"}, {"name", "E2E typing"}}},
                                          {"mainJs", kPluginSource},
                                          {"enabled", true}}});
    QFile file(dir.file(QStringLiteral("plugins.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(dumpCompact(stored)));
    file.close();
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->launchScreen()->state() != LaunchScreen::State::Waiting; }, 20000));
    ASSERT_EQ(window->launchScreen()->state(), LaunchScreen::State::Done)
        << window->launchScreen()->errorText().toStdString();
    root = qobject_cast<AppRoot*>(window->launchScreen()->root());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && control("e2eAccordion") && control("urlInput"); }, 20000));
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override {
    window.reset();
    TargetRegistry::instance().clear();
  }

  StudioView* view() const { return root ? root->defaultStudioView() : nullptr; }
  QWidget* control(const std::string& id) const { return view() ? view()->controlForTarget(id) : nullptr; }
  WorkspaceStore& store() const { return *root->store(); }
  QLineEdit* urlField() const { return qobject_cast<QLineEdit*>(control("urlInput")); }
  void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // A key typed as the platform delivers it: to whichever widget has the focus.
  void typeKey(char c) {
    QTest::keyClick(window->windowHandle(), Qt::Key(QChar(c).toUpper().unicode()), Qt::NoModifier);
  }

  test::TempSupportDir dir;
  std::unique_ptr<MainWindow> window;
  AppRoot* root = nullptr;
};

TEST_F(StartedProgram, EveryLineEditKeepsValuesPastQtsDefaultLimit) {
  const QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
  ASSERT_FALSE(edits.isEmpty());
  for (QLineEdit* edit : edits)
    EXPECT_EQ(edit->maxLength(), kLineEditMaxLength) << edit->objectName().toStdString();

  // A stored URL longer than 32,767 characters loses exactly the one character a Backspace takes.
  ASSERT_TRUE(store().activeRequest);
  const std::string longUrl = "https://example.test/?q=" + std::string(40'030 - 24, 'u');
  store().activeRequest->url = longUrl;
  store().notify();
  ASSERT_TRUE(QTest::qWaitFor([&] { return urlField() && urlField()->text().size() == 40'030; }, 10000));
  QLineEdit* url = urlField();
  url->setFocus();
  url->end(false);
  QTest::keyClick(url, Qt::Key_Backspace);
  settle();
  EXPECT_EQ(store().activeRequest->url.size(), 40'029u);
  EXPECT_EQ(store().activeRequest->url, longUrl.substr(0, longUrl.size() - 1));

  // Pasting a megabyte into the URL keeps all of it.
  const QString megabyte = QStringLiteral("https://example.test/") + QString(1024 * 1024, QLatin1Char('m'));
  QApplication::clipboard()->setText(megabyte);
  url = urlField();
  url->setFocus();
  url->selectAll();
  QTest::keySequence(url, QKeySequence::Paste);
  settle();
  EXPECT_EQ(store().activeRequest->url.size(), static_cast<size_t>(megabyte.size()));
}

TEST_F(StartedProgram, AnOverrideOfExpandedWinsOverTheUsersToggle) {
  auto accordion = [&] { return qobject_cast<AccordionControl*>(control("e2eAccordion")); };
  ASSERT_NE(accordion(), nullptr);
  ASSERT_FALSE(accordion()->headerOpen());
  auto press = [&](const char* id) {
    auto* button = control(id) ? control(id)->findChild<QPushButton*>() : nullptr;
    if (!button) button = qobject_cast<QPushButton*>(control(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
  };

  // The user opens it; the plugin's {expanded: false} closes it.
  QTest::mouseClick(accordion()->header(), Qt::LeftButton, {}, accordion()->header()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return accordion() && accordion()->headerOpen(); }, 5000));
  ASSERT_NO_FATAL_FAILURE(press("e2eClose"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return accordion() && !accordion()->headerOpen(); }, 10000));

  // Opened by the plugin, closed by the user: {expanded: true} opens it again.
  ASSERT_NO_FATAL_FAILURE(press("e2eOpen"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return accordion() && accordion()->headerOpen(); }, 10000));
  QTest::mouseClick(accordion()->header(), Qt::LeftButton, {}, accordion()->header()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return accordion() && !accordion()->headerOpen(); }, 5000));
  ASSERT_NO_FATAL_FAILURE(press("e2eOpen"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return accordion() && accordion()->headerOpen(); }, 10000));
}

TEST_F(StartedProgram, TypingGoesOnWhileTheFirstWebViewAppears) {
  QLineEdit* url = urlField();
  url->setFocus();
  url->selectAll();
  QTest::keyClick(url, Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return urlField() && urlField()->hasFocus(); }, 5000));
  // The window the keys go to stays the same one: made anew, it would drop the focus and the keys
  // typed while it is away.
  QWindow* const handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  // Until the first web view of the run, the program has not loaded the GL stack.
  if (!webEngineGraphicsReady()) EXPECT_FALSE(glStackLoaded());
  // Nor the browser's libraries, which come with its module.
  if (!webViewShownInThisProcess) EXPECT_FALSE(browserLibrariesMapped());

  std::string typed;
  for (int i = 0; i < 60; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    typeKey(c);
    typed += c;
    if (i == 20) {
      // A plugin's page appears in the middle of the typing.
      webViewShownInThisProcess = true;
      store().setPluginDataEntry("e2eWebView", true);
      root->host()->scheduleAppRebuild();
    }
    QApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<WebViewControl*>(control("e2eWeb")) != nullptr; }, 20000));
  for (int i = 0; i < 60; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    typeKey(c);
    typed += c;
    QApplication::processEvents();
  }
  settle();
  EXPECT_EQ(window->windowHandle(), handle);
  ASSERT_NE(urlField(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), urlField());
  EXPECT_EQ(urlField()->text().toStdString(), typed);
  EXPECT_EQ(store().activeRequest->url, typed);
  // The page's engine started: the node shows no failure.
  EXPECT_TRUE(qobject_cast<WebViewControl*>(control("e2eWeb"))->failureText().isEmpty());
  EXPECT_TRUE(browserLibrariesMapped());
}

// A click into a page gives it the keys typed next; a click back into a field of the program takes
// them back there.
TEST_F(StartedProgram, TypingIntoAPageReachesThePage) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
  // The browser's libraries come with the first web view of the process, not with the program.
  if (!webViewShownInThisProcess) EXPECT_FALSE(browserLibrariesMapped());
  webViewShownInThisProcess = true;
  store().setPluginDataEntry("e2eWebView", true);
  root->host()->scheduleAppRebuild();
  WebViewControl* page = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        page = qobject_cast<WebViewControl*>(control("e2eWeb"));
        return page && page->page();
      },
      20000));
  QSignalSpy loaded(page->page(), &WebPage::loadFinished);
  ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000));
  auto run = [&](const char* script) {
    QString value;
    bool done = false;
    page->page()->runJavaScript(QString::fromLatin1(script), [&](const QVariant& v) {
      value = v.toString();
      done = true;
    });
    QTest::qWaitFor([&] { return done; }, 10000);
    return value.toStdString();
  };
  auto fieldValue = [&] { return run("document.getElementById('field').value"); };
  // The page shows, drawn by the browser the module brought.
  EXPECT_TRUE(browserLibrariesMapped());
  EXPECT_EQ(run("document.querySelector('p').textContent"), "page");
  // The user clicks into the page's field.
  QWindow* pageWindow = page->webView()->window()->windowHandle();
  ASSERT_NE(pageWindow, nullptr);
  ASSERT_NE(pageWindow, window->windowHandle());
  const std::string where =
      run("(function (r) { return Math.round(r.left + 4) + ',' + Math.round(r.top + r.height / 2); })"
          "(document.getElementById('field').getBoundingClientRect())");
  const QStringList xy = QString::fromStdString(where).split(QLatin1Char(','));
  ASSERT_EQ(xy.size(), 2) << where;
  QTest::mouseClick(pageWindow, Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
  settle();
  for (char c : std::string("page")) typeKey(c);
  settle();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fieldValue() == "page"; }, 10000)) << fieldValue();
  EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle());

  QLineEdit* url = urlField();
  QTest::mouseClick(url, Qt::LeftButton, {}, url->rect().center());
  url->selectAll();
  for (char c : std::string("back")) typeKey(c);
  settle();
  EXPECT_EQ(urlField()->text().toStdString(), "back");
  EXPECT_EQ(fieldValue(), "page");
}

// Run with the browser module's variable naming a missing file (by the test below): the web view says
// why it shows no page, and the program goes on without the browser.
TEST_F(StartedProgram, AWebViewWithoutTheBrowserModuleSaysWhy) {
  if (qEnvironmentVariableIsEmpty(kWebEngineModuleVariable)) GTEST_SKIP() << "runs from WithoutTheBrowserModule";
  webViewShownInThisProcess = true;
  store().setPluginDataEntry("e2eWebView", true);
  root->host()->scheduleAppRebuild();
  auto page = [&] { return qobject_cast<WebViewControl*>(control("e2eWeb")); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return page() && !page()->failureText().isEmpty(); }, 20000));
  EXPECT_EQ(page()->failureText(), QString::fromLatin1(kWebEngineMissing));
  EXPECT_EQ(page()->page(), nullptr);
  EXPECT_FALSE(browserLibrariesMapped());
  // The rest of the program goes on: typing still reaches the store.
  QLineEdit* url = urlField();
  url->setFocus();
  url->selectAll();
  QTest::keyClick(url, Qt::Key_Delete);
  for (char c : std::string("still")) typeKey(c);
  settle();
  EXPECT_EQ(store().activeRequest->url, "still");
}

TEST(WithoutTheBrowserModule, AWebViewSaysWhyAndTheProgramGoesOn) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kWebEngineModuleVariable), QDir::temp().filePath(QStringLiteral("korvane-no-such-module.so")));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StartedProgram.AWebViewWithoutTheBrowserModuleSaysWhy")});
  const bool finished = program.waitForFinished(90000);
  if (!finished) program.kill();
  program.waitForFinished(3000);
  const QByteArray output = program.readAll();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

// The same typing on a desktop display (a private X server): there a window first made for plain
// drawing is destroyed and made anew when a view that draws through OpenGL joins it, and a window
// held in another takes no keyboard focus on a click, which the offscreen platform does not show.
TEST(StartedProgramOnADesktopDisplay, TypingGoesOnWhileTheFirstWebViewAppears) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP() << "runs from the offscreen suite";
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
  QProcess server;
  // With -displayfd the server picks a free display and writes its number.
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  QByteArray display;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        server.waitForReadyRead(50);
        display += server.readAllStandardOutput();
        return display.contains('\n') || server.state() == QProcess::NotRunning;
      },
      10000));
  ASSERT_TRUE(display.trimmed().toInt() > 0 || display.trimmed() == "0") << display.toStdString();

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StartedProgram.Typing*")});
  const bool finished = program.waitForFinished(90000);
  if (!finished) program.kill();
  program.waitForFinished(3000);
  server.terminate();
  if (!server.waitForFinished(3000)) server.kill();
  const QByteArray output = program.readAll();
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

}  // namespace
}  // namespace korvane
