#include "support/file_dialog_answer.h"

#include <QApplication>
#include <QDeadlineTimer>

namespace korvane::test {

void useWidgetFileDialogs() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }

QFileDialog* shownFileDialog(int deadlineMs) {
  QDeadlineTimer deadline(deadlineMs);
  while (!deadline.hasExpired()) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return nullptr;
}

bool answerFileDialog(std::optional<QString> path, int deadlineMs) {
  QFileDialog* dialog = shownFileDialog(deadlineMs);
  if (!dialog) return false;
  if (!path) {
    dialog->reject();
    return true;
  }
  dialog->selectFile(*path);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
  return true;
}

}  // namespace korvane::test
