/*
 * Shows a window filled by an application root, and helps with pictures taken of it. The store is
 * declared before the window, so the root goes while its store still exists.
 */
#include "support/app_root_window.h"

#include <QDir>

namespace korvane::test {

AppRootWindow::AppRootWindow(int width, int height) {
  window.resize(width, height);
  root = new AppRoot(&store, nullptr, &window);
  root->setGeometry(0, 0, width, height);
  window.show();
}

QString testOutputFile(const QString& name) {
  const QString dir = QString::fromUtf8(KORVANE_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  return dir + "/" + name;
}

QColor centreColour(const QImage& picture) { return picture.pixelColor(picture.width() / 2, picture.height() / 2); }

}  // namespace korvane::test
