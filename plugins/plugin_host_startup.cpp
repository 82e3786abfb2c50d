/*
 * Runs the host's runtime start behind a guarded pointer, since the host may be destroyed during
 * the wait; null comes back then.
 */
#include "plugins/plugin_host_startup.h"

#include "plugins/plugin_host.h"

#include <QPointer>

namespace korvane {

QCoro::Task<QObject*> startPluginHost(PluginHost* host) {
  QPointer<PluginHost> guard(host);
  if (!guard) co_return nullptr;
  try {
    co_await guard->initPluginRuntime();
  } catch (...) {
    if (guard) {
      guard->disposePluginHost();
      guard->deleteLater();
    }
    throw;
  }
  co_return guard.data();
}

}  // namespace korvane
