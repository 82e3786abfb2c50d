#pragma once
// The program as its entry starts it: a 1380 x 900 main window whose launch screen runs the wired
// start-up (state load, plugin host with the built-in plugins) over a private support directory and
// then shows the application root with its workspace shell and main studio view.

#include "support/temp_support_dir.h"

#include <QByteArray>
#include <QMainWindow>

#include <memory>

namespace korvane {
class AppRoot;
class LaunchScreen;
class StudioView;
class WorkspaceShell;
}  // namespace korvane

namespace korvane::test {

class WiredProgram {
 public:
  WiredProgram();
  ~WiredProgram();
  WiredProgram(const WiredProgram&) = delete;
  WiredProgram& operator=(const WiredProgram&) = delete;

  // Runs the start-up and waits until the main view draws the request composer; call under
  // ASSERT_NO_FATAL_FAILURE.
  void start();
  // Stores one enabled plugin with this manifest id, name and source as a user's installed plugin,
  // for the program to load when it starts; call before start(), under ASSERT_NO_FATAL_FAILURE.
  void installPlugin(const char* id, const char* name, const char* mainJs);

  AppRoot* root() const;
  WorkspaceShell* shell() const;
  StudioView* view() const;
  // A named control of the main view's target (the target's own control when no name is given).
  QWidget* control(const char* targetId) const;

  TempSupportDir support;
  std::unique_ptr<QMainWindow> window;
  LaunchScreen* launch = nullptr;
};

// The bytes of the workspace state file in the current support directory (empty when there is none),
// and a write of the whole file; call the write under ASSERT_NO_FATAL_FAILURE.
QByteArray stateFileBytes();
void writeStateFile(const QByteArray& bytes);

}  // namespace korvane::test
