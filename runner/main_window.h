#pragma once
// The host's main window: fixed start geometry, no restored frame, the application's root view inside.

#include <QMainWindow>

namespace korvane {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace korvane
