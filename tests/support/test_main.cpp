// Test entry: a QApplication on the offscreen platform, then GoogleTest.
#include "commands/node_event_handler.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setOrganizationName("Korvane");
  // What start-up wires for the application: the controls of every view report to the command layer.
  korvane::installNodeEvents();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
