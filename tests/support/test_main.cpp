// Test entry: a QApplication on the offscreen platform, the studio's wiring, then GoogleTest.
#include "shell/subsystem_wiring.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setOrganizationName("Korvane");
  // The node builders and studio hooks the program's entry wires at start-up.
  korvane::registerStudioSubsystems();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
