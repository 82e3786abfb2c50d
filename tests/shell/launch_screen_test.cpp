/*
 * Drives a LaunchScreen through start-up with counting fakes and with the program's wired steps.
 * The expected order is store load, host start, then the root builder, which gets both results; a
 * failure at either step ends in the Failed state with no root built. A QObject serves as the
 * gate: a held load waits for its objectNameChanged signal, so the test decides when loading ends.
 * The closing tests destroy the screen while that gate is shut, then open it and watch through a
 * QPointer that the store goes.
 */
#include "shell/launch_screen.h"
#include "shell/app_root.h"
#include "shell/subsystem_wiring.h"

#include "core/error.h"
#include "workspace/workspace_store.h"
#include "support/temp_support_dir.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Steps that count their calls and finish when told to.
struct FakeSteps : QObject {
  int loads = 0;
  int hostStarts = 0;
  bool failLoad = false;
  bool failHost = false;
  WorkspaceStore* loadedStore = nullptr;
  // Made without a parent, so a test whose root does not take it over has to delete it.
  QObject* host = nullptr;

  // A null release makes the load run without waiting. The lambdas keep this, so the fake has to
  // outlive the screen, which its earlier declaration in each test ensures.
  StartupSteps steps(QObject* release) {
    StartupSteps s;
    s.loadStore = [this, release](WorkspaceStore* store) { return load(this, store, release); };
    s.startHost = [this](WorkspaceStore* store) { return start(this, store); };
    return s;
  }
  // Static, with the object passed in: parameters are kept in the coroutine frame, while the
  // captures of a coroutine lambda die with the lambda.
  static QCoro::Task<> load(FakeSteps* self, WorkspaceStore* store, QObject* release) {
    ++self->loads;
    self->loadedStore = store;
    if (release) co_await qCoro(release, &QObject::objectNameChanged);
    if (self->failLoad) throw AppException("The support directory could not be created.");
  }
  static QCoro::Task<QObject*> start(FakeSteps* self, WorkspaceStore*) {
    ++self->hostStarts;
    if (self->failHost) throw std::runtime_error("plugin store unreadable");
    self->host = new QObject;
    co_return self->host;
  }
};

// A missing label and a hidden one both give an empty string. isVisibleTo leaves out whether the
// root itself is on screen.
QString labelText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(name);
  return label && label->isVisibleTo(root) ? label->text() : QString();
}

TEST(LaunchScreen, WaitsThenShowsTheRootOnce) {
  test::TempSupportDir dir;
  FakeSteps fake;
  QObject release;
  StartupServices seen;
  int builds = 0;
  LaunchScreen screen(fake.steps(&release), [&](const StartupServices& s, QWidget* parent) {
    ++builds;
    seen = s;
    return new QLabel("root", parent);
  });
  screen.show();
  EXPECT_EQ(screen.state(), LaunchScreen::State::Waiting);
  EXPECT_EQ(labelText(&screen, "launchStatus"), "Starting Korvane...");
  EXPECT_EQ(screen.windowTitle(), "Korvane");
  // Painting again must not start a second load: loads is still 1 afterwards.
  screen.repaint();
  screen.update();
  QTest::qWait(5);
  EXPECT_EQ(fake.loads, 1);
  EXPECT_EQ(fake.hostStarts, 0);  // the host waits for the loaded store

  release.setObjectName("go");
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen.state() == LaunchScreen::State::Done; }, 20000));
  EXPECT_EQ(fake.loads, 1);
  EXPECT_EQ(fake.hostStarts, 1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(seen.store, fake.loadedStore);
  EXPECT_EQ(seen.host, fake.host);
  EXPECT_EQ(screen.root()->property("text").toString(), "root");
  delete fake.host;
}

TEST(LaunchScreen, FailuresShowTheErrorAndNeverTheRoot) {
  struct Case {
    const char* name;
    bool failLoad;
    bool failHost;
    int hostStarts;
    const char* error;
  };
  // An AppException is shown with an "Exception: " prefix, a std::runtime_error with its bare
  // message. A failed load gives 0 host starts; a failed host start counts 1, since start() adds
  // to hostStarts before it throws.
  const Case cases[] = {
      {"store load fails", true, false, 0, "Exception: The support directory could not be created."},
      {"host start fails", false, true, 1, "plugin store unreadable"},
  };
  for (const auto& c : cases) {
    test::TempSupportDir dir;
    FakeSteps fake;
    fake.failLoad = c.failLoad;
    fake.failHost = c.failHost;
    int builds = 0;
    LaunchScreen screen(fake.steps(nullptr), [&](const StartupServices&, QWidget* parent) {
      ++builds;
      return new QWidget(parent);
    });
    screen.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.state() == LaunchScreen::State::Failed; }, 20000)) << c.name;
    EXPECT_EQ(fake.hostStarts, c.hostStarts) << c.name;
    EXPECT_EQ(builds, 0) << c.name;
    EXPECT_EQ(screen.errorText(), c.error) << c.name;
    EXPECT_EQ(labelText(&screen, "launchHeading"), "Korvane could not start.") << c.name;
    auto* details = screen.findChild<QLabel*>("launchError");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), c.error);
    EXPECT_TRUE(details->textInteractionFlags() & Qt::TextSelectableByMouse) << c.name;
    // The whole error shows, wrapped in the page's column: none of its lines is cut off.
    screen.resize(1380, 900);
    // Gives the layout time in the event loop to apply the new size before the label is measured.
    QTest::qWait(20);
    EXPECT_GE(details->height(), details->heightForWidth(details->width())) << c.name;
    EXPECT_GE(details->width(), 400) << c.name;
    EXPECT_EQ(screen.windowTitle(), "Korvane");
  }
}

TEST(LaunchScreen, DefaultStepsLoadTheStoreAndTheRootOwnsTheHost) {
  test::TempSupportDir dir;
  LaunchWiring wiring = wireSubsystems();
  StartupSteps steps = wiring.steps;
  QPointer<QObject> host;
  steps.startHost = [&host](WorkspaceStore*) -> QCoro::Task<QObject*> {
    // The inner lambda captures nothing and gets the pointer as a parameter, so its coroutine does
    // not depend on the temporary lambda after the call.
    return [](QPointer<QObject>* out) -> QCoro::Task<QObject*> {
      *out = new QObject;
      co_return out->data();
    }(&host);
  };
  auto screen = std::make_unique<LaunchScreen>(steps, wiring.rootBuilder);
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen->state() == LaunchScreen::State::Done; }, 20000));
  ASSERT_NE(screen->root(), nullptr);
  EXPECT_EQ(screen->root()->objectName(), "applicationRoot");
  ASSERT_FALSE(host.isNull());
  QPointer<WorkspaceStore> store(qobject_cast<AppRoot*>(screen->root())->store());
  ASSERT_FALSE(store.isNull());
  screen.reset();
  EXPECT_TRUE(host.isNull());  // disposed with the application root
  EXPECT_TRUE(store.isNull());  // and the store after it: no quit flush of it outlives the window
}

// A window closed while the store still loads: start-up starts no host, and the store goes as soon as
// the load ends instead of living on with a quit flush that would write over whatever state file is
// current then.
TEST(LaunchScreen, AScreenClosedDuringStartLeavesNothingRunning) {
  test::TempSupportDir dir;
  FakeSteps fake;
  QObject release;
  int builds = 0;
  auto screen = std::make_unique<LaunchScreen>(fake.steps(&release), [&](const StartupServices&, QWidget* parent) {
    ++builds;
    return new QWidget(parent);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.loads == 1; }, 20000));
  QPointer<WorkspaceStore> store(fake.loadedStore);
  // Without this check a pointer that was never set would pass the isNull wait below.
  ASSERT_FALSE(store.isNull());
  // The screen goes first and the gate opens after, so the load ends with no screen left to carry
  // on.
  screen.reset();
  release.setObjectName("go");
  EXPECT_TRUE(QTest::qWaitFor([&] { return store.isNull(); }, 20000));
  EXPECT_EQ(fake.hostStarts, 0);
  EXPECT_EQ(builds, 0);
}

// The same with the program's own start-up steps: the real load, held until the window has closed,
// runs to its end, and neither the plugin host nor the root is made for the closed window.
TEST(LaunchScreen, AScreenClosedDuringTheWiredStartLeavesNothingRunning) {
  test::TempSupportDir dir;
  LaunchWiring wiring = wireSubsystems();
  StartupSteps steps = wiring.steps;
  QObject release;
  QPointer<WorkspaceStore> store;
  bool loaded = false;
  int hostStarts = 0;
  // load copies the wired step before the assignment replaces it; calling steps.loadStore from
  // inside would call this wrapper again.
  steps.loadStore = [&, load = steps.loadStore](WorkspaceStore* s) {
    store = s;
    // load is taken by value so that it stays in the coroutine frame, whatever happens to the
    // wrapper that held it.
    return [](std::function<QCoro::Task<>(WorkspaceStore*)> load, WorkspaceStore* s, QObject* release,
              bool* done) -> QCoro::Task<> {
      co_await qCoro(release, &QObject::objectNameChanged);
      co_await load(s);
      *done = true;
    }(load, s, &release, &loaded);
  };
  steps.startHost = [&, start = steps.startHost](WorkspaceStore* s) {
    ++hostStarts;
    return start(s);
  };
  int builds = 0;
  auto screen = std::make_unique<LaunchScreen>(steps, [&](const StartupServices& services, QWidget* parent) {
    ++builds;
    return wiring.rootBuilder(services, parent);
  });
  // No wait comes before this: the constructor itself has to call loadStore.
  ASSERT_FALSE(store.isNull());
  screen.reset();
  release.setObjectName("go");
  // Both are needed: the store alone could go without the real load having run to its end.
  EXPECT_TRUE(QTest::qWaitFor([&] { return loaded && store.isNull(); }, 20000));
  EXPECT_EQ(hostStarts, 0);
  EXPECT_EQ(builds, 0);
}

}  // namespace
}  // namespace korvane
