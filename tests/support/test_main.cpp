// Test entry: a QApplication on the offscreen platform, the studio's wiring, then GoogleTest.
#include "plugins/js_engine.h"
#include "renderer/target_registry.h"
#include "renderer/web_engine_setup.h"
#include "shell/subsystem_wiring.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The target registry is process-wide and remembers where targets were drawn; every test starts
// from an empty one, so that no test sees the rectangles of another test's widgets.
class FreshTargetRegistry : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    auto& registry = korvane::TargetRegistry::instance();
    registry.clear();
    registry.targetRects.clear();
    registry.targetContexts.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Web views of the tests run their pages without Chromium's sandbox, which cannot start as root or
  // in containers. (CTest's ENVIRONMENT property cannot carry a second variable through test discovery.)
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  QStandardPaths::setTestModeEnabled(true);
  korvane::deferWebEngineGraphics();  // as the program does, for web views
  korvane::configureScriptEngine();   // as the program does, so plugin scripts run on the same engine
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setOrganizationName("Korvane");
  // The node builders, studio hooks and node events the program's entry wires at start-up.
  korvane::registerStudioSubsystems();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshTargetRegistry);
  return RUN_ALL_TESTS();
}
