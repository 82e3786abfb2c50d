#pragma once
// The built-in request composer run through the real plugin host and drawn by a main studio view in a
// 1380 x 900 window, with the test environment on, a private support directory, a clear target
// registry and a local HTTP server for the requests it sends.

#include "workspace/workspace_store.h"
#include "support/local_http_server.h"
#include "support/temp_support_dir.h"

#include <QWidget>

#include <string>

namespace korvane {
class PluginHost;
class StudioView;
}  // namespace korvane

namespace korvane::test {

class ComposerStudio {
 public:
  ComposerStudio();
  ~ComposerStudio();
  ComposerStudio(const ComposerStudio&) = delete;
  ComposerStudio& operator=(const ComposerStudio&) = delete;

  // Loads the state, starts the host, waits for a definition holding the URL input and draws it;
  // call under ASSERT_NO_FATAL_FAILURE.
  void start();

  // Waits up to `deadlineMs` for the push button of a target (the control itself or a button in it)
  // and clicks it; call under ASSERT_NO_FATAL_FAILURE.
  void press(const std::string& target, int deadlineMs);

 private:
  // Set up before every member below and undone in the destructor body, after the view and host go.
  struct Environment {
    Environment();
  } environment_;

 public:
  TempSupportDir support;
  LocalHttpServer server;
  WorkspaceStore store;
  QWidget window;
  PluginHost* host = nullptr;
  StudioView* view = nullptr;
};

}  // namespace korvane::test
