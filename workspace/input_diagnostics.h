#pragma once
// The application's own record of pointer events, hardware key events and slow frames: small JSON
// events appended to input_diagnostics.jsonl in the support directory, the newest 300 also kept in
// the plugin data entry inputDiagnostics. Keys that type text are recorded without their label, so
// typed passwords and tokens never reach the file or the plugin data.

#include "core/json.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace korvane {

class WorkspaceStore;

constexpr char kInputDiagnosticsEntry[] = "inputDiagnostics";
constexpr char kInputDiagnosticsFile[] = "input_diagnostics.jsonl";
constexpr char kInputDiagnosticsStarted[] = "App-local input diagnostics enabled";
constexpr char kInputDiagnosticsFlushFailed[] = "Input diagnostics flush failed: ";
constexpr std::size_t kRecentDiagnosticEvents = 300;
constexpr std::chrono::milliseconds kDiagnosticsFlushDelay{750};

struct KeyDiagnostic {
  std::string type;   // "key.down", "key.up", "key.repeat" or "key"
  std::string label;  // the logical key's label
  bool typesText = false;  // the key produces text (a letter, digit, symbol or space)
  bool synthesized = false;
};

struct PointerDiagnostic {
  std::string type;  // "pointer.down", "pointer.up", "pointer.cancel" or "pointer.signal"
  int pointer = 0;
  std::string kind = "mouse";
  double x = 0;
  double y = 0;
  int buttons = 0;
};

class InputDiagnostics : public QObject {
  Q_OBJECT
 public:
  // The file defaults to input_diagnostics.jsonl in the support directory.
  explicit InputDiagnostics(WorkspaceStore& store, QObject* parent = nullptr,
                            std::optional<QString> logFile = std::nullopt);
  ~InputDiagnostics() override;

  void recordDiagnosticEvent(const std::string& type, Json fields = Json::object());
  void recordPointerEvent(const PointerDiagnostic& event);
  void recordKeyEvent(const KeyDiagnostic& event);
  void recordFrameTimings(long long totalMs, long long buildMs, long long rasterMs);
  // Writes the pending events and refreshes the plugin data entry (no notification, no save).
  QCoro::Task<> flushDiagnostics();

  const std::vector<Json>& recentEvents() const { return recentEvents_; }
  const std::vector<Json>& pendingEvents() const { return pendingEvents_; }
  bool flushPending() const;
  QString logFile() const { return logFile_; }
  void setFlushDelay(std::chrono::milliseconds delay) { flushDelay_ = delay; }

 private:
  QPointer<WorkspaceStore> store_;
  QString logFile_;
  std::vector<Json> pendingEvents_;
  std::vector<Json> recentEvents_;
  std::map<int, std::int64_t> pointerDownMicros_;
  QTimer* flushTimer_ = nullptr;
  std::chrono::milliseconds flushDelay_ = kDiagnosticsFlushDelay;
};

}  // namespace korvane
