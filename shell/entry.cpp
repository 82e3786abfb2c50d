/*
 * Mounts the launch screen in the main window; constructing the screen already begins start-up, so
 * the wiring has to be complete by then.
 */
#include "shell/entry.h"

#include "shell/launch_screen.h"
#include "shell/subsystem_wiring.h"

#include <QMainWindow>

namespace korvane {

LaunchScreen* mountLaunchScreen(QMainWindow& window) {
  window.setWindowTitle(QString::fromLatin1(kLaunchTitle));
  LaunchWiring wiring = wireSubsystems();
  auto* screen = new LaunchScreen(std::move(wiring.steps), std::move(wiring.rootBuilder), &window);
  window.setCentralWidget(screen);
  return screen;
}

}  // namespace korvane
