#pragma once
// Where the application code begins: the host calls this with its main window once the
// QApplication exists, and the launch screen takes over the window's content.

class QMainWindow;

namespace korvane {

class LaunchScreen;

// Wires the subsystems, mounts the launch screen (with the wired start-up steps and application
// root) as the window's central widget, and returns it.
LaunchScreen* mountLaunchScreen(QMainWindow& window);

}  // namespace korvane
