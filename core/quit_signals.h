#pragma once
// A logout or Ctrl-C (SIGTERM, SIGINT) quits the application through its event loop, so that quit
// handlers such as the pending-save flush still run.

namespace korvane {

// Installs the handlers once; later calls do nothing. Needs a QCoreApplication.
void quitOnTerminationSignals();

}  // namespace korvane
