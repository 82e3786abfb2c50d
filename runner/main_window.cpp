#include "runner/main_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace korvane {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Korvane");
  setMinimumSize(1100, 720);
  resize(1380, 900);
  if (auto* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  setCentralWidget(new QLabel("Starting Korvane...", this));
}

}  // namespace korvane
