#pragma once
// A main studio view over a real plugin host in a private support directory, with the command probe
// plugin (tests/fixtures/commands/command_probe_plugin.js) installed: the base of the tests that press
// commands through a view's queue.

#include "workspace/workspace_store.h"
#include "commands/command_queue.h"
#include "plugins/plugin_host.h"
#include "support/temp_support_dir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace korvane {
class StudioView;
}  // namespace korvane

namespace korvane::test {

class ProbeStudioTest : public ::testing::Test {
 protected:
  // Installs the probe plugin with the given commands registered, then makes the view; call under
  // ASSERT_NO_FATAL_FAILURE.
  void makeStudio(std::initializer_list<const char*> probeCommands);

  // True once the view's queue has nothing waiting and is not draining.
  bool idle();

  static PayloadBuilder payloadOf(Json payload) {
    return [payload] { return Json{{"payload", payload}}; };
  }

  TempSupportDir support;
  WorkspaceStore store;
  PluginHost host{store};
  QWidget window;
  StudioView* view = nullptr;
};

}  // namespace korvane::test
