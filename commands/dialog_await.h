#pragma once
// The one way the program waits for a dialog: open() it and await its close without a nested event
// loop (which would re-enter the dispatchers). A dialog may end in many ways (a button, Escape, the
// window's close button, its own WA_DeleteOnClose, a deleted parent); each of them resumes the
// waiting code. Awaiting QDialog::finished directly does not: QCoro resumes through a queued call
// on the dialog itself, which a dialog that deletes itself on close never delivers.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QDialog;
class QFileDialog;

namespace korvane {

// Fires `closed` once, when the watched dialog finishes or is destroyed, whichever comes first, and
// keeps the result code it finished with (Rejected when it was destroyed unfinished).
class DialogCloseWatch : public QObject {
  Q_OBJECT
 public:
  explicit DialogCloseWatch(QDialog* dialog);
  bool hasFired() const { return fired_; }
  int result() const { return result_; }
 signals:
  void closed();

 private:
  void fire();
  bool fired_ = false;
  int result_ = 0;
};

// Opens the dialog and waits until it has closed; its result code, or Rejected when it went away.
QCoro::Task<int> openAndAwait(QDialog* dialog);

// Opens a file dialog and waits for it: the chosen paths, or nothing when it was cancelled or went
// away. The paths are taken as it finishes, and the dialog is released afterwards.
QCoro::Task<std::optional<QStringList>> openAndAwaitFiles(QFileDialog* dialog);

}  // namespace korvane
