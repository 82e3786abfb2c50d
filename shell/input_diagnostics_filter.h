#pragma once
// Feeds the input diagnostics recorder from the application's event stream: pointer presses,
// releases, cancels and wheel ticks, and hardware key events. Each event is seen once, when it
// reaches its window, and is always let through.

#include "workspace/input_diagnostics.h"

#include <QObject>

class QEvent;

namespace korvane {

class WorkspaceStore;

class InputDiagnosticsFilter : public QObject {
  Q_OBJECT
 public:
  // Installs itself on the application; removed when destroyed.
  InputDiagnosticsFilter(WorkspaceStore& store, QObject* parent = nullptr);
  ~InputDiagnosticsFilter() override;

  InputDiagnostics& recorder() { return *recorder_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InputDiagnostics* recorder_;
};

}  // namespace korvane
