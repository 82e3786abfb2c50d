/*
 * Brings a workspace, a plugin host and a studio view up in that order, then drives the view by
 * clicking its buttons. The host's layout reaches the view through a signal connection made once
 * the first usable definition exists. Waits poll on the Qt event loop, so a QApplication must
 * exist.
 */
#include "support/composer_studio.h"

#include "workspace/workspace_load.h"
#include "plugins/js_worker.h"
#include "plugins/plugin_host.h"
#include "shell/subsystem_wiring.h"
#include "renderer/studio_view.h"
#include "support/wait_task.h"
#include "renderer/target_registry.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {

namespace {

bool definesUrlInput(const Json& definition) { return dumpCompact(definition).find("\"urlInput\"") != std::string::npos; }

}  // namespace

ComposerStudio::Environment::Environment() {
  setTestEnvironment(true);
  TargetRegistry::instance().clear();
}

ComposerStudio::ComposerStudio() = default;

ComposerStudio::~ComposerStudio() {
  // The view holds pointers to the host and the store, so it goes first. Deleting it also takes it
  // out of its parent window, which would otherwise delete it again.
  delete view;
  delete host;
  setTestEnvironment(false);
  TargetRegistry::instance().clear();
}

void ComposerStudio::start() {
  waitForTask(loadWorkspaceState(store));
  host = qobject_cast<PluginHost*>(waitForTask(startWiredPluginHost(&store)));
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return definesUrlInput(host->appDefinition()); }, 15000));

  window.resize(1380, 900);
  view = new StudioView(&store, host, StudioViewRole::main, &window);
  view->setGeometry(0, 0, 1380, 900);
  StudioView* drawn = view;
  PluginHost* source = host;
  auto setLayout = [drawn, source] { drawn->setRoot(mapOf(source->appDefinition(), "layout")); };
  // With the view as context object, the connection ends when the view is deleted.
  QObject::connect(host, &PluginHost::appDefinitionChanged, view, setLayout);
  // The current definition arrived before the connection was made, so its layout is set by hand.
  setLayout();
  window.show();
  view->rebuildNow();
  QApplication::processEvents();
}

void ComposerStudio::press(const std::string& target, int deadlineMs) {
  QPushButton* button = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QWidget* control = view ? view->controlForTarget(target) : nullptr;
        button = control ? (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)
                                                                : control->findChild<QPushButton*>())
                         : nullptr;
        return button != nullptr;
      },
      deadlineMs))
      << target;
  button->click();
}

}  // namespace korvane::test
