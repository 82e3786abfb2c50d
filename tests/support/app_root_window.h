#pragma once
// A shown window filled by an application root over its own store, as the drawing tests use it, and
// small helpers for the pictures they take of it.

#include "shell/app_root.h"
#include "workspace/workspace_store.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace korvane::test {

struct AppRootWindow {
  AppRootWindow(int width, int height);

  WorkspaceStore store;
  QWidget window;
  AppRoot* root = nullptr;  // owned by the window
};

// The path of `name` in the test output folder, which is made when missing.
QString testOutputFile(const QString& name);

// The colour of the pixel in the middle of the picture.
QColor centreColour(const QImage& picture);

}  // namespace korvane::test
