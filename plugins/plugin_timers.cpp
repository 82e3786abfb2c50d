/*
 * Runs plugin commands on repeating timers. For every enabled plugin that is not set aside, a
 * script run through the host yields the declared timers, and the usable ones get a QTimer. The
 * two sets exclude each other: registering removes a synced timer with the same key, while
 * synchronising leaves registered keys alone. A tick finds its entry by key, runs the command
 * through the host and reports the outcome to the quarantine, whose signal stops a plugin's
 * timers. Scripts and commands are awaited, so the coroutines check that this object still exists
 * before they touch its members again.
 */
#include "plugins/plugin_timers.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/tasks.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/plugin_quarantine.h"
#include "plugins/plugin_script.h"
#include "plugins/app_definition.h"

#include <QString>

#include <climits>
#include <cmath>
#include <set>

namespace korvane {

namespace {

// Appended to the plugin source, so the script's completion value is the JSON text of the
// declarations, "[]" for a plugin that declares none.
constexpr const char* kTimerDeclarationsTail = "JSON.stringify(module.exports.timers || []);\n";
constexpr const char* kTimerCommandNotText = "Timer command must be a text.";

QString q(const std::string& text) { return QString::fromStdString(text); }

// A JSON null counts as absent: `id: null` is handled like a missing id.
bool isPresent(const Json& map, std::string_view key) {
  const Json* v = find(map, key);
  return v && !v->is_null();
}

}  // namespace

PluginTimers::PluginTimers(RebuildHost& host, AppDefinitionRebuild& rebuild, QObject* parent)
    : QObject(parent), host_(host), rebuild_(rebuild) {
  // A plugin set aside stops ticking at once.
  connect(&rebuild.quarantine(), &PluginQuarantine::pluginQuarantined, this,
          [this](const QString& pluginId) { stopTimersOf(pluginId.toStdString()); });
}

PluginTimers::~PluginTimers() { dispose(); }

bool PluginTimers::stopped() const { return disposed_ || host_.isDisposed(); }

// The keys are returned as a copy, so callers can erase entries from `synced_` while they walk the
// list.
std::vector<std::string> PluginTimers::syncedTimerKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : synced_) keys.push_back(key);
  return keys;
}

// `present` tells whether a number was given; otherwise the default of 60 seconds applies. With a
// second of 1000 ms, 0.25 is raised to 1 second and gives 1000, 2.5 gives 2500, and 3000000 would
// give 3000000000, which is over INT_MAX and is capped, since casting a double too large for int
// is undefined.
int PluginTimers::intervalMillisFor(const Json& intervalSeconds, bool& present) const {
  present = intervalSeconds.is_number();
  double seconds = present ? intervalSeconds.get<double>() : kDefaultTimerIntervalSeconds;
  if (!std::isfinite(seconds) || seconds < 1) seconds = 1;  // a zero or negative interval would spin
  const double millis = seconds * static_cast<double>(secondLength_.count());
  return millis >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(millis);
}

// This object is both the timer's parent and the connection's context, so no tick arrives after
// its destruction. An interval of 0 would make QTimer fire on every pass of the event loop, hence
// the lower bound of 1 ms.
QTimer* PluginTimers::startPeriodic(int intervalMillis, std::function<void()> tick) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(false);
  connect(timer, &QTimer::timeout, this, [this, tick = std::move(tick)] {
    if (!stopped()) tick();
  });
  timer->start(std::max(1, intervalMillis));
  return timer;
}

// Timers are stopped at once but deleted later, because a timer can be dropped while its own
// timeout handler is still on the stack.
void PluginTimers::cancelRegisteredTimers() {
  for (auto& [key, entry] : registered_) {
    if (entry.timer) {
      entry.timer->stop();
      entry.timer->deleteLater();
    }
  }
  registered_.clear();
}

void PluginTimers::stopSynced(const std::string& key) {
  auto it = synced_.find(key);
  if (it == synced_.end()) return;
  if (it->second.timer) {
    it->second.timer->stop();
    it->second.timer->deleteLater();
  }
  synced_.erase(it);
}

// The flag is set first, so a coroutine that resumes later finds stopped() true and adds no timer
// to the emptied sets. A repeated call finds nothing left to stop.
void PluginTimers::dispose() {
  disposed_ = true;
  cancelRegisteredTimers();
  for (const auto& key : syncedTimerKeys()) stopSynced(key);
}

// Gives the declared array, or null when the plugin is set aside, its script fails or the result
// is not a JSON array; callers skip the plugin on null. The plugin is taken by value because it is
// used after the await.
QCoro::Task<Json> PluginTimers::declarationsOf(HostPlugin plugin, QString failurePrefix) {
  if (rebuild_.quarantine().isQuarantined(plugin.id)) co_return Json(nullptr);
  const QString script = assemblePluginScript(q(plugin.source), QLatin1String(kTimerDeclarationsTail));
  QPointer<AppDefinitionRebuild> rebuild(&rebuild_);
  QString text;
  std::string failure;
  try {
    text = co_await host_.evaluate(script, pluginSourceUrl(plugin.id));
  } catch (...) {
    failure = currentErrorText();
  }
  // An empty `failure` reports a success, so good runs are noted as well as bad ones.
  if (rebuild) rebuild->quarantine().noteOutcome(plugin.id, plugin.name, failure);
  if (!failure.empty()) {
    logLine(QStringLiteral("%1 for %2: %3").arg(failurePrefix, q(plugin.name), q(failure)));
    co_return Json(nullptr);
  }
  auto parsed = parseJson(text.toStdString());
  co_return (parsed && parsed->is_array()) ? *parsed : Json(nullptr);
}

void PluginTimers::stopTimersOf(const std::string& pluginId) {
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (it->second.pluginId != pluginId) {
      ++it;
      continue;
    }
    if (it->second.timer) {
      it->second.timer->stop();
      it->second.timer->deleteLater();
    }
    it = registered_.erase(it);
  }
  // stopSynced erases only the key it is given, so `synced_[key]` finds an existing entry here and
  // inserts nothing.
  for (const auto& key : syncedTimerKeys())
    if (synced_[key].pluginId == pluginId) stopSynced(key);
}

// The name falls back to the id when the plugin is no longer installed.
void PluginTimers::noteTickOutcome(const std::string& pluginId, const std::string& failure) {
  std::string name = pluginId;
  for (const HostPlugin& plugin : host_.sortedPlugins())
    if (plugin.id == pluginId) name = plugin.name;
  rebuild_.quarantine().noteOutcome(pluginId, name, failure);
}

// Builds the registered set anew: the old timers are cancelled before the first await, and the new
// ones come in plugin by plugin as the scripts answer.
QCoro::Task<> PluginTimers::registerPluginTimers() {
  QPointer<PluginTimers> self(this);
  cancelRegisteredTimers();
  if (stopped()) co_return;
  for (const HostPlugin& plugin : host_.sortedPlugins()) {
    if (!plugin.enabled || rebuild_.quarantine().isQuarantined(plugin.id)) continue;
    const Json declarations = co_await declarationsOf(plugin, QStringLiteral("Timer registration failed"));
    if (!self || stopped()) co_return;
    if (!declarations.is_array()) continue;
    for (const Json& declaration : declarations) {
      if (!declaration.is_object()) continue;
      PluginTimer entry;
      entry.pluginId = plugin.id;
      // Without an id the current time stands in, so the timer gets a new key at the next
      // registration. Synchronisation skips such declarations.
      entry.timerId = isPresent(declaration, "id") ? idText(declaration["id"]) : std::to_string(nowMicros());
      entry.name = isPresent(declaration, "name") ? idText(declaration["name"]) : kDefaultTimerName;
      entry.command = textOf(declaration, "command");
      const Json* enabled = find(declaration, "enabled");
      // A missing or null `enabled` means on. Other values than true, such as the text "true",
      // mean off.
      entry.enabled = !enabled || enabled->is_null() || (enabled->is_boolean() && enabled->get<bool>());
      if (entry.command.empty() || !entry.enabled) continue;
      bool intervalGiven = false;
      const int millis = intervalMillisFor(declaration.value("intervalSeconds", Json(nullptr)), intervalGiven);
      if (intervalGiven) {
        const double seconds = declaration["intervalSeconds"].get<double>();
        // The entry keeps whole seconds while the timer keeps the fraction: 2.5 is stored as 2,
        // yet ticks come every 2.5 seconds.
        entry.intervalSeconds = seconds < 1 ? 1 : static_cast<int>(std::min<double>(seconds, INT_MAX));
      }

      const std::string key = entry.pluginId + ":" + entry.timerId;
      stopSynced(key);  // the same declaration never runs from both sets
      // If a plugin declares one id twice, the later declaration wins. The earlier timer must be
      // stopped here, because overwriting its entry would leave it ticking as a child of this
      // object.
      if (auto old = registered_.find(key); old != registered_.end() && old->second.timer) {
        old->second.timer->stop();
        old->second.timer->deleteLater();
      }
      // The handler captures the key and not the entry, which may be gone or replaced when the
      // timer fires.
      entry.timer = startPeriodic(millis, [this, key] {
        startDetached(runRegisteredTimer(key), QStringLiteral("plugin timer"));
      });
      registered_[key] = std::move(entry);
    }
  }
}

QCoro::Task<> PluginTimers::runRegisteredTimer(std::string key) {
  auto it = registered_.find(key);
  if (it == registered_.end() || stopped()) co_return;
  // Copied before the await, during which the entry may be erased.
  const std::string name = it->second.name;
  const std::string command = it->second.command;
  const std::string pluginId = it->second.pluginId;
  if (rebuild_.quarantine().isQuarantined(pluginId)) co_return;
  QPointer<PluginTimers> self(this);
  logLine(QStringLiteral("Running plugin timer: %1").arg(q(name)));
  try {
    co_await host_.executeCommand(q(command));
    if (self) noteTickOutcome(pluginId, {});
  } catch (...) {
    const std::string error = currentErrorText();
    // A timeout can belong to another plugin than the one that declared the timer; then that other
    // plugin is charged.
    const std::string whoseCode = timedOutPluginOfCurrent().value_or(pluginId);
    if (!self) co_return;
    noteTickOutcome(whoseCode, error);
    logLine(QStringLiteral("Plugin timer failed: %1: %2").arg(q(name), q(error)));
    // A missing command would fail again on the next tick, so its timer ends, while other errors
    // leave it running. The entry is looked up anew because it may have been removed during the
    // await or by the outcome just noted.
    if (error.find("Command not found") != std::string::npos) {
      auto entry = registered_.find(key);
      if (entry != registered_.end()) {
        if (entry->second.timer) {
          entry->second.timer->stop();
          entry->second.timer->deleteLater();
        }
        entry->second.enabled = false;
        logLine(QStringLiteral("Stopping missing-command timer: %1:%2")
                    .arg(q(entry->second.pluginId), q(entry->second.timerId)));
        registered_.erase(entry);
      }
    }
  }
}

// Starts what is newly declared, then stops what is no longer declared. Id, command and a numeric
// interval are required here, where registration fills in a missing id or interval.
QCoro::Task<> PluginTimers::syncPluginTimers() {
  QPointer<PluginTimers> self(this);
  if (stopped()) co_return;
  std::set<std::string> declared;
  std::set<std::string> enabledIds;
  for (const HostPlugin& plugin : host_.sortedPlugins()) {
    if (!plugin.enabled || rebuild_.quarantine().isQuarantined(plugin.id)) continue;
    enabledIds.insert(plugin.id);
    const Json declarations = co_await declarationsOf(plugin, QStringLiteral("Timer extraction failed"));
    if (!self || stopped()) co_return;
    if (!declarations.is_array()) continue;
    for (const Json& declaration : declarations) {
      if (!declaration.is_object()) continue;
      const Json* enabled = find(declaration, "enabled");
      const bool isEnabled = !enabled || enabled->is_null() || (enabled->is_boolean() && enabled->get<bool>());
      if (!isPresent(declaration, "id") || !isPresent(declaration, "command") ||
          !isPresent(declaration, "intervalSeconds") || !isEnabled)
        continue;
      const std::string key = plugin.id + ":" + idText(declaration["id"]);
      declared.insert(key);
      // A key already in either set keeps its running timer, so repeated synchronisation does not
      // restart its countdown. Of two new declarations with the same id, the first wins here.
      if (registered_.count(key) || synced_.count(key)) continue;
      bool intervalGiven = false;
      const int millis = intervalMillisFor(declaration["intervalSeconds"], intervalGiven);
      if (!intervalGiven) continue;
      const Json commandValue = declaration["command"];
      const std::string command = commandValue.is_string() ? commandValue.get<std::string>() : std::string();
      const bool commandIsText = commandValue.is_string();
      logLine(QStringLiteral("Starting timer: %1").arg(q(key)));
      SyncedTimer entry{plugin.id, command, nullptr};
      // A command that is not a text still gets a timer, but its ticks only log the error.
      entry.timer = startPeriodic(millis, [this, key, command, commandIsText] {
        if (!commandIsText) {
          logLine(QStringLiteral("Timer error (%1): %2")
                      .arg(q(key), q(AppException(std::string(kTimerCommandNotText)).textForm())));
          return;
        }
        startDetached(runSyncedTimer(command, key), QStringLiteral("plugin timer"));
      });
      synced_[key] = std::move(entry);
    }
  }
  // This also ends the synced timers of a plugin whose script has just failed, as none of its keys
  // were added to `declared`.
  for (const auto& key : syncedTimerKeys()) {
    if (declared.count(key)) continue;
    logLine(QStringLiteral("Stopping timer: %1").arg(q(key)));
    stopSynced(key);
  }
  // Registered timers of plugins that were disabled or deleted stop here too.
  for (auto it = registered_.begin(); it != registered_.end();) {
    // A registered timer survives a failed extraction, since its plugin was noted as enabled
    // before the script ran.
    if (enabledIds.count(it->second.pluginId)) {
      ++it;
      continue;
    }
    logLine(QStringLiteral("Stopping timer: %1").arg(q(it->first)));
    if (it->second.timer) {
      it->second.timer->stop();
      it->second.timer->deleteLater();
    }
    it = registered_.erase(it);
  }
}

QCoro::Task<> PluginTimers::runSyncedTimer(std::string command, std::string key) {
  if (stopped()) co_return;
  const auto entry = synced_.find(key);
  const std::string pluginId = entry != synced_.end() ? entry->second.pluginId : std::string();
  if (rebuild_.quarantine().isQuarantined(pluginId)) co_return;
  QPointer<PluginTimers> self(this);
  try {
    // The inner handler charges a failed command to a plugin and rethrows, which skips the
    // rebuild. A failed rebuild reaches only the outer handler and is just logged.
    try {
      co_await host_.executeCommand(q(command));
    } catch (...) {
      if (self) noteTickOutcome(timedOutPluginOfCurrent().value_or(pluginId), currentErrorText());
      throw;
    }
    if (!self || stopped()) co_return;
    noteTickOutcome(pluginId, {});
    co_await rebuild_.rebuildAppDefinition();
  } catch (...) {
    logLine(QStringLiteral("Timer error (%1): %2").arg(q(key), q(currentErrorText())));
  }
}

}  // namespace korvane
