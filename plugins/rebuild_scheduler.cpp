/*
 * Delays and merges requests to bring the app definition up to date, so that the work runs at a
 * quiet moment. Full rebuilds and plugin refreshes have one timer each, which a new request
 * replaces; if it fires during a robot run, a command or recent pointer input, it is armed again.
 * Refreshes collect plugin ids, run one at a time and merge each plugin's right panel children
 * into a copy of the host's definition, which is then published. Detached work can outlive this
 * object, so coroutines check a guarded pointer before using members after an await.
 */
#include "plugins/rebuild_scheduler.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/tasks.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/app_definition.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <set>

namespace korvane {

namespace {

QString joinIds(const std::vector<std::string>& ids) {
  QStringList parts;
  for (const auto& id : ids) parts << QString::fromStdString(id);
  return parts.join(QLatin1Char(','));
}

bool hasPermission(const HostPlugin& plugin, const std::string& permission) {
  if (!plugin.permissions.is_array()) return false;
  return std::any_of(plugin.permissions.begin(), plugin.permissions.end(),
                     [&](const Json& p) { return p.is_string() && p.get<std::string>() == permission; });
}

// The ids of a right panel's children, with the accordion id the full rebuild wraps them in.
std::optional<std::size_t> matchIndex(const std::map<std::string, std::size_t>& indexById, const std::string& id) {
  // With "notesAccordion" at index 3, the id "notes" is not found directly but matches once the
  // suffix is added, giving 3. An id that already ends in the suffix is looked up only as it is.
  if (auto it = indexById.find(id); it != indexById.end()) return it->second;
  const std::string suffix = "Accordion";
  const bool wrapped = id.size() >= suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (!wrapped) {
    if (auto it = indexById.find(id + suffix); it != indexById.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace

RebuildScheduler::RebuildScheduler(RebuildHost& host, AppDefinitionRebuild& rebuild, QObject* parent)
    : QObject(parent), host_(host), rebuild_(rebuild) {}

RebuildScheduler::~RebuildScheduler() { dispose(); }

bool RebuildScheduler::stopped() const { return disposed_ || host_.isDisposed(); }

// The flag also silences the timers of scheduleDelayedRebuilds, which no member holds: their
// handlers check it before doing anything.
void RebuildScheduler::dispose() {
  disposed_ = true;
  if (rebuildTimer_) rebuildTimer_->deleteLater();
  if (refreshTimer_) refreshTimer_->deleteLater();
  if (rebuildTimer_) rebuildTimer_->stop();
  if (refreshTimer_) refreshTimer_->stop();
  rebuildTimer_ = nullptr;
  refreshTimer_ = nullptr;
}

// Busy while a command is in flight and for `commandWindow` after the last one. If there has been
// no command yet, there is no window to wait out.
bool RebuildScheduler::isCommandBusy() const {
  if (host_.commandsInFlight() >= 1) return true;
  const auto last = host_.lastCommandAtMicros();
  if (!last) return false;
  return nowMicros() - *last < std::chrono::microseconds(delays_.commandWindow).count();
}

bool RebuildScheduler::hadRecentPointerInput() const {
  return nowMicros() - host_.lastInteractionAtMicros() <
         std::chrono::microseconds(delays_.inputWindow).count();
}

bool RebuildScheduler::mustWait() const {
  return isRobotRunActive(host_.pluginData()) || isCommandBusy() || hadRecentPointerInput();
}

// Pointer input selects `afterInput` only when neither a robot run nor a command is active. Those
// use the quick delay, as mustWait() is asked again when the timer fires.
std::chrono::milliseconds RebuildScheduler::defaultDelay() const {
  if (isRobotRunActive(host_.pluginData()) || isCommandBusy()) return delays_.quick;
  return hadRecentPointerInput() ? delays_.afterInput : delays_.quick;
}

// The timer disposes of itself when it fires. deleteLater takes effect only after control returns
// to the event loop, so the handler and its captures stay alive while `fired` runs.
QTimer* RebuildScheduler::startSingleShot(std::chrono::milliseconds delay, std::function<void()> fired) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [timer, fired = std::move(fired)] {
    timer->deleteLater();
    fired();
  });
  timer->start(delay);
  return timer;
}

// Each call restarts the countdown, so requests that arrive within the delay end in one run of the
// loop.
void RebuildScheduler::scheduleAppRebuild(std::optional<std::chrono::milliseconds> delay) {
  if (stopped()) return;
  rebuild_.requestRebuild();
  if (rebuildTimer_) {
    rebuildTimer_->stop();
    rebuildTimer_->deleteLater();
  }
  rebuildTimer_ = startSingleShot(delay.value_or(defaultDelay()), [this] {
    rebuildTimer_ = nullptr;
    if (stopped()) return;
    if (mustWait()) {
      scheduleAppRebuild(delays_.quick);
      return;
    }
    startDetached(rebuild_.runAppRebuildLoop(), QStringLiteral("app definition rebuild"));
  });
}

void RebuildScheduler::schedulePluginRefresh(const std::string& pluginId,
                                             std::optional<std::chrono::milliseconds> delay) {
  if (stopped()) return;
  // Ids wait without duplicates, in order of request, and share one timer: "a", "b" and "a" in
  // quick succession lead to one run for "a" and "b".
  if (std::find(pendingRefreshIds_.begin(), pendingRefreshIds_.end(), pluginId) == pendingRefreshIds_.end())
    pendingRefreshIds_.push_back(pluginId);
  if (refreshTimer_) {
    refreshTimer_->stop();
    refreshTimer_->deleteLater();
  }
  refreshTimer_ = startSingleShot(delay.value_or(defaultDelay()), [this, pluginId] {
    refreshTimer_ = nullptr;
    if (stopped()) return;
    if (mustWait()) {
      schedulePluginRefresh(pluginId, delays_.quick);
      return;
    }
    startDetached(runPluginRefreshOnce(), QStringLiteral("plugin refresh"));
  });
}

// An incremental refresh merges right panel children and would miss a changed theme, so plugins
// with this permission get a full rebuild.
void RebuildScheduler::scheduleRefreshAfterCommand(const HostPlugin& plugin) {
  if (hasPermission(plugin, "theme.apply")) {
    scheduleAppRebuild();
  } else {
    schedulePluginRefresh(plugin.id);
  }
}

// These timers stand apart from `rebuildTimer_`: a new request does not replace them, and they
// fire without asking mustWait().
void RebuildScheduler::scheduleDelayedRebuilds() {
  for (auto delay : {delays_.firstDelayed, delays_.secondDelayed}) {
    startSingleShot(delay, [this] {
      if (stopped()) return;
      startDetached(rebuild_.rebuildAppDefinition(), QStringLiteral("delayed app definition rebuild"));
    });
  }
}

// A caller that finds a refresh running waits for it instead of starting another; the running loop
// also takes up ids added meanwhile.
QCoro::Task<> RebuildScheduler::runPluginRefreshOnce() {
  if (stopped()) co_return;
  if (refreshRun_) {
    co_await SharedResult<>::wait(refreshRun_);
    co_return;
  }
  auto run = std::make_shared<SharedResult<>>();
  refreshRun_ = run;
  QPointer<RebuildScheduler> self(this);
  std::exception_ptr error;
  try {
    co_await refreshPendingPlugins();
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared before the waiters are released, so one that asks for a refresh on resuming starts a
  // new run and does not join the finished one. The local `run` keeps the result alive even if the
  // scheduler is gone.
  if (self && refreshRun_ == run) refreshRun_.reset();
  run->finish(error);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> RebuildScheduler::refreshPendingPlugins() {
  QPointer<RebuildScheduler> self(this);
  while (self && !pendingRefreshIds_.empty() && !stopped()) {
    // Takes the whole batch and empties the list in one step, so ids requested during the awaits
    // below remain for the next round.
    const std::vector<std::string> ids = std::exchange(pendingRefreshIds_, {});
    QElapsedTimer watch;
    watch.start();
    logDebug(QStringLiteral("PLUGIN INCREMENTAL REFRESH START ids=%1").arg(joinIds(ids)));

    Json definition = host_.appDefinition();
    for (const HostPlugin& plugin : host_.sortedPlugins()) {
      if (!plugin.enabled || std::find(ids.begin(), ids.end(), plugin.id) == ids.end()) continue;
      // The definition passes from plugin to plugin, so each merge builds on the one before, and
      // it is published once after the last.
      definition = co_await refreshPluginIncrementally(plugin, std::move(definition));
      if (!self) co_return;
      co_await yieldToQueuedWork();
      if (!self || stopped()) co_return;
    }
    // Widths come from the plugin data as it is after the awaits, not as it was when the batch
    // began.
    applyPanelWidths(host_.pluginData(), definition);
    host_.publishAppDefinition(std::move(definition));
    logDebug(QStringLiteral("PLUGIN INCREMENTAL REFRESH DONE ids=%1 elapsedMs=%2")
                 .arg(joinIds(ids))
                 .arg(watch.elapsed()));
  }
}

QCoro::Task<Json> RebuildScheduler::refreshPluginIncrementally(HostPlugin plugin, Json definition) {
  QPointer<RebuildScheduler> self(this);
  Json current = std::move(definition);
  QElapsedTimer watch;
  watch.start();

  const Json* currentChildren = rightPanelChildren(current);
  // With no right panel children to merge into, the plugin's transform of the default definition
  // is the result.
  if (!currentChildren) co_return co_await rebuild_.runTransformApp(plugin, deepCopyJson(defaultAppDefinition()));

  // These positions stay valid through the merge, since nodes are replaced in place or added at
  // the end.
  std::map<std::string, std::size_t> indexById;
  for (std::size_t i = 0; i < currentChildren->size(); ++i) {
    const Json& child = (*currentChildren)[i];
    if (const Json* id = find(child, "id"); id && !id->is_null()) indexById[idText(*id)] = i;
  }

  // The transform starts from the defaults and not from the live definition, so its result carries
  // built-in children beside the plugin's own; the loop below sorts them apart.
  Json own = co_await rebuild_.runTransformApp(plugin, deepCopyJson(defaultAppDefinition()));
  if (!self) co_return own;
  Json* ownChildren = rightPanelChildren(own);
  if (!ownChildren) co_return own;

  Json* liveChildren = rightPanelChildren(current);
  Json merged = liveChildren ? *liveChildren : Json::array();
  std::set<std::string> builtInIds;
  Json defaults = defaultAppDefinition();
  if (const Json* defaultChildren = rightPanelChildren(defaults)) {
    for (const Json& child : *defaultChildren) {
      if (const Json* id = find(child, "id"); id && !id->is_null()) builtInIds.insert(idText(*id));
    }
  }
  for (const Json& node : *ownChildren) {
    const Json* idValue = find(node, "id");
    if (!node.is_object() || !idValue || idValue->is_null()) continue;
    const std::string id = idText(*idValue);
    // Built-in children are skipped so that they do not overwrite the live ones, unless the id
    // starts with the plugin's id. For plugin "notes", a built-in "history" is skipped while
    // "notesList" is merged.
    if (builtInIds.count(id) && id.rfind(plugin.id, 0) != 0) continue;
    if (auto index = matchIndex(indexById, id)) {
      merged[*index] = node;
    } else {
      merged.push_back(node);
    }
  }

  Json* panel = findRightPanelNode(current);
  if (!panel) co_return own;
  (*panel)["children"] = std::move(merged);
  // A merged node may have taken the place of its accordion, so the wrapping is done again after
  // the merge.
  wrapRightPanelPlugins(current);
  if (watch.elapsed() > delays_.slowRefresh.count()) {
    logDebug(QStringLiteral("PLUGIN SINGLE REFRESH SLOW plugin=%1 elapsedMs=%2")
                 .arg(QString::fromStdString(plugin.id))
                 .arg(watch.elapsed()));
  }
  co_return current;
}

}  // namespace korvane
