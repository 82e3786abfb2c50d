/*
 * Collects pointer, key and slow-frame events as JSON objects and writes them in batches, one
 * compact object per line. The specialised recorders shape their fields and hand over to
 * recordDiagnosticEvent, which stamps the event, queues it for the file, keeps it in a bounded
 * recent list and arms a one-shot timer. When that fires, flushDiagnostics empties the queue into
 * the log file and then copies the recent list into the store's plugin data.
 */
#include "workspace/input_diagnostics.h"

#include "core/clock.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/support_directory.h"
#include "core/tasks.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace korvane {
namespace {

constexpr long long kSlowFrameTotalMs = 120;
constexpr long long kSlowFrameStepMs = 80;

}  // namespace

// Recording the start event here also arms the first flush, so logFile_ must be set before it.
InputDiagnostics::InputDiagnostics(WorkspaceStore& store, QObject* parent, std::optional<QString> logFile)
    : QObject(parent), store_(&store) {
  if (logFile) {
    logFile_ = *logFile;
  } else {
    const QString dir = resolveSupportDirectory();
    QDir().mkpath(dir);
    logFile_ = QDir(dir).filePath(kInputDiagnosticsFile);
  }
  recordDiagnosticEvent("diagnostics.start", Json{{"message", kInputDiagnosticsStarted}});
}

InputDiagnostics::~InputDiagnostics() {
  // The last batch is written synchronously: nothing outlives the recorder to finish it later.
  if (pendingEvents_.empty()) return;
  QByteArray lines;
  for (const auto& event : pendingEvents_) lines += QByteArray::fromStdString(dumpCompact(event) + "\n");
  // An AppException from the write stops here, since one leaving a destructor would terminate the
  // program.
  try {
    appendPrivateFile(logFile_, lines);
  } catch (const AppException&) {
  }
}

bool InputDiagnostics::flushPending() const { return flushTimer_ != nullptr; }

void InputDiagnostics::recordDiagnosticEvent(const std::string& type, Json fields) {
  Json event = Json::object();
  event["type"] = type;
  event["at"] = isoLocal(now());
  // Caller fields are merged last, so a field named "type" or "at" replaces the stamped one;
  // anything but an object adds nothing.
  if (fields.is_object())
    for (auto& [key, value] : fields.items()) event[key] = std::move(value);
  pendingEvents_.push_back(event);
  recentEvents_.push_back(std::move(event));
  if (recentEvents_.size() > kRecentDiagnosticEvents)
    recentEvents_.erase(recentEvents_.begin(),
                        recentEvents_.begin() + static_cast<long>(recentEvents_.size() - kRecentDiagnosticEvents));
  // A running timer is not restarted: the delay counts from the first event of a batch, so a
  // steady stream of input cannot postpone the write.
  if (flushTimer_) return;
  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  connect(flushTimer_, &QTimer::timeout, this, [this] {
    // The timer is still emitting its signal, so its deletion is deferred. Clearing the pointer
    // lets the next event arm a new timer.
    flushTimer_->deleteLater();
    flushTimer_ = nullptr;
    startDetached(flushDiagnostics(), QStringLiteral("input diagnostics flush"));
  });
  flushTimer_->start(flushDelay_);
}

void InputDiagnostics::recordPointerEvent(const PointerDiagnostic& event) {
  const std::int64_t nowUs = nowMicros();
  Json fields = Json::object();
  fields["pointer"] = event.pointer;
  fields["kind"] = event.kind;
  fields["x"] = static_cast<long long>(std::llround(event.x));
  fields["y"] = static_cast<long long>(std::llround(event.y));
  fields["buttons"] = event.buttons;
  if (event.type == "pointer.down") {
    pointerDownMicros_[event.pointer] = nowUs;
  } else if (event.type == "pointer.up" || event.type == "pointer.cancel") {
    auto it = pointerDownMicros_.find(event.pointer);
    if (it != pointerDownMicros_.end()) {
      // Microseconds to whole milliseconds, rounded down: 1,250,900 gives 1250. A release without
      // a recorded press gets no heldMs.
      fields["heldMs"] = (nowUs - it->second) / 1000;
      pointerDownMicros_.erase(it);
    }
  }
  recordDiagnosticEvent(event.type, std::move(fields));
}

void InputDiagnostics::recordKeyEvent(const KeyDiagnostic& event) {
  Json fields = Json::object();
  // A key that types text would spell out whatever is typed, passwords included: it gets no label.
  fields["logicalKey"] = event.typesText || event.label.empty() ? Json(nullptr) : Json(event.label);
  fields["physicalKey"] = nullptr;
  fields["synthesized"] = event.synthesized;
  recordDiagnosticEvent(event.type, std::move(fields));
}

void InputDiagnostics::recordFrameTimings(long long totalMs, long long buildMs, long long rasterMs) {
  // One limit reached is enough: total 90 with build 80 is recorded, total 119 with both steps at
  // 79 is not.
  if (totalMs < kSlowFrameTotalMs && buildMs < kSlowFrameStepMs && rasterMs < kSlowFrameStepMs) return;
  recordDiagnosticEvent("frame.slow", Json{{"totalMs", totalMs}, {"buildMs", buildMs}, {"rasterMs", rasterMs}});
}

QCoro::Task<> InputDiagnostics::flushDiagnostics() {
  if (pendingEvents_.empty()) co_return;
  std::vector<Json> batch;
  // Swapping leaves the queue empty, so a batch is not written twice.
  batch.swap(pendingEvents_);
  try {
    QByteArray lines;
    for (const auto& event : batch) lines += QByteArray::fromStdString(dumpCompact(event) + "\n");
    appendPrivateFile(logFile_, lines);
    // The QPointer turns null once the store is destroyed; the file is still written then.
    if (store_) {
      Json entry = Json::object();
      entry["enabled"] = true;
      entry["path"] = logFile_.toStdString();
      entry["updatedAt"] = isoLocal(now());
      entry["recentEvents"] = recentEvents_;
      if (!store_->pluginData.is_object()) store_->pluginData = Json::object();
      store_->pluginData[kInputDiagnosticsEntry] = std::move(entry);
    }
  } catch (const std::exception& error) {
    logDebug(QString::fromStdString(std::string(kInputDiagnosticsFlushFailed) + error.what()));
  }
  co_return;
}

}  // namespace korvane
