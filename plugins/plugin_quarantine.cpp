/*
 * Tells time-outs of plugin code from other failures and counts them per plugin id until one is
 * set aside. A failure is recognised by its text, a PluginCodeTimedOut by its type, and nothing
 * here takes an id out of quarantine again.
 */
#include "plugins/plugin_quarantine.h"

#include "core/debug_log.h"
#include "plugins/js_worker.h"

namespace korvane {

QString pluginQuarantinedNotice(const std::string& pluginName) {
  return QString::fromLatin1(kPluginQuarantinedNotice).arg(QString::fromStdString(pluginName));
}

bool isTimeLimitFailure(const std::string& failureText) {
  return failureText.find(kWorkerExceededPrefix) != std::string::npos;
}

std::optional<std::string> timedOutPluginOfCurrent() {
  try {
    // A bare throw needs an exception being handled; outside a handler it ends the process through
    // std::terminate.
    throw;
  } catch (const PluginCodeTimedOut& timedOut) {
    return timedOut.pluginId();
  } catch (...) {
    return std::nullopt;
  }
}

void PluginQuarantine::noteOutcome(const std::string& pluginId, const std::string& pluginName,
                                   const std::string& failureText) {
  if (quarantined_.count(pluginId)) return;
  if (!isTimeLimitFailure(failureText)) {
    // A restart caused by another plugin's time-out says nothing about this one.
    if (failureText.find(kWorkerRestarted) == std::string::npos) timeoutsInARow_.erase(pluginId);
    return;
  }
  if (++timeoutsInARow_[pluginId] < kQuarantineTimeouts) return;
  timeoutsInARow_.erase(pluginId);
  // Recorded before the signal goes out, so a slot asking isQuarantined already gets true.
  quarantined_.insert(pluginId);
  const QString notice = pluginQuarantinedNotice(pluginName);
  logLine(notice);
  emit pluginQuarantined(QString::fromStdString(pluginId), notice);
}

}  // namespace korvane
