/*
 * Loads the probe script from the fixtures into a plugin record, gives it to the host, and fills
 * the command registry before the view over both is made.
 */
#include "support/probe_studio.h"

#include "renderer/studio_view.h"

#include <QFile>

namespace korvane::test {

void ProbeStudioTest::makeStudio(std::initializer_list<const char*> probeCommands) {
  auto plugin = std::make_shared<InstalledPlugin>();
  plugin->manifest.id = "command-probe";
  QFile file(QStringLiteral(KORVANE_FIXTURES_DIR "/commands/command_probe_plugin.js"));
  // A failed open returns here with view still null, so the caller must stop too.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  plugin->mainJs = file.readAll().toStdString();
  host.installedPlugins().push_back(plugin);
  CommandRegistry registry;
  for (const char* id : probeCommands) registry[id] = PluginCommandEntry{id, "command-probe"};
  host.setCommandRegistry(registry);
  view = new StudioView(&store, &host, StudioViewRole::main, &window);
}

bool ProbeStudioTest::idle() {
  // An empty waiting list is not enough while the queue is still draining.
  return !view->state().queueDraining && view->state().extension<CommandQueueEntries>().waiting.empty();
}

}  // namespace korvane::test
