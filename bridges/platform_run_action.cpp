/*
 * Carries a platform action through to a result in a plugin's data slot. It settles the slot's
 * owner and the operation, asks for consent where the operation reaches programs or files outside
 * the plugin's folder, runs it with or without the action limit, and stores the envelope with a
 * status text. Consent answers are shared through the bridge by plugin and reach, so later runs
 * reuse an answer already given. The view's store can go away during any wait, so it is looked up
 * again before a result is written.
 */
#include "bridges/platform_run_action.h"

#include "bridges/platform_envelopes.h"
#include "bridges/platform_fields.h"
#include "commands/action_caller.h"
#include "commands/studio_view_access.h"
#include "core/clock.h"
#include "core/support_directory.h"
#include "core/tasks.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_records.h"
#include "plugins/rebuild_scheduler.h"
#include "workspace/save_scheduler.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace korvane {

namespace {

constexpr const char* kPluginFilesFolder = "plugin-files";

std::string slotOwner(const Json& action, PluginHost* host) {
  return resultSlotOwner(action, host, kDefaultPlatformPluginId);
}

// The path with every existing part resolved (symbolic links followed), so a link inside a folder
// that points out of it counts as outside.
QString resolvedPath(const QString& path) {
  QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList rest;
  // canonicalFilePath gives an empty text for a path that doesn't exist, so the walk goes up to
  // the nearest existing parent and keeps the names it passes. With /a/b a link to /z and nothing
  // below it, /a/b/c/d.txt leaves "c" and "d.txt" in `rest` and resolves to /z/c/d.txt.
  while (!QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    const QString parent = info.path();
    // The root is its own parent, so the walk must stop there.
    if (parent == existing) break;
    rest.prepend(info.fileName());
    existing = parent;
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  QString resolved = canonical.isEmpty() ? existing : canonical;
  for (const QString& part : rest) resolved += u'/' + part;
  return QDir::cleanPath(resolved);
}

bool insidePluginFiles(const std::string& pluginId, const QString& path) {
  QString folder;
  try {
    folder = resolvedPath(pluginFilesDirectory(pluginId));
  } catch (...) {
    // When the plugin's folder can't be worked out, the path counts as outside it, so the user is
    // asked.
    return false;
  }
  const QString resolved = resolvedPath(path);
  // The slash matters: without it, /files/ab would count as inside /files/a.
  return resolved == folder || resolved.startsWith(folder + u'/');
}

// The question a first run asks, or nothing when the run needs no consent.
std::optional<std::string> consentQuestion(const PlatformOperation& operation, const Json& action,
                                           const std::string& pluginId) {
  switch (operation.reach) {
    case OperationReach::none: return std::nullopt;
    case OperationReach::processes: {
      const QString executable = trimmedField(action, "executable");
      if (executable.isEmpty()) return std::nullopt;  // fails its own check first
      return processConsentQuestion(pluginId, executable.toStdString());
    }
    case OperationReach::paths: {
      const QString path = trimmedField(action, "path");
      // A path with a NUL is refused by the operation itself, before it touches a file.
      if (path.isEmpty() || path.contains(QChar(u'\0')) || insidePluginFiles(pluginId, path)) return std::nullopt;
      return pathConsentQuestion(pluginId, path.toStdString());
    }
  }
  return std::nullopt;
}

// What a run needs to store its result after a wait. It shares ownership of the view access, but
// the host pointer becomes null once the host is destroyed.
struct Run {
  std::shared_ptr<StudioViewAccess> view;
  QPointer<PluginHost> host;
  std::string pluginId;
  std::string resultKey;
};

void store(const Run& run, const Json& envelope) {
  storePlatformResult(*run.view, run.host.data(), run.pluginId, envelope, run.resultKey);
}

// Runs the operation to its end. When the action's limit has passed meanwhile, the late envelope
// replaces the time-out envelope, unless another run has written that result since.
QCoro::Task<> runToEnd(PlatformFacilities facilities, Json action, std::shared_ptr<SharedResult<Json>> first,
                       Run run, std::shared_ptr<Json> timeoutEnvelope) {
  Json envelope = co_await dispatchPlatformOperation(std::move(facilities), std::move(action));
  // Whichever of the operation and the timer comes first completes `first`; the other finds it
  // done. An operation in time leaves the storing to runPlatform, and only a late one goes on
  // below.
  if (!first->isDone()) {
    first->complete(std::move(envelope));
    co_return;
  }
  WorkspaceStore* workspace = run.view->store();
  if (!workspace) co_return;
  const Json slot = workspace->readPluginDataMap(run.pluginId);
  const Json* current = find(slot, run.resultKey);
  // The late envelope is stored only over a value equal to the time-out envelope. If the key now
  // holds something else or is gone, the late envelope is dropped.
  if (current && *current == *timeoutEnvelope) store(run, envelope);
}

QCoro::Task<Json> runWithinLimit(PlatformFacilities facilities, Json action, std::string operation, Run run,
                                 std::chrono::milliseconds limit) {
  auto first = std::make_shared<SharedResult<Json>>();
  auto timeoutEnvelope = std::make_shared<Json>();
  // The limit ends the waiting, not the operation. The timer isn't cancelled when the operation
  // finishes first, so it fires anyway and finds the result done; it shares ownership of both
  // objects because it can outlive this coroutine.
  QTimer::singleShot(limit, [first, timeoutEnvelope, operation] {
    if (first->isDone()) return;
    *timeoutEnvelope = platformTimeoutResult(operation);
    first->complete(*timeoutEnvelope);
  });
  // Started detached so that the operation can go on after the limit, when the wait below has
  // already returned the time-out envelope.
  startDetached(runToEnd(std::move(facilities), std::move(action), first, std::move(run), timeoutEnvelope),
                QStringLiteral("platform operation"));
  co_return co_await SharedResult<Json>::wait(first);
}

QCoro::Task<> runPlatform(std::shared_ptr<PlatformBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                          QPointer<PluginHost> host, std::shared_ptr<ConsentPrompt> prompt, Json action) {
  const std::string operation = platformOperationName(action);
  // The owner is read from the action's caller mark here, before the mark is overwritten with the
  // resolved owner. The result key is the operation's name unless the action gives one.
  Run run{view, host, slotOwner(action, host.data()), fieldText(action, "resultKey", operation)};
  // The operations act for the slot's owner (its own preferences, for one).
  if (action.is_object()) action[kCallerPluginKey] = run.pluginId;
  const PlatformOperation* found = findPlatformOperation(operation);

  // An unknown operation raises no question and goes straight to the dispatch below, without the
  // action limit.
  if (found) {
    if (std::optional<std::string> question = consentQuestion(*found, action, run.pluginId)) {
      const bool allowed = co_await PlatformBridge::consent(bridge, prompt, run.pluginId, found->reach, *question);
      if (!allowed) {
        const char* refusal = found->reach == OperationReach::processes ? kProcessesRefused : kPathsRefused;
        // The question may have been open for long, so the store can be gone by now. A refusal is
        // stored as an ordinary error envelope.
        if (view->store()) store(run, platformErrorResult(operation, refusal));
        co_return;
      }
    }
  }

  Json envelope;
  if (!found || found->wait != OperationWait::actionLimit)
    envelope = co_await dispatchPlatformOperation(bridge->facilities(), std::move(action));
  else
    envelope = co_await runWithinLimit(bridge->facilities(), std::move(action), operation, run, bridge->actionLimit());
  if (!view->store()) co_return;
  store(run, envelope);
}

}  // namespace

// Gives the default owner when the action has no caller mark, the host is disposed, or no
// installed plugin has the marked id; with no host at all the mark is taken as it is. Ids are
// compared in canonical form, but the caller's own spelling is returned.
std::string resultSlotOwner(const Json& action, PluginHost* host, const std::string& defaultPluginId) {
  // Only the host's mark names the plugin: the `pluginId` an action carries is the plugin's own say,
  // and would let it use another plugin's consent and slot.
  const std::optional<std::string> caller = callerPluginOf(action);
  if (!caller) return defaultPluginId;
  if (!host) return *caller;
  if (host->isDisposed()) return defaultPluginId;
  const std::string id = canonicalPluginId(*caller);
  for (const InstalledPluginPtr& plugin : host->sortedPlugins())
    if (canonicalPluginId(plugin->manifest.id) == id) return *caller;
  return defaultPluginId;
}

std::string processConsentQuestion(const std::string& pluginId, const std::string& executable) {
  return "The plugin \"" + pluginId + "\" wants to run programs on this computer, starting with " + executable +
         ". Allow it to run programs until Korvane quits?";
}

std::string pathConsentQuestion(const std::string& pluginId, const std::string& path) {
  return "The plugin \"" + pluginId + "\" wants to use files outside its own folder, starting with " + path +
         ". Allow it to read and write your files until Korvane quits?";
}

QString pluginFilesDirectory(const std::string& pluginId) {
  QString safe = QString::fromStdString(canonicalPluginId(pluginId));
  // The id must stay a single folder name: a canonical id "a/b" gives "a_b". An empty id, "." or
  // ".." would name the common folder or its parent, so each of these becomes "_".
  safe.replace(u'/', u'_');
  if (safe.isEmpty() || safe == u"." || safe == u"..") safe = QStringLiteral("_");
  return QDir(resolveSupportDirectory()).filePath(QString::fromLatin1(kPluginFilesFolder) + u'/' + safe);
}

// Takes the bridge as a shared pointer so that the map of answers outlives the wait on the dialog.
QCoro::Task<bool> PlatformBridge::consent(std::shared_ptr<PlatformBridge> bridge, std::shared_ptr<ConsentPrompt> prompt,
                                          std::string pluginId, OperationReach reach, std::string question) {
  const auto key = std::make_pair(pluginId, reach);
  auto it = bridge->answers_.find(key);
  if (it != bridge->answers_.end()) co_return co_await SharedResult<bool>::wait(it->second);
  auto answer = std::make_shared<SharedResult<bool>>();
  // The pending answer is entered before the question is shown, so a second run with the same
  // plugin and reach waits for it instead of opening another dialog.
  bridge->answers_[key] = answer;
  std::optional<bool> given;
  try {
    if (prompt) given = co_await prompt->ask(QString::fromLatin1(kConsentTitle), QString::fromStdString(question));
  } catch (...) {
    // A prompt that throws counts as no answer, the same as having no prompt.
    given.reset();
  }
  // No answer refuses this run and those waiting with it, but is forgotten, so the next run asks
  // again; a real yes or no stays in the map. Erasing comes before completing, so code resumed by
  // the completion doesn't find the stale entry.
  if (!given) bridge->answers_.erase(key);
  answer->complete(given.value_or(false));
  co_return given.value_or(false);
}

PlatformActionRunner::PlatformActionRunner(std::shared_ptr<PlatformBridge> bridge, std::shared_ptr<StudioViewAccess> view,
                                           QPointer<PluginHost> host, std::shared_ptr<ConsentPrompt> consent)
    : bridge_(std::move(bridge)), view_(std::move(view)), host_(std::move(host)), consent_(std::move(consent)) {}

QCoro::Task<> PlatformActionRunner::runPlatformAction(Json action) {
  // The coroutine gets its own copies of the members, so a run under way does not depend on this
  // runner staying alive.
  return runPlatform(bridge_, view_, host_, consent_, std::move(action));
}

QCoro::Task<> saveResultSlot(std::shared_ptr<StudioViewAccess> view, QPointer<PluginHost> host,
                             QPointer<WorkspaceStore> store, std::string pluginId, Json slot) {
  if (!store) co_return;
  slot["updatedAt"] = isoLocal(now());
  store->setPluginDataEntry(pluginId, std::move(slot), true);
  co_await saveNow(*store);
  // The store can be destroyed while the save is awaited, and the pointer is then null. Listeners
  // and rebuilds are reached only after the save has ended.
  if (!store) co_return;
  store->notify();
  if (host && !host->isDisposed()) host->rebuildScheduler().scheduleAppRebuild();
  view->scheduleRebuild();
}

std::string platformStatusText(const Json& envelope) {
  const std::string operation = has(envelope, "operation") ? textForm(envelope["operation"]) : "operation";
  // A missing `ok` counts as a failure: an empty envelope gives "Platform operation failed:
  // unknown error".
  if (boolOf(envelope, "ok").value_or(false)) return "Platform " + operation + " completed.";
  const std::string error = has(envelope, "error") ? textForm(envelope["error"]) : "unknown error";
  return "Platform " + operation + " failed: " + error;
}

void storePlatformResult(StudioViewAccess& view, PluginHost* host, const std::string& pluginId, const Json& envelope,
                         const std::string& resultKey) {
  WorkspaceStore* workspace = view.store();
  if (!workspace) return;
  // A slot that is not a map is replaced by a new one.
  Json slot = workspace->readPluginDataMap(pluginId);
  // The result key is written before the fixed keys, so a key such as "platformStatus" chosen by
  // the action is overwritten by the slot's own field.
  slot[resultKey] = envelope;
  slot["platformStatus"] = platformStatusText(envelope);
  slot["lastPlatformResult"] = envelope;
  slot["updatedAt"] = isoLocal(now());
  workspace->setPluginDataEntry(pluginId, std::move(slot), true);
  // The save is started but not awaited, so the rebuilds below are scheduled without waiting for
  // it, unlike in saveResultSlot.
  startSaveNow(*workspace);
  if (host && !host->isDisposed()) host->rebuildScheduler().scheduleAppRebuild();
  view.scheduleRebuild();
}

}  // namespace korvane
