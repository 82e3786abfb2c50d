/*
 * Queues plugin commands for a view and runs them one after another from a short timer. Enqueueing
 * appends an entry and restarts the timer; when it fires, a drain coroutine waits for user
 * interaction to settle, takes the front entry and runs it under a time limit. Running an entry
 * builds its arguments from the view's state at that moment, sends it through the command router
 * and hands a map or list answer to the result applier. The waiting entries and the draining flag
 * live on the view, which can go away during a wait, so it is tested again before further use.
 */
#include "commands/command_queue.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "workspace/save_scheduler.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"
#include "commands/action_caller.h"
#include "commands/origin_gate.h"
#include "commands/command_result_application.h"
#include "commands/host_command_context.h"
#include "commands/payload_resolution.h"
#include "commands/shared_actions.h"
#include "commands/studio_action_wiring.h"
#include "plugins/app_definition_rebuild.h"
#include "plugins/last_interaction.h"
#include "core/shared_result.h"
#include "plugins/plugin_host.h"
#include "renderer/studio_view_state.h"
#include "renderer/core_targets.h"
#include "renderer/target_lookup.h"
#include "renderer/target_registry.h"
#include "renderer/ui_state_snapshot.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace korvane {

namespace {

// One value for the whole process, shared by the queues of all views; a change applies from the
// next timer or wait that reads it.
CommandQueueTimings& timings() {
  static CommandQueueTimings value;
  return value;
}

// Stays an empty function until one is installed; runQueuedCommand tests it and falls back to
// applyCommandResult.
CommandResultApplier& resultApplier() {
  static CommandResultApplier applier;
  return applier;
}

// The reference points into the view's own state, so the drain fetches it again after a wait
// instead of keeping it.
std::deque<QueuedPluginCommand>& waitingOf(StudioViewState& view) {
  return view.extension<CommandQueueEntries>().waiting;
}

// The pointer turns null once the view object is destroyed, but a living object can already be
// unmounted, so both are tested.
bool viewExists(const QPointer<StudioViewState>& view) { return view && view->mounted(); }

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

Json liveClickContextTargets(StudioViewState& view, const Json& node) {
  std::vector<std::string> ids;
  auto add = [&ids](const Json& map, const char* key) {
    const Json* value = find(map, key);
    if (value && !value->is_null()) ids.push_back(trimmed(textForm(*value)));
  };
  add(node, "id");
  add(node, "targetId");
  const Json payload = mapOf(node, "payload");
  for (const char* key : {"targetId", "id", "keyInputId", "valueInputId", "deleteButtonId"}) add(payload, key);
  for (const Json& row : listOf(payload, "rows"))
    for (const char* key : {"keyInputId", "valueInputId", "deleteButtonId"}) add(row, key);
  Json targets = Json::object();
  for (const auto& id : ids) {
    // Trimmed ids can be empty, and several members can name one target: id "a" with a payload
    // targetId " a " gives a single entry. Ids without a live record are left out.
    if (id.empty() || targets.contains(id)) continue;
    if (std::optional<Json> record = lookupTargetRecord(view, id)) targets[id] = std::move(*record);
  }
  return targets;
}

std::vector<LiveInput> liveInputsOf(const StudioViewState& view) {
  std::vector<LiveInput> inputs;
  // Takes the texts when the payload is built, not when the command was queued. Entries whose
  // controller is null are skipped.
  for (const auto& [id, controller] : view.inputControllers)
    if (controller) inputs.push_back(LiveInput{id, controller->text().toStdString(), isSecretInput(id)});
  return inputs;
}

// Rethrows the stored exception to get at its type; one not derived from std::exception offers no
// text and gets a fixed sentence.
QString errorMessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromStdString(errorText(e));
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void recordFailure(StudioViewState& view, const std::string& command, const QString& message) {
  WorkspaceStore* store = view.store();
  if (store) {
    // Each failure replaces the one before. The command name is stored because runQueuedCommand
    // compares it when deciding whether a later success clears the entry.
    store->pluginData["lastPluginRuntimeError"] =
        Json{{"message", message.toStdString()}, {"command", command}, {"at", isoLocal(now())}};
    scheduleSave(*store);
  }
  view.showNotice(QString::fromLatin1(kCouldNotRun) + QString::fromStdString(command) + QStringLiteral(": ") + message);
}

// Runs the entry to its end in the background and completes `done` with its outcome.
QCoro::Task<> runInto(QPointer<StudioViewState> view, QueuedPluginCommand entry, std::shared_ptr<SharedResult<>> done) {
  // Both outcomes have to reach `done`: runWithLimit waits on it, and a failure lost here would
  // surface only as a timeout.
  try {
    co_await runQueuedCommand(view, std::move(entry));
    done->complete();
  } catch (...) {
    done->fail(std::current_exception());
  }
}

// The entry's run, limited in time: a late run goes on in the background.
QCoro::Task<> runWithLimit(QPointer<StudioViewState> view, QueuedPluginCommand entry) {
  // Shared by the timer's handler, the background run and this coroutine, so it stays alive for a
  // run that outlasts the limit.
  auto done = std::make_shared<SharedResult<>>();
  auto* limit = new QTimer;
  limit->setSingleShot(true);
  QObject::connect(limit, &QTimer::timeout, [done] {
    done->fail(std::make_exception_ptr(AppException(std::string(kCommandTimedOut))));
  });
  // The limit covers the whole entry: building its arguments, the command itself and applying its
  // answer.
  limit->start(timings().commandLimit);
  startDetached(runInto(view, std::move(entry), done), QStringLiteral("queued command"));
  try {
    co_await SharedResult<>::wait(done);
  } catch (...) {
    // The timer has no parent to delete it, so both ways out of the wait must release it.
    limit->deleteLater();
    throw;
  }
  limit->deleteLater();
}

QCoro::Task<> settle(QPointer<StudioViewState> view) {
  // The view keeps its time in milliseconds, scaled here to microseconds for comparison with the
  // global one. With a settle wait of 5000, an interaction 2000 microseconds ago leaves a sleep of
  // 3000, and one 8000 ago leaves none.
  const std::int64_t viewAt = view->studioInteractionAt.toMSecsSinceEpoch() * 1000;
  const std::int64_t latest = std::max(lastInteractionAtMicros(), viewAt);
  const std::int64_t elapsed = nowMicros() - latest;
  const std::int64_t wait = timings().settleWait.count() - elapsed;
  // A negative elapsed time means the interaction lies ahead of the clock, as after the clock was
  // set back; sleeping then could take as long as the clock had moved. There is one sleep only, so
  // an interaction during it does not extend it.
  if (elapsed >= 0 && wait > 0) co_await QCoro::sleepFor(std::chrono::microseconds(wait));
}

}  // namespace

void setCommandResultApplier(CommandResultApplier applier) { resultApplier() = std::move(applier); }

Json collectClickContextTargets(StudioViewState& view, const Json& node) { return liveClickContextTargets(view, node); }

void setCommandQueueTimingsForTesting(const CommandQueueTimings& value) { timings() = value; }
const CommandQueueTimings& commandQueueTimings() { return timings(); }

void enqueueCommand(StudioViewState& view, const QString& command, PayloadBuilder payloadBuilder,
                    const QString& sourceLabel) {
  enqueueCommand(view, *studioServicesOf(view), command, std::move(payloadBuilder), sourceLabel);
}

void enqueueCommand(StudioViewState& view, const StudioServices& chain, const QString& command,
                    PayloadBuilder payloadBuilder, const QString& sourceLabel) {
  const QString trimmedCommand = command.trimmed();
  // Blank commands are dropped without a notice, which keeps the rule that an entry's command is
  // never empty.
  if (trimmedCommand.isEmpty()) return;
  auto& waiting = waitingOf(view);
  waiting.push_back(QueuedPluginCommand{trimmedCommand.toStdString(), sourceLabel, std::move(payloadBuilder),
                                        chain.queuedChainDepth, chain.origin});
  logLine(QStringLiteral("PLUGIN QUEUE ENQUEUE command=%1 size=%2").arg(trimmedCommand).arg(waiting.size()));
  scheduleQueueDrain(view);
}

void enqueueNodeCommand(StudioViewState& view, const QString& command, const Json& node) {
  // The view is held weakly and the node is copied, because the builder runs later, when the
  // caller's node may be gone. It runs after the bound inputs are flushed.
  QPointer<StudioViewState> target(&view);
  const Json nodeCopy = node;
  enqueueCommand(
      view, command,
      [target, nodeCopy]() -> Json {
        if (!target) return Json::object();
        StudioViewState& v = *target;
        return nodeCommandArgs(nodeCopy, liveInputsOf(v), collectClickContextTargets(v, nodeCopy),
                               [target](const std::set<std::string>& ids) {
                                 return target ? buildUiStateSnapshot(*target, ids) : Json::object();
                               });
      },
      command);
}

void scheduleQueueDrain(StudioViewState& view) {
  // Replacing a pending timer turns a burst of enqueues into one drain start, counted from the
  // last of them.
  if (view.queueDrainTimer) {
    view.queueDrainTimer->stop();
    view.queueDrainTimer->deleteLater();
  }
  auto* timer = new QTimer(&view);
  timer->setSingleShot(true);
  QPointer<StudioViewState> target(&view);
  QObject::connect(timer, &QTimer::timeout, &view, [target, timer] {
    timer->deleteLater();
    if (!viewExists(target)) return;
    logLine(QStringLiteral("PLUGIN QUEUE DRAIN START size=%1").arg(waitingOf(*target).size()));
    // Starts the drain in a later turn of the event loop; the view may go away before that turn,
    // hence the second test inside.
    QTimer::singleShot(0, target.data(), [target] {
      if (viewExists(target)) startDetached(drainCommandQueue(target), QStringLiteral("command queue drain"));
    });
  });
  view.queueDrainTimer = timer;
  timer->start(timings().drainDelay);
}

QCoro::Task<> drainCommandQueue(QPointer<StudioViewState> view) {
  // One drain per view: a second start returns at once, and the running one finds the new entries
  // when its loop looks at the queue again.
  if (!view || view->queueDraining) co_return;
  view->queueDraining = true;
  std::exception_ptr drainError;
  try {
    while (viewExists(view) && !waitingOf(*view).empty()) {
      co_await settle(view);
      if (!viewExists(view) || waitingOf(*view).empty()) break;
      // Taken off the queue before it runs, so a failed command is not repeated and commands it
      // queues go behind those already waiting.
      QueuedPluginCommand entry = std::move(waitingOf(*view).front());
      waitingOf(*view).pop_front();
      const std::string command = entry.command;
      logLine(QStringLiteral("PLUGIN QUEUE RUN command=%1 remaining=%2")
                  .arg(QString::fromStdString(command))
                  .arg(waitingOf(*view).size()));
      std::exception_ptr failure;
      try {
        co_await runWithLimit(view, std::move(entry));
      } catch (...) {
        failure = std::current_exception();
      }
      // A failed or late command is recorded, and the loop goes on with the next entry.
      if (failure) {
        if (!viewExists(view)) break;
        recordFailure(*view, command, errorMessageOf(failure));
      }
    }
  } catch (...) {
    drainError = std::current_exception();
  }
  if (view) {
    // Cleared after errors too, since a flag left set would make later drains return at once.
    // Entries still waiting after an error get a new drain.
    view->queueDraining = false;
    if (view->mounted() && !waitingOf(*view).empty()) scheduleQueueDrain(*view);
  }
  if (drainError) std::rethrow_exception(drainError);
}

QCoro::Task<> runQueuedCommand(QPointer<StudioViewState> view, QueuedPluginCommand entry) {
  if (!viewExists(view)) co_return;
  StudioViewState& v = *view;
  // A command queued from inside a chain goes on with that chain's depth, so targets that queue each
  // other's commands stop at the limit instead of cycling through the queue for ever.
  const StudioServicesPtr services = servicesWithOrigin(studioServicesOf(v), entry.origin);
  ChainDepthGuard chain(*services, entry.command, entry.chainDepth);
  // Comes before the flush and the payload builder, so a throw here leaves the bound inputs as
  // they were.
  checkCommandOrigin(*services, entry.command);
  flushBoundInputs(v);
  Json args = entry.payloadBuilder ? entry.payloadBuilder() : Json::object();
  if (!args.is_object()) args = Json::object();
  args.erase(kCallerPluginKey);  // a queued command names no asking plugin
  // For uiState, appDefinition and uiNodes the payload's own member wins, and only a missing one
  // is filled in.
  if (!args.contains("uiState")) args["uiState"] = buildUiStateSnapshot(v);
  Json registry = mapOf(args, "uiTargetRegistry");
  Json merged = mergedTargetRegistry(v);
  // Here the live records win: a payload registry with a and b and a live one with b and c give a
  // from the payload, b and c from the live targets. Secret values are removed after the merge, so
  // both sources pass through that step.
  if (registry.empty()) registry = std::move(merged);
  else
    for (auto it = merged.begin(); it != merged.end(); ++it) registry[it.key()] = std::move(it.value());
  args["uiTargetRegistry"] = withoutSecretValues(std::move(registry));
  PluginHost* host = v.host();
  if (!host) throw AppException(std::string("No plugin host runs the commands of this view."));
  if (!args.contains("appDefinition")) args["appDefinition"] = host->appDefinitionForPlugins();
  if (!args.contains("uiNodes")) args["uiNodes"] = collectTreeTargets(host->appDefinition());
  if (v.store()) syncManagerStore(*v.store(), host->store());

  CommandRouter router = commandRouterFor(*host).withOrigin(services->origin);
  const auto owner = host->commandRegistry().find(entry.command);
  // The owner's id is copied out before the run, so the iterator is not used after the command may
  // have changed the registry. A command not in the registry gives an empty id.
  const std::string caller = owner != host->commandRegistry().end() ? owner->second.pluginId : std::string();
  Json result = co_await router.executeCommand(entry.command, std::move(args));
  if (!viewExists(view)) co_return;
  if (result.is_object() || result.is_array()) {
    result = withCallerPlugin(std::move(result), caller);
    // The answer is applied within the command's own chain, with its depth and origin.
    if (resultApplier())
      co_await resultApplier()(view, std::move(result), entry.sourceLabel);
    else
      co_await applyCommandResult(services, std::move(result), entry.sourceLabel.toStdString());
    if (!viewExists(view)) co_return;
  }
  WorkspaceStore* store = view->store();
  if (!store) co_return;
  const Json* recorded = find(store->pluginData, "lastPluginRuntimeError");
  // Reached only when the command and the applying of its answer did not throw. Another command's
  // failure stays recorded; a run that ends after its time limit clears its own timeout entry.
  if (recorded && recorded->is_object() && textOf(*recorded, "command") == entry.command) {
    store->pluginData.erase("lastPluginRuntimeError");
    scheduleSave(*store);
  }
}

}  // namespace korvane
