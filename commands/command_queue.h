#pragma once
// The serial command queue of one studio view: every command a control of the view starts runs here,
// one at a time, in the order queued, 5 ms after the latest interaction, with at most 35 seconds each.
// The queue flushes bound inputs, builds the command's arguments at run time, runs it through the
// command router and hands the answer to the result applier; failures are recorded in the plugin
// data entry "lastPluginRuntimeError" and shown in a notice.

#include "core/json.h"
#include "commands/studio_services.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

namespace korvane {

class StudioViewState;

inline constexpr const char* kCouldNotRun = "Could not run ";
inline constexpr const char* kCommandTimedOut = "The command did not finish within 35 seconds.";

using PayloadBuilder = std::function<Json()>;

struct QueuedPluginCommand {
  std::string command;      // trimmed, never empty
  QString sourceLabel;      // the command as the caller had it, for the result applier's log lines
  PayloadBuilder payloadBuilder;
  // The depth of the command chain that queued it (a target triggered by another command's answer),
  // held again while it runs; zero for a command a user's own press queued.
  int chainDepth = 0;
  // The origin of the work that queued it (a web page, a replay), in force again while it runs.
  ActionOrigin origin;
};

// The waiting entries of one view (kept on the view's state).
struct CommandQueueEntries {
  std::deque<QueuedPluginCommand> waiting;
};

// Queues a command of the view's own (a user's press, or a modal's with the origin that opened it).
void enqueueCommand(StudioViewState& view, const QString& command, PayloadBuilder payloadBuilder,
                    const QString& sourceLabel);
// Queues a command for a chain of work on the view: it carries the chain's depth and origin.
void enqueueCommand(StudioViewState& view, const StudioServices& chain, const QString& command,
                    PayloadBuilder payloadBuilder, const QString& sourceLabel);
// Queues a node's command with the node's resolved payload, click-context state and targets.
void enqueueNodeCommand(StudioViewState& view, const QString& command, const Json& node);
void scheduleQueueDrain(StudioViewState& view);
QCoro::Task<> drainCommandQueue(QPointer<StudioViewState> view);
QCoro::Task<> runQueuedCommand(QPointer<StudioViewState> view, QueuedPluginCommand entry);

// The result applier; by default the studio's applyCommandResult over the command's action services.
// Tests and benchmarks install their own; an empty applier restores the default.
using CommandResultApplier = std::function<QCoro::Task<>(QPointer<StudioViewState> view, Json result, QString sourceLabel)>;
void setCommandResultApplier(CommandResultApplier applier);

// The target records a node names (its ids, its payload's ids and those of its payload's rows), read
// from the live targets.
Json collectClickContextTargets(StudioViewState& view, const Json& node);

// Timings, shortened by tests.
struct CommandQueueTimings {
  std::chrono::milliseconds drainDelay{1};
  std::chrono::microseconds settleWait{5000};
  std::chrono::milliseconds commandLimit{35000};
};
void setCommandQueueTimingsForTesting(const CommandQueueTimings& timings);
const CommandQueueTimings& commandQueueTimings();

}  // namespace korvane
