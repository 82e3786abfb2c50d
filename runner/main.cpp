// The Korvane host program: creates the application and its main window, then hands over to the
// application library.
#include "runner/main_window.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setOrganizationName("Korvane");
  QApplication::setQuitOnLastWindowClosed(true);
  korvane::MainWindow window;
  window.show();
  return app.exec();
}
