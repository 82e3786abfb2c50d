#pragma once
// Where the application code begins: the host calls this with its main window once the
// QApplication exists, and the launch screen takes over the window's content.

class QMainWindow;

namespace korvane {

class LaunchScreen;

// Mounts the launch screen (with the default start-up steps and the registered application root)
// as the window's central widget, and returns it.
LaunchScreen* mountLaunchScreen(QMainWindow& window);

}  // namespace korvane
