#include "workspace/save_scheduler.h"

#include "workspace/app_state.h"
#include "core/debug_log.h"
#include "core/heap_release.h"
#include "core/error.h"
#include "core/preferences.h"
#include "core/support_directory.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include <malloc.h>

namespace korvane {

namespace {

// A pass whose document is at least this large gives the memory it used back to the system.
constexpr qsizetype kTrimAfterBytes = 8 * 1024 * 1024;

void cancelTimer(SaveState& state) {
  if (!state.saveTimer) return;
  state.saveTimer->stop();
  state.saveTimer->deleteLater();
  state.saveTimer = nullptr;
}

// The plugin data of one pass: persistable, with the API key and runtime-only keys removed again.
// Copies of the response body are left out (see persistablePluginDataWithout) and listed in
// `leftOut`: the pass puts them back on the worker, so the UI thread copies a large body once.
Json pluginDataSnapshot(const WorkspaceStore& store, Json& leftOut) {
  Json snapshot = persistablePluginDataWithout(store, store.response.body, leftOut);
  removeRuntimeOnlyKeys(snapshot);
  snapshot.erase(kOpenAiApiKeyEntry);
  return snapshot;
}

// What one pass writes, copied from the store on the UI thread. Building and encoding the document,
// which costs far more than the copy for a large response, runs with the file write on the worker.
struct PassInput {
  int sequence = 0;
  QString file;
  QString collectionsKey;
  QString pluginDataKey;
  AppStateParts parts;
  Json leftOut;            // places of parts.pluginData that hold the response body in the store
  bool knowsDisk = false;  // whether `onDisk` holds what the file holds
  QByteArray onDisk;       // the digest of the newest document on disk (see contentDigest)
};

struct PassResult {
  int sequence = 0;
  bool written = false;
  QByteArray digest;  // of the content written (see contentDigest)
  qsizetype size = 0;
  QString error;
};

// The content of a document: itself without its export stamp, which changes on every pass.
QByteArray withoutExportStamp(const QByteArray& document) {
  static const QByteArray key = QByteArrayLiteral("\"exportedAt\":\"");
  const qsizetype start = document.indexOf(key);
  if (start < 0) return document;
  const qsizetype end = document.indexOf('"', start + key.size());
  if (end < 0) return document;
  return document.left(start) + document.mid(end + 1);
}

// What a pass compares instead of the document itself, which may be tens of megabytes that the
// store would otherwise hold for the whole run: the size and a 64-bit hash of the document without
// its export stamp. SaveState::writtenContent holds this digest of the newest pass written.
QByteArray contentDigest(const QByteArray& document) {
  const QByteArray content = withoutExportStamp(document);
  QByteArray digest;
  digest.append(QByteArray::number(content.size())).append(':').append(QByteArray::number(qHash(content, 0)));
  return digest;
}

PassInput preparePass(WorkspaceStore& store) {
  SaveState& state = store.saveState();
  state.saveAgain = false;
  PassInput pass;
  pass.sequence = ++state.passesStarted;
  pass.file = appStateFile();
  pass.collectionsKey = profilePreferenceKey(kCollectionsPreference);
  pass.pluginDataKey = profilePreferenceKey(kPluginDataPreference);
  pass.parts = appStateParts(store, pluginDataSnapshot(store, pass.leftOut));
  pass.knowsDisk = state.mirrorSequence > 0;
  pass.onDisk = state.writtenContent;
  return pass;
}

// Encodes the pass and writes the state file first, then the preference mirror, so a failed file
// write leaves the preferences of the last good save as the recovery copy. Nothing is written when
// the file already holds this content (saves asked for by runtime-only changes such as the plugin
// debug log). Runs on any thread: it touches no store.
PassResult writePass(PassInput pass) {
  PassResult result;
  result.sequence = pass.sequence;
  try {
    if (const Json* body = find(pass.parts.response, "body"); body && body->is_string() && !pass.leftOut.empty())
      restoreLeftOutTexts(pass.parts.pluginData, pass.leftOut, body->get_ref<const std::string&>());
    Json document = appStateDocument(std::move(pass.parts));
    Json mirrored = document["pluginData"];
    shareResponseBodies(mirrored);
    shareResponseBodies(document["pluginData"], &document);
    const QByteArray text = QByteArray::fromStdString(dumpCompact(document));
    result.digest = contentDigest(text);
    result.size = text.size();
    if (pass.knowsDisk && result.digest == pass.onDisk && QFileInfo(pass.file).isFile()) return result;

    writeUtf8File(pass.file, text);
    Preferences preferences;  // a thread's own handle on the shared store
    preferences.setString(pass.collectionsKey, QString::fromStdString(dumpCompact(document["collections"])));
    preferences.setString(pass.pluginDataKey, QString::fromStdString(dumpCompact(mirrored)));
    preferences.sync();
    result.written = true;
  } catch (const AppException& error) {
    result.error = QString::fromStdString(error.sentence());
  } catch (...) {
    result.error = QString::fromStdString(currentErrorText());
  }
  // Encoding a large workspace takes several times its size in short-lived text and JSON; without
  // this the allocator keeps those pages after the pass, and a program at rest holds them.
  if (result.size >= kTrimAfterBytes) malloc_trim(0);
  return result;
}

// Takes a finished pass into the store's account. A pass that finishes after a newer one (the quit
// flush) leaves the newer one's content as what is on disk.
void finishPass(WorkspaceStore& store, const PassResult& pass) {
  SaveState& state = store.saveState();
  if (!pass.error.isEmpty()) throw AppException(pass.error);
  if (pass.written && pass.sequence > state.mirrorSequence) {
    state.mirrorSequence = pass.sequence;
    state.writtenContent = pass.digest;
  }
  ++state.completedPasses;
}

// The digest of the state file as it is now, when it can be read.
std::optional<QByteArray> contentOnDisk(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  return contentDigest(in.readAll());
}

bool holdsNothing(const AppStateParts& parts) {
  return parts.collections.empty() && parts.pluginData.empty() && parts.activeRequest.is_null() &&
         parts.response == responseToJson(ResponseRecord{});
}

// One pass after another while saves are asked for; each is prepared here and written on the
// worker, and edits made meanwhile are written by the next pass.
QCoro::Task<> runWriteLoop(QPointer<WorkspaceStore> store) {
  do {
    if (!store) co_return;
    QFuture<PassResult> write = QtConcurrent::run(writePass, preparePass(*store));
    store->saveState().fileWrite = QFuture<void>(write);
    co_await write;
    if (!store) co_return;
    finishPass(*store, write.result());
    // What the pass left free on this thread too (the worker trimmed before the pass was let go).
    if (write.result().size >= kTrimAfterBytes) releaseFreeHeapLater();
  } while (store && store->saveState().saveAgain);
}

QCoro::Task<> runSaveNow(QPointer<WorkspaceStore> store) {
  if (!store) co_return;
  SaveState& state = store->saveState();
  cancelTimer(state);
  if (state.inFlightSave) {
    state.saveAgain = true;
    co_await SharedResult<>::wait(state.inFlightSave);
    co_return;
  }
  auto loop = std::make_shared<SharedResult<>>();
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
  const bool pending = state.saveTimer != nullptr || state.inFlightSave != nullptr;
  cancelTimer(state);
  try {
    if (state.fileWrite.isRunning()) state.fileWrite.waitForFinished();
    PassInput pass = preparePass(store);
    // Writers that ask for no save (plugin data set by plugins, results of requests sent by id)
    // rely on this: whatever differs from the file is written, pending save or not.
    if (!pass.knowsDisk) {
      std::optional<QByteArray> disk = contentOnDisk(pass.file);
      if (!disk && !pending && holdsNothing(pass.parts)) return;  // no file and nothing to lose
      pass.knowsDisk = disk.has_value();
      pass.onDisk = disk.value_or(QByteArray());
    }
    const PassResult result = writePass(std::move(pass));
    if (pending || result.written || !result.error.isEmpty()) finishPass(store, result);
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
