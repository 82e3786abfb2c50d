/*
 * Turns a dialog's close into something a coroutine can await: a watch object merges finishing and
 * destruction into one signal, and the file variant also collects the selection as the dialog
 * finishes.
 */
#include "commands/dialog_await.h"

#include <QCoro/QCoroSignal>

#include <QDialog>
#include <QFileDialog>

#include <memory>

namespace korvane {

DialogCloseWatch::DialogCloseWatch(QDialog* dialog) : result_(QDialog::Rejected) {
  connect(dialog, &QDialog::finished, this, [this](int result) {
    if (!fired_) result_ = result;
    fire();
  });
  connect(dialog, &QObject::destroyed, this, &DialogCloseWatch::fire);
}

void DialogCloseWatch::fire() {
  if (fired_) return;
  fired_ = true;
  emit closed();
}

QCoro::Task<int> openAndAwait(QDialog* shown) {
  QPointer<QDialog> dialog(shown);
  if (!dialog) co_return QDialog::Rejected;
  // The watch lives in this frame, so the queued resume always has a receiver.
  DialogCloseWatch watch(dialog);
  dialog->open();
  // The watch is connected before open(), so a close during that call has already fired it;
  // awaiting the signal then would never resume.
  if (!watch.hasFired()) co_await qCoro(&watch, &DialogCloseWatch::closed);
  co_return watch.result();
}

QCoro::Task<std::optional<QStringList>> openAndAwaitFiles(QFileDialog* shown) {
  QPointer<QFileDialog> dialog(shown);
  if (!dialog) co_return std::nullopt;
  auto chosen = std::make_shared<std::optional<QStringList>>();
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
    if (dialog && result == QDialog::Accepted) *chosen = dialog->selectedFiles();
  });
  co_await openAndAwait(dialog.data());
  if (dialog) dialog->deleteLater();
  // Accepting with nothing selected counts as cancelled, so a returned list holds at least one
  // path.
  if (*chosen && (*chosen)->isEmpty()) co_return std::nullopt;
  co_return *chosen;
}

}  // namespace korvane
