// The yardstick for the program's start-up: a bare Qt Widgets window of the program's size, with
// nothing in it, that logs its frames as the program does (runner/frame_log.h).
#include "runner/frame_log.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korvane::installFrameLogWhenAsked(app);
  QMainWindow window;
  window.resize(1380, 900);
  window.show();
  return app.exec();
}
