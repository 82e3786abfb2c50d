#include "workspace/save_scheduler.h"

#include "workspace/app_state.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/shared_run.h"
#include "core/support_directory.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace korvane {

namespace {

void cancelTimer(SaveState& state) {
  if (!state.saveTimer) return;
  state.saveTimer->stop();
  state.saveTimer->deleteLater();
  state.saveTimer = nullptr;
}

// The plugin data of one pass: persistable, with the API key and runtime-only keys removed again.
Json pluginDataSnapshot(const WorkspaceStore& store) {
  Json snapshot = persistablePluginData(store);
  removeRuntimeOnlyKeys(snapshot);
  snapshot.erase(kOpenAiApiKeyEntry);
  return snapshot;
}

// What one pass writes, encoded on the UI thread from the store as it is now.
struct PassTexts {
  int sequence = 0;
  QString file;
  QByteArray document;
  QByteArray content;  // the document without its export stamp, which changes on every pass
  QString collections;
  QString pluginData;
};

QByteArray withoutExportStamp(const QByteArray& document) {
  static const QByteArray key = QByteArrayLiteral("\"exportedAt\":\"");
  const qsizetype start = document.indexOf(key);
  if (start < 0) return document;
  const qsizetype end = document.indexOf('"', start + key.size());
  if (end < 0) return document;
  return document.left(start) + document.mid(end + 1);
}

PassTexts encodePass(WorkspaceStore& store) {
  SaveState& state = store.saveState();
  state.saveAgain = false;
  PassTexts pass;
  pass.sequence = ++state.passesStarted;
  Json snapshot = pluginDataSnapshot(store);
  pass.collections = QString::fromStdString(dumpCompact(collectionsToJson(store.collections)));
  pass.pluginData = QString::fromStdString(dumpCompact(snapshot));
  pass.file = appStateFile();
  pass.document = QByteArray::fromStdString(dumpCompact(exportAppState(store, &snapshot)));
  pass.content = withoutExportStamp(pass.document);
  return pass;
}

// The preference mirror, written after the file. A pass that finishes after a newer one (the quit
// flush) leaves the newer texts in place.
void writeMirror(WorkspaceStore& store, const PassTexts& pass) {
  SaveState& state = store.saveState();
  if (pass.sequence > state.mirrorSequence) {
    if (!state.preferences) state.preferences = std::make_shared<Preferences>();
    state.preferences->setString(profilePreferenceKey(kCollectionsPreference), pass.collections);
    state.preferences->setString(profilePreferenceKey(kPluginDataPreference), pass.pluginData);
    state.preferences->sync();
    state.mirrorSequence = pass.sequence;
    state.writtenContent = pass.content;
  }
  ++state.completedPasses;
}

bool isOnDisk(WorkspaceStore& store, const PassTexts& pass) {
  const SaveState& state = store.saveState();
  return state.mirrorSequence > 0 && !state.fileWrite.isRunning() && pass.content == state.writtenContent &&
         QFileInfo(pass.file).isFile();
}

// One pass written at once on this thread, after any file write still running on the worker.
void writePassNow(WorkspaceStore& store) {
  SaveState& state = store.saveState();
  if (state.fileWrite.isRunning()) state.fileWrite.waitForFinished();
  PassTexts pass = encodePass(store);
  writeUtf8File(pass.file, pass.document);
  writeMirror(store, pass);
}

QCoro::Task<> awaitLoop(std::shared_ptr<SharedRun> loop) { co_await loop->wait(); }

// The state file first, then the preference mirror, so a failed file write leaves the preferences
// of the last good save as the recovery copy. The file is written on a worker thread; edits made
// meanwhile are written by the next pass.
QCoro::Task<> runWriteLoop(QPointer<WorkspaceStore> store) {
  do {
    if (!store) co_return;
    PassTexts pass = encodePass(*store);
    // Nothing to write when the newest pass on disk already holds this content (saves asked for
    // by runtime-only changes such as the plugin debug log).
    if (isOnDisk(*store, pass)) {
      ++store->saveState().completedPasses;
      continue;
    }
    QFuture<QString> write = QtConcurrent::run([file = pass.file, document = pass.document]() -> QString {
      try {
        writeUtf8File(file, document);
        return {};
      } catch (const AppException& error) {
        return QString::fromStdString(error.sentence());
      }
    });
    store->saveState().fileWrite = write;
    QString error = co_await write;
    if (!store) co_return;
    if (!error.isEmpty()) throw AppException(error);
    writeMirror(*store, pass);
  } while (store && store->saveState().saveAgain);
}

QCoro::Task<> runSaveNow(QPointer<WorkspaceStore> store) {
  if (!store) co_return;
  SaveState& state = store->saveState();
  cancelTimer(state);
  if (state.inFlightSave) {
    state.saveAgain = true;
    co_await awaitLoop(state.inFlightSave);
    co_return;
  }
  auto loop = std::make_shared<SharedRun>();
  state.inFlightSave = loop;
  std::exception_ptr error;
  try {
    co_await runWriteLoop(store);
  } catch (...) {
    error = std::current_exception();
  }
  if (store && store->saveState().inFlightSave == loop) store->saveState().inFlightSave.reset();
  loop->finish(error);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> runScheduledSave(QPointer<WorkspaceStore> store) {
  try {
    co_await runSaveNow(store);
  } catch (...) {
    logScheduledSaveFailure(QString::fromStdString(currentErrorText()));
  }
}

}  // namespace

void scheduleSave(WorkspaceStore& store, std::chrono::milliseconds delay) {
  SaveState& state = store.saveState();
  state.saveAgain = true;
  cancelTimer(state);
  auto* timer = new QTimer(&store);
  timer->setSingleShot(true);
  state.saveTimer = timer;
  QPointer<WorkspaceStore> guard(&store);
  QObject::connect(timer, &QTimer::timeout, &store, [guard, timer] {
    if (!guard) return;
    SaveState& s = guard->saveState();
    if (s.saveTimer == timer) s.saveTimer = nullptr;
    timer->deleteLater();
    runScheduledSave(guard);
  });
  timer->start(delay);
}

QCoro::Task<> saveNow(WorkspaceStore& store) { return runSaveNow(QPointer<WorkspaceStore>(&store)); }

void startSaveNow(WorkspaceStore& store) {
  startDetached(runSaveNow(QPointer<WorkspaceStore>(&store)), QStringLiteral("saveNow"));
}

QCoro::Task<> writeWorkspaceState(WorkspaceStore& store) { return runWriteLoop(QPointer<WorkspaceStore>(&store)); }

void logScheduledSaveFailure(const QString& error) { logLine(QString::fromLatin1(kScheduledSaveFailed) + error); }

void flushPendingSave(WorkspaceStore& store) {
  SaveState& state = store.saveState();
  bool pending = state.saveTimer != nullptr || state.inFlightSave != nullptr;
  cancelTimer(state);
  if (!pending) return;
  try {
    writePassNow(store);
  } catch (...) {
    logScheduledSaveFailure(QString::fromStdString(currentErrorText()));
  }
}

void flushSavesOnQuit(WorkspaceStore& store) {
  QPointer<WorkspaceStore> guard(&store);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &store, [guard] {
    if (guard) flushPendingSave(*guard);
  });
}

}  // namespace korvane
