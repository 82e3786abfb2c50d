#include "shell/entry.h"

#include "commands/node_event_handler.h"
#include "shell/launch_screen.h"

#include <QMainWindow>

namespace korvane {

LaunchScreen* mountLaunchScreen(QMainWindow& window) {
  installNodeEvents();
  window.setWindowTitle(QString::fromLatin1(kLaunchTitle));
  auto* screen = new LaunchScreen(defaultStartupSteps(), applicationRootBuilder(), &window);
  window.setCentralWidget(screen);
  return screen;
}

}  // namespace korvane
