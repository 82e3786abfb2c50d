#include "support/file_dialog_answer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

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
  // The dialog's file list loads in the background; an accept before it knows the file is refused,
  // so the choice is made again until the dialog closes.
  QPointer<QFileDialog> shown(dialog);
  QDeadlineTimer deadline(deadlineMs);
  while (shown && shown->isVisible() && !deadline.hasExpired()) {
    const QFileInfo chosen(*path);
    if (!chosen.isDir()) shown->setDirectory(chosen.absolutePath());
    // selectFile leaves the name field alone while it has the focus, which the open dialog gives
    // it: the path is typed into the field, as a user does.
    if (auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(*path);
    else
      shown->selectFile(*path);
    static_cast<QDialog*>(shown.data())->accept();  // QFileDialog::accept is protected
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return !shown || !shown->isVisible();
}

}  // namespace korvane::test
