// The Korvane host program: creates the application and its main window, which hands over to the
// application library.
#include "core/quit_signals.h"
#include "plugins/js_engine.h"
#include "renderer/web_engine_setup.h"
#include "runner/frame_log.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
  // The embedded browser's switches, before anything can start it.
  korvane::configureWebEngine();
  // The browser's graphics start with the first web view, not with the program.
  korvane::deferWebEngineGraphics();
  // The script engine's options, read when the plugin thread makes its first context.
  korvane::configureScriptEngine();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setOrganizationName("Korvane");
  QApplication::setQuitOnLastWindowClosed(true);
  korvane::quitOnTerminationSignals();
  korvane::installFrameLogWhenAsked(app);
  korvane::MainWindow window;
  window.show();
  // After the launch work of this turn: bring the window to the front.
  QTimer::singleShot(0, &window, [&window] { window.bringToFront(); });
  return app.exec();
}
