#pragma once
// Every change of the workspace reaches disk through here: writers schedule a debounced save or
// save at once. A save pass writes the app-state document to app_state.json and mirrors the
// collections and plugin data into two profile preferences. One save loop runs at a time; a save
// asked for while it runs makes it write once more.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>

#include <chrono>
#include <exception>

namespace korvane {

class WorkspaceStore;

constexpr std::chrono::milliseconds kDefaultSaveDelay{120};
constexpr char kCollectionsPreference[] = "plugin_runtime_collections";
constexpr char kPluginDataPreference[] = "plugin_runtime_plugin_data";
constexpr char kScheduledSaveFailed[] = "Scheduled app state save failed: ";

// Saves `delay` after the last of a burst of calls; a call during a running save also makes that
// save write once more.
void scheduleSave(WorkspaceStore& store, std::chrono::milliseconds delay = kDefaultSaveDelay);
// Cancels a pending scheduled save and saves at once. Completes when the loop (with its repeated
// passes) is done, or fails with its error.
QCoro::Task<> saveNow(WorkspaceStore& store);
// saveNow for callers that do not wait: a failure is logged.
void startSaveNow(WorkspaceStore& store);
// The save loop itself: passes repeat while another save was asked for.
QCoro::Task<> writeWorkspaceState(WorkspaceStore& store);
// Logs "Scheduled app state save failed: <error>".
void logScheduledSaveFailure(const QString& error);

// Writes a pending or unfinished save at once, without the event loop. Used when the application quits.
void flushPendingSave(WorkspaceStore& store);
// Makes the application's quit flush the store's pending save.
void flushSavesOnQuit(WorkspaceStore& store);

}  // namespace korvane
