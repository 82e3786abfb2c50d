#include "bridges/mcp_actions.h"

#include "core/error.h"
#include "core/debug_log.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"
#include "commands/plugin_data_merge.h"
#include "commands/studio_view_access.h"
#include "bridges/mcp_session.h"
#include "plugins/plugin_host.h"
#include "plugins/rebuild_scheduler.h"

#include <exception>
#include <optional>

namespace korvane {

struct McpActionRunner::State {
  std::shared_ptr<StudioViewAccess> view;
  QPointer<PluginHost> host;
  McpLimits limits;
  bool running = false;
};

namespace {

// Clears the view's running flag on every way out of a run.
class RunningFlag {
 public:
  explicit RunningFlag(std::shared_ptr<McpActionRunner::State> state) : state_(std::move(state)) {
    state_->running = true;
  }
  ~RunningFlag() { state_->running = false; }

 private:
  std::shared_ptr<McpActionRunner::State> state_;
};

// Raised when the view outlives its store; the run passes it on.
constexpr const char* kStoreGone = "The workspace store is no longer available.";

QCoro::Task<> nothing() { co_return; }

// The arguments as the confirmation shows them: whole up to kMcpConfirmShownArgumentUnits UTF-16
// units, else their start and a note of what is left out. A label cannot draw a text of tens of
// thousands of characters (the whole dialog stayed blank); the run still sends them all.
std::string shownArguments(const std::string& compact) {
  const QString text = QString::fromStdString(compact);
  if (text.size() <= kMcpConfirmShownArgumentUnits) return compact;
  const qsizetype left = text.size() - kMcpConfirmShownArgumentUnits;
  return text.left(kMcpConfirmShownArgumentUnits).toStdString() + "\n" + mcpArgumentsCutNote(left);
}

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    return currentErrorText();
  }
}

// The previous entry's keys (when it was a map) with `result` and `status` set.
Json sessionEntry(const WorkspaceStore& store, Json result, const char* status) {
  Json entry = store.readPluginDataMap(kMcpSessionEntry);
  entry["result"] = std::move(result);
  entry["status"] = status;
  return entry;
}

// Stores the entry as the setPluginData applier does: merged in, listeners told, saved at once, the
// app definition and the view refreshed.
void storeSessionEntry(McpActionRunner::State& state, Json result, const char* status) {
  QPointer<WorkspaceStore> store = state.view->store();
  if (!store) throw std::runtime_error(kStoreGone);
  Json entry = sessionEntry(*store, std::move(result), status);
  std::shared_ptr<StudioViewAccess> view = state.view;
  mergePluginDataEntry(*store, kMcpSessionEntry, entry, false,
                       [view](const BindPathPredicate& predicate) { view->disposeBoundInputsWhere(predicate); });
  store->notify();
  if (store) startSaveNow(*store);
  if (state.host && !state.host->isDisposed()) state.host->rebuildScheduler().scheduleAppRebuild();
  view->scheduleRebuild();
}

QCoro::Task<> runMcpActionOn(std::shared_ptr<McpActionRunner::State> state, Json action) {
  if (state->running) co_return;
  RunningFlag flag(state);

  std::exception_ptr failure;
  try {
    if (textOf(action, "operation") == kMcpCallToolOperation) {
      const bool confirmed = co_await confirmMcpToolCall(state->view->dialogs(), action);
      if (!confirmed || !state->view->mounted()) co_return;
    }
    const Json outcome = co_await runMcpOperation(action, state->limits);
    if (!state->view->mounted()) co_return;
    const bool ok = boolOf(outcome, "ok").value_or(false);
    storeSessionEntry(*state, outcome, ok ? kMcpCompletedStatus : kMcpToolErrorStatus);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure's own sentence stays here: plugins see the fixed status only.
  logDebug(QString::fromStdString(kMcpFailureLogPrefix + failureText(failure)));
  if (!state->view->mounted()) co_return;
  storeSessionEntry(*state, Json::object(), kMcpFailedStatus);
}

}  // namespace

NodeModalSetup buildMcpToolConfirmDialog(const Json& action) {
  const Json* tool = find(action, "tool");
  const Json* endpoint = find(action, "endpoint");
  const Json* arguments = find(action, "arguments");
  NodeModalSetup dialog;
  dialog.title = kMcpConfirmTitlePrefix + (tool ? textForm(*tool) : std::string()) + "?";
  const std::string body = kMcpConfirmServerPrefix + (endpoint ? textForm(*endpoint) : std::string()) + "\n\n" +
                           kMcpConfirmWarning + "\n" + shownArguments(dumpCompact(arguments ? *arguments : Json()));
  dialog.children = Json::array({Json{{"type", "selectableText"}, {"value", body}}});
  dialog.actions = Json::array({Json{{"text", kMcpCancelButton}}, Json{{"text", kMcpRunToolButton}}});
  return dialog;
}

QCoro::Task<bool> confirmMcpToolCall(std::shared_ptr<DialogService> dialogs, Json action) {
  if (!dialogs) co_return false;
  auto answer = std::make_shared<bool>(false);
  std::weak_ptr<DialogService> weakDialogs = dialogs;
  ModalButtonRunner press = [answer, weakDialogs](Json element, DialogHandle handle) {
    *answer = textOf(element, "text") == kMcpRunToolButton;
    if (std::shared_ptr<DialogService> open = weakDialogs.lock()) open->closeDialogWith(handle);
    return nothing();
  };
  co_await dialogs->showNodeModal(buildMcpToolConfirmDialog(action), std::move(press));
  co_return *answer;
}

McpActionRunner::McpActionRunner(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host, McpLimits limits)
    : state_(std::make_shared<State>(State{std::move(view), std::move(host), limits, false})) {}

QCoro::Task<> McpActionRunner::runMcpAction(Json action) { return runMcpActionOn(state_, std::move(action)); }

bool McpActionRunner::running() const { return state_->running; }

}  // namespace korvane
