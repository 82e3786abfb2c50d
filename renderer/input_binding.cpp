/*
 * Carries typed text to the text controller and the bind path, and reports commands to the view's
 * node events. changed writes at once and either commits or starts a timer; actionKey commits
 * without waiting, releases the focus and then submits. Pending timers are kept in the view under
 * the config's key, so bindings with the same key share one slot. Calls that leave this class are
 * followed by fresh checks of the guarded pointers where more work depends on them.
 */
#include "renderer/input_binding.h"

#include "core/debug_log.h"
#include "core/error.h"
#include "renderer/bind_paths.h"
#include "renderer/key_value_table_node.h"
#include "renderer/node_events.h"
#include "renderer/studio_view_state.h"

#include <QTimer>

namespace korvane {

InputBinding::InputBinding(QWidget* edit, StudioViewState& view) : QObject(edit), edit_(edit), view_(&view) {}

TextController* InputBinding::controller() const { return view_ ? view_->inputController(config.key) : nullptr; }

void InputBinding::changed(const QString& text, int cursor) {
  if (!view_) return;
  if (TextController* c = controller()) c->syncFromControl(text, cursor);
  if (config.hasBind()) setBoundValue(*view_, config.bind, text.toStdString());
  if (!config.autoCommit || !view_) return;
  // Each edit restarts the pause: with 450 ms, edits at 0 and 300 ms lead to one commit at 750 ms.
  cancelPendingCommit();
  if (config.commitDelayMs > 0) {
    // The timer belongs to the view and can outlive this binding, so the callback checks self
    // before committing.
    auto* timer = new QTimer(view_);
    timer->setSingleShot(true);
    QPointer<InputBinding> self(this);
    QObject::connect(timer, &QTimer::timeout, view_, [self, timer] {
      timer->deleteLater();
      if (self) self->commit();
    });
    view_->inputCommitTimers[config.key] = timer;
    timer->start(config.commitDelayMs);
  } else {
    commit();
  }
}

void InputBinding::actionKey() {
  if (!view_) return;
  cancelPendingCommit();
  commit();
  // Releasing the focus can run other handlers, so no member may be read afterwards until self is
  // known to be alive.
  QPointer<InputBinding> self(this);
  if (edit_) edit_->clearFocus();
  if (!self || !view_) return;
  // Drops a commit scheduled while the focus was released, so none follows the submit late.
  cancelPendingCommit();
  if (config.submitCommand.empty()) return;
  const std::string text = controllerText();
  if (config.hasBind()) setBoundValue(*view_, config.bind, text);
  if (!view_) return;
  queue(config.submitCommand);
}

void InputBinding::commit() {
  if (!view_) return;
  if (config.hasBind()) setBoundValue(*view_, config.bind, controllerText());
  // A commit that arrives while the change command is being reported still writes the bind but
  // does not report again.
  if (config.changeCommand.empty() || commitRunning_ || !view_) return;
  commitRunning_ = true;
  queue(config.changeCommand);
  commitRunning_ = false;
}

std::string InputBinding::controllerText() const {
  if (TextController* c = controller()) return c->text().toStdString();
  return {};
}

void InputBinding::cancelPendingCommit() {
  if (!view_) return;
  auto it = view_->inputCommitTimers.find(config.key);
  if (it == view_->inputCommitTimers.end()) return;
  if (it->second) {
    it->second->stop();
    it->second->deleteLater();
  }
  view_->inputCommitTimers.erase(it);
}

void InputBinding::queue(const std::string& command) {
  // Catching here lets commit go on to clear commitRunning_ after a failed report.
  try {
    view_->nodeEvents().inputCommandSubmitted(*view_, command, withTableRows(*view_, config.node));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("INPUT COMMAND QUEUE ERROR command=%1 error=%2")
                .arg(QString::fromStdString(command), QString::fromStdString(errorText(e))));
  }
}

}  // namespace korvane
